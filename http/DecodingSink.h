#pragma once

#include "http/ByteSink.h"
#include "http/HttpResult.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace vantrel {

// Decodes a body sent with a Content-Encoding of zlib's as it arrives and hands the plain bytes on. The
// bytes counted for progress and for the announced length stay those on the wire, written into this sink.
class DecodingSink : public ByteSink {
public:
    enum class Coding {
        Gzip,    // "gzip" and "x-gzip" (a zlib stream labelled so is taken too)
        Deflate, // "deflate": a zlib stream, or, as some servers send it, a raw deflate stream
    };
    // The coding a Content-Encoding value names; nothing for "identity" or no value, and `unsupported` is
    // set for any other value (a list of codings included).
    static std::optional<Coding> codingOf(const std::string& contentEncoding, bool& unsupported);

    // More than `maxSize` decoded bytes (0: no bound) fail the body.
    DecodingSink(ByteSink& into, Coding coding, std::uint64_t maxSize);
    ~DecodingSink() override;
    DecodingSink(const DecodingSink&) = delete;
    DecodingSink& operator=(const DecodingSink&) = delete;

    // A failure once the body cannot be decoded or the decoded bytes cannot be written; every later write
    // returns the same.
    HttpResult write(const char* data, std::size_t size) override;
    // After the last byte: whether the encoded body ended whole, or the first failure.
    HttpResult finish();

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
    std::optional<HttpResult> m_failure;
};

} // namespace vantrel
