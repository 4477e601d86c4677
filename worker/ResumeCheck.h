#pragma once

#include "http/ByteSink.h"
#include "http/HttpResult.h"

#include <cstdint>
#include <optional>
#include <string>

namespace vantrel {

class FileSink;
class HttpClient;
struct ResponseHead;

// The rules that keep a resumed video whole: what a try asks for, and which answer's bytes may be appended
// to those the scratch file keeps. Never a splice: bytes are appended only from a 206 whose Content-Range
// starts where the file ends and whose total is the first answer's whole length; any other answer is taken
// from zero or refused. The body goes through it into the scratch file, so it counts the bytes the file
// keeps.
class ResumeCheck : public ByteSink {
public:
    explicit ResumeCheck(FileSink& file) : m_file(file) {}

    // The request of the next try: "Range: bytes=<kept>-" with If-Range (the strong ETag, else
    // Last-Modified) when the file keeps bytes and the first answer had a validator and a length; a plain
    // request otherwise.
    void prepare(HttpClient& client);
    // The final 2xx answer of a try, before its body: a 206 that fits is appended; a 200 empties the file
    // and is taken from zero (its validator and length become the ones to check); a 206 that does not fit
    // is Failure::Refused, and mismatch() says so.
    HttpResult check(const ResponseHead& head);
    // The body's bytes, appended to the file.
    HttpResult write(const char* data, std::size_t size) override;
    // A try that ended with a 416, or with an answer check() refused: the next try restarts from zero, once
    // in a job; false when that once is spent (the download then fails).
    bool restartAfterMismatch();

    // Whether the last check() refused the answer as one that does not fit the kept bytes.
    bool mismatch() const { return m_mismatch; }
    // Whether the request prepare() made last asked for a range.
    bool askedRange() const { return m_askedFrom > 0; }
    // Bytes in the scratch file.
    std::int64_t kept() const { return m_kept; }
    // Where the body of the try under way begins in the file, and the whole file's length (0: unknown).
    std::int64_t base() const { return m_base; }
    std::int64_t total() const { return m_total.value_or(0); }

private:
    FileSink& m_file;
    std::int64_t m_kept = 0;
    std::int64_t m_base = 0;
    std::int64_t m_askedFrom = 0;
    std::string m_validator;             // of the answer the kept bytes came from
    std::optional<std::int64_t> m_total; // that answer's whole length
    bool m_restartNext = false;          // the next try asks without a range
    bool m_restarted = false;            // the one restart after a mismatch is spent
    bool m_mismatch = false;
};

} // namespace vantrel
