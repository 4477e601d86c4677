#pragma once

// Bodies as servers encode them, made with zlib: header-only, for the suites that link the HTTP layer.
#include <stdexcept>
#include <string>
#include <zlib.h>

namespace vantrel::test {

enum class Wrapper {
    Gzip, // a gzip member (Content-Encoding: gzip)
    Zlib, // a zlib stream (Content-Encoding: deflate, as the standard has it)
    Raw,  // a bare deflate stream (Content-Encoding: deflate, as some servers send it)
};

inline std::string Compress(const std::string& data, Wrapper wrapper) {
    z_stream stream{};
    const int windowBits = wrapper == Wrapper::Gzip ? 15 + 16 : wrapper == Wrapper::Zlib ? 15 : -15;
    if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2 failed");
    std::string out(deflateBound(&stream, static_cast<uLong>(data.size())), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    const int status = deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    if (status != Z_STREAM_END)
        throw std::runtime_error("deflate did not finish");
    return out;
}

} // namespace vantrel::test
