#pragma once

#include "http/ByteSink.h"
#include "http/ByteSource.h"
#include "http/HttpResult.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vantrel {

// What the fetch needs from a response head.
struct ResponseHead {
    int status = 0;
    std::string statusLine; // exactly as sent, without its line end
    std::optional<std::string> location;
    std::vector<std::string> setCookies;        // each Set-Cookie value, in order
    std::string contentEncoding;                // the Content-Encoding value; empty when none is sent
    std::optional<std::uint64_t> contentLength; // none when no length is announced
    // What a resumed download checks: the validators, and where a 206's bytes lie ("" when not sent).
    std::string etag;
    std::string lastModified;
    std::string contentRange;
    std::string retryAfter; // an error answer's Retry-After
};

// Reads HTTP/1.1 responses from a byte source: a head, then its body, then (after an interim 1xx) the next
// head. Each wait for data is bounded by `wait`. Bytes are fed to Beast's parser here rather than by
// http::read, so each wait gets its own time-out and the status line is seen exactly as sent.
class ResponseReader {
public:
    ResponseReader(ByteSource& source, std::chrono::milliseconds wait);
    ~ResponseReader();
    ResponseReader(const ResponseReader&) = delete;
    ResponseReader& operator=(const ResponseReader&) = delete;

    // Progress, as HttpClient announces it: a body begins (its Content-Length, 0 when none), and after each
    // block of at most 32768 bytes (that body's bytes so far). An exception from them passes through.
    std::function<void(std::int64_t workCountMax)> onBodyBegin;
    std::function<void(std::int64_t workCount)> onWork;

    // Reads the next response head into `head`.
    HttpResult readHead(ResponseHead& head);
    // Reads the body of the head read last, writing it to `sink`, or dropping it when `sink` is null. A body
    // of more than `maxSize` bytes (0: no bound) fails, and no byte past the bound reaches the sink.
    HttpResult readBody(ByteSink* sink, std::uint64_t maxSize = 0);
    // Reads the body of the head read last and drops it, but no more than its first `maxSize` bytes: the
    // rest is left unread, so the source must not be read for another response after that.
    HttpResult skipBody(std::uint64_t maxSize);

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace vantrel
