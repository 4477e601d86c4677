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

    HttpResult start(const char*& data, std::size_t& size, std::string& joined, bool& waiting);
    HttpResult inflateInput(const char* data, std::size_t size);
    HttpResult inflateBlock(int& status);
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

HttpResult DecodingSink::write(const char* data, std::size_t size) {
    Impl& impl = *m_impl;
    if (m_failure)
        return *m_failure;
    if (size == 0)
        return HttpResult::done();
    impl.anyInput = true;
    std::string joined;
    HttpResult result = HttpResult::done();
    if (!impl.started) {
        bool waiting = false;
        result = impl.start(data, size, joined, waiting);
        if (result.ok && waiting)
            return result;
    }
    if (result.ok)
        result = impl.inflateInput(data, size);
    if (!result.ok)
        m_failure = result;
    return result;
}

// Starts zlib once the first bytes show which stream it is: `waiting` while a deflate body has sent one byte
// only. The bytes held back come first, joined in `joined`, which `data` and `size` then point at.
HttpResult DecodingSink::Impl::start(const char*& data, std::size_t& size, std::string& joined,
                                     bool& waiting) {
    int windowBits = 15 + 32; // gzip, or zlib, told apart by their headers
    if (coding == Coding::Deflate) {
        if (held.size() + size < 2) {
            held.append(data, size);
            waiting = true;
            return HttpResult::done();
        }
        joined = held + std::string(data, size);
        held.clear();
        data = joined.data();
        size = joined.size();
        windowBits = opensZlibStream(static_cast<unsigned char>(data[0]), static_cast<unsigned char>(data[1]))
                         ? 15
                         : -15;
    }
    if (inflateInit2(&stream, windowBits) != Z_OK)
        return HttpResult::failed(Failure::Local, "Could not start decoding the body");
    started = true;
    return HttpResult::done();
}

// Decodes all of the input, until it is used up and zlib holds no more output for it.
HttpResult DecodingSink::Impl::inflateInput(const char* data, std::size_t size) {
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
    stream.avail_in = static_cast<uInt>(size);
    for (bool outputLeft = true; stream.avail_in > 0 || outputLeft;) {
        if (ended) {
            if (stream.avail_in == 0)
                break;
            // Bytes after the end: another gzip member, or nothing a body may hold.
            if (coding != Coding::Gzip || inflateReset(&stream) != Z_OK)
                return HttpResult::failed(Failure::Refused,
                                          std::string("Data after the end of the ") + name() + " body");
            ended = false;
        }
        int status = Z_OK;
        if (auto block = inflateBlock(status); !block.ok)
            return block;
        if (status == Z_BUF_ERROR)
            break; // nothing more to do until more input comes
        ended = status == Z_STREAM_END;
        outputLeft = stream.avail_out == 0;
    }
    return HttpResult::done();
}

// One call of inflate into the output block, whose bytes then go to the sink; `status` is zlib's answer.
HttpResult DecodingSink::Impl::inflateBlock(int& status) {
    stream.next_out = output;
    stream.avail_out = kOutputBlock;
    status = inflate(&stream, Z_NO_FLUSH);
    if (status == Z_BUF_ERROR)
        return HttpResult::done();
    if (status != Z_OK && status != Z_STREAM_END)
        return HttpResult::failed(Failure::Refused,
                                  std::string("Malformed ") + name() + " body: " +
                                      (stream.msg ? stream.msg : "zlib error " + std::to_string(status)));
    const std::size_t produced = kOutputBlock - stream.avail_out;
    decoded += produced;
    if (maxSize != 0 && decoded > maxSize)
        return HttpResult::failed(Failure::Refused,
                                  "Decoded response body larger than " + std::to_string(maxSize) + " bytes");
    if (produced > 0)
        return into.write(reinterpret_cast<const char*>(output), produced);
    return HttpResult::done();
}

HttpResult DecodingSink::finish() {
    if (m_failure)
        return *m_failure;
    // An empty body is no stream at all, as servers send it for an empty file.
    if (!m_impl->anyInput || m_impl->ended)
        return HttpResult::done();
    m_failure = HttpResult::failed(Failure::Refused, std::string("The ") + m_impl->name() +
                                                         " body ended before its stream did");
    return *m_failure;
}

} // namespace vantrel
