#include "http/DecodingSink.h"

#include <algorithm>
#include <cctype>
#include <zlib.h>

namespace vantrel {

namespace {

constexpr std::size_t kOutputBlock = 65536;

std::string trimmedLower(const std::string& text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    const auto last = text.find_last_not_of(" \t");
    std::string value = text.substr(first, last - first + 1);
    std::transform(value.begin(), value.end(), value.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return value;
}

// Whether two bytes open a zlib stream (RFC 1950): deflate as its method and a header check that holds.
bool opensZlibStream(unsigned char first, unsigned char second) {
    return (first & 0x0F) == 8 && (first >> 4) <= 7 && ((first << 8) | second) % 31 == 0;
}

} // namespace

struct DecodingSink::Impl {
    Impl(ByteSink& sink, Coding kind, std::uint64_t max) : into(sink), coding(kind), maxSize(max) {}
    ~Impl() {
        if (started)
            inflateEnd(&stream);
    }

    ByteSink& into;
    Coding coding;
    std::uint64_t maxSize;
    z_stream stream{};
    bool started = false;  // inflateInit2 has run
    bool ended = false;    // the stream (the last gzip member so far) has ended
    bool anyInput = false; // a byte of the body has arrived
    std::string held;      // the first byte of a deflate body, until the second tells zlib from raw
    std::uint64_t decoded = 0;
    unsigned char output[kOutputBlock];

    const char* name() const { return coding == Coding::Gzip ? "gzip" : "deflate"; }
};

std::optional<DecodingSink::Coding> DecodingSink::codingOf(const std::string& contentEncoding,
                                                           bool& unsupported) {
    unsupported = false;
    const std::string value = trimmedLower(contentEncoding);
    if (value.empty() || value == "identity")
        return std::nullopt;
    if (value == "gzip" || value == "x-gzip")
        return Coding::Gzip;
    if (value == "deflate")
        return Coding::Deflate;
    unsupported = true;
    return std::nullopt;
}

DecodingSink::DecodingSink(ByteSink& into, Coding coding, std::uint64_t maxSize)
    : m_impl(std::make_unique<Impl>(into, coding, maxSize)) {}

DecodingSink::~DecodingSink() = default;

bool DecodingSink::write(const char* data, std::size_t size) {
    Impl& impl = *m_impl;
    if (!m_error.empty())
        return false;
    if (size == 0)
        return true;
    impl.anyInput = true;
    std::string joined;
    if (!impl.started) {
        int windowBits = 15 + 32; // gzip, or zlib, told apart by their headers
        if (impl.coding == Coding::Deflate) {
            if (impl.held.size() + size < 2) {
                impl.held.append(data, size);
                return true;
            }
            joined = impl.held + std::string(data, size);
            impl.held.clear();
            data = joined.data();
            size = joined.size();
            windowBits =
                opensZlibStream(static_cast<unsigned char>(data[0]), static_cast<unsigned char>(data[1]))
                    ? 15
                    : -15;
        }
        if (inflateInit2(&impl.stream, windowBits) != Z_OK) {
            m_error = "Could not start decoding the body";
            return false;
        }
        impl.started = true;
    }
    impl.stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
    impl.stream.avail_in = static_cast<uInt>(size);
    // Until the input is used up and zlib holds no more output for it.
    for (bool outputLeft = true; impl.stream.avail_in > 0 || outputLeft;) {
        if (impl.ended) {
            if (impl.stream.avail_in == 0)
                break;
            // Bytes after the end: another gzip member, or nothing a body may hold.
            if (impl.coding != Coding::Gzip || inflateReset(&impl.stream) != Z_OK) {
                m_error = std::string("Data after the end of the ") + impl.name() + " body";
                return false;
            }
            impl.ended = false;
        }
        impl.stream.next_out = impl.output;
        impl.stream.avail_out = kOutputBlock;
        const int status = inflate(&impl.stream, Z_NO_FLUSH);
        if (status == Z_BUF_ERROR)
            break; // nothing more to do until more input comes
        if (status != Z_OK && status != Z_STREAM_END) {
            m_error = std::string("Malformed ") + impl.name() + " body: " +
                      (impl.stream.msg ? impl.stream.msg : "zlib error " + std::to_string(status));
            return false;
        }
        const std::size_t produced = kOutputBlock - impl.stream.avail_out;
        impl.decoded += produced;
        if (impl.maxSize != 0 && impl.decoded > impl.maxSize) {
            m_error = "Decoded response body larger than " + std::to_string(impl.maxSize) + " bytes";
            return false;
        }
        if (produced > 0 && !impl.into.write(reinterpret_cast<const char*>(impl.output), produced)) {
            m_error = "Could not write the body";
            return false;
        }
        impl.ended = status == Z_STREAM_END;
        outputLeft = impl.stream.avail_out == 0;
    }
    return true;
}

HttpResult DecodingSink::finish() {
    if (!m_error.empty())
        return {false, m_error};
    // An empty body is no stream at all, as servers send it for an empty file.
    if (!m_impl->anyInput || m_impl->ended)
        return {true, {}};
    m_error = std::string("The ") + m_impl->name() + " body ended before its stream did";
    return {false, m_error};
}

} // namespace vantrel
