#include "http/ResponseReader.h"

#include <algorithm>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <limits>
#include <optional>
#include <string_view>

namespace vantrel {

namespace beast = boost::beast;
namespace http = beast::http;
using boost::system::error_code;

namespace {

constexpr std::size_t kBlockSize = 32768;
// Without room reserved, Beast would read 512 bytes at a time.
constexpr std::size_t kReadBufferSize = 65536;
// An identity body is read straight into this, as much as the socket holds per read, and written from here.
constexpr std::size_t kBodyBufferSize = 1 << 20;
// A whole head must fit in the read buffer. Real pages send long Set-Cookie and policy headers, well past
// Beast's default of 8 KiB.
constexpr std::size_t kHeaderLimit = kReadBufferSize;

using Parser = http::response_parser<http::buffer_body>;

} // namespace

struct ResponseReader::Impl {
    Impl(ResponseReader& owner, ByteSource& byteSource, std::chrono::milliseconds limit)
        : self(owner), source(byteSource), wait(limit) {
        buffer.reserve(kReadBufferSize);
    }

    ResponseReader& self;
    ByteSource& source;
    std::chrono::milliseconds wait;
    beast::flat_buffer buffer;
    std::optional<Parser> parser;
    std::unique_ptr<char[]> block;      // made for the first chunked body
    std::unique_ptr<char[]> bodyBuffer; // made for the first identity body
    std::int64_t count = 0;             // bytes of the current body so far
    std::uint64_t limit = 0;            // of the current body; 0: none
    bool stopAtLimit = false;           // the body ends quietly at the limit rather than failing past it
    bool inBody = false;                // a body is being read, not a head

    // What the current body may still bring before its limit.
    std::uint64_t room() const {
        return limit == 0 ? std::numeric_limits<std::uint64_t>::max()
                          : limit - std::min(limit, static_cast<std::uint64_t>(count));
    }

    // Hands bytes of the body to the sink in one write, then raises OnWork once per block they span.
    HttpResult deliver(ByteSink* sink, const char* data, std::size_t size) {
        if (size > room())
            return tooLarge();
        if (sink)
            if (auto written = sink->write(data, size); !written.ok)
                return written;
        for (std::size_t done = 0; done < size;) {
            const std::size_t step = std::min(kBlockSize, size - done);
            done += step;
            count += static_cast<std::int64_t>(step);
            if (self.onWork)
                self.onWork(count);
        }
        return HttpResult::done();
    }
    HttpResult tooLarge() const {
        return HttpResult::failed(Failure::Refused,
                                  "Response body larger than " + std::to_string(limit) + " bytes");
    }
    // A failed read as the fetch's failure: a time-out names the wait it ended, a failure of no kind is a
    // lost connection.
    HttpResult failureOf(const ReadResult& read) const {
        if (read.kind == Failure::TimedOut)
            return HttpResult::timedOut(read.wait == Wait::Whole ? Wait::Whole
                                        : inBody                 ? Wait::Body
                                                                 : Wait::Head,
                                        read.error);
        return HttpResult::failed(read.kind == Failure::None ? Failure::ConnectionLost : read.kind,
                                  read.error);
    }

    HttpResult receive(bool& streamEnded, const char* ifBufferFull);
    HttpResult readHead(ResponseHead& head);
    void takeFields(ResponseHead& head) const;
    HttpResult readBody(ByteSink* sink);
    HttpResult readChunkedBody(ByteSink* sink);
    HttpResult readChunkedBlock(std::size_t& bytes);
    HttpResult readIdentityBody(ByteSink* sink, std::optional<std::uint64_t> length);
};

ResponseReader::ResponseReader(ByteSource& source, std::chrono::milliseconds wait)
    : m_impl(std::make_unique<Impl>(*this, source, wait)) {}

ResponseReader::~ResponseReader() = default;

HttpResult ResponseReader::readHead(ResponseHead& head) {
    return m_impl->readHead(head);
}

HttpResult ResponseReader::readBody(ByteSink* sink, std::uint64_t maxSize) {
    m_impl->limit = maxSize;
    m_impl->stopAtLimit = false;
    return m_impl->readBody(sink);
}

HttpResult ResponseReader::skipBody(std::uint64_t maxSize) {
    m_impl->limit = maxSize;
    m_impl->stopAtLimit = true;
    return m_impl->readBody(nullptr);
}

// Reads more of the response, one wait; `streamEnded` at the end of the stream. A full buffer means the
// head or a chunk's size line is longer than the buffer: `ifBufferFull` is the failure to name then.
HttpResult ResponseReader::Impl::receive(bool& streamEnded, const char* ifBufferFull) {
    if (buffer.size() >= kReadBufferSize)
        return HttpResult::failed(Failure::Refused, ifBufferFull);
    auto space = buffer.prepare(kReadBufferSize - buffer.size());
    const ReadResult read = source.readSome(static_cast<char*>(space.data()), space.size(), wait);
    buffer.commit(read.size);
    if (!read.error.empty())
        return failureOf(read);
    streamEnded = read.size == 0;
    return HttpResult::done();
}

HttpResult ResponseReader::Impl::readHead(ResponseHead& head) {
    head = {};
    inBody = false;
    parser.emplace();
    parser->body_limit(boost::none);
    parser->header_limit(static_cast<std::uint32_t>(kHeaderLimit));
    bool lineSeen = false;
    std::size_t scanned =
        0; // bytes already searched for the status line's end, so a dribble is not rescanned
    for (;;) {
        if (buffer.size() > 0) {
            // The parser consumes the status line before it takes anything else, and may take it alone.
            const std::string_view data(static_cast<const char*>(buffer.data().data()), buffer.size());
            if (!lineSeen) {
                if (const std::size_t end = data.find("\r\n", scanned > 0 ? scanned - 1 : 0);
                    end != data.npos) {
                    head.statusLine = std::string(data.substr(0, end));
                    lineSeen = true;
                }
                scanned = data.size();
            }
            error_code ec;
            const std::size_t used = parser->put(buffer.data(), ec);
            buffer.consume(used);
            if (parser->is_header_done())
                break;
            if (ec == http::error::header_limit)
                return HttpResult::failed(Failure::Refused, "Response header too large");
            if (ec && ec != http::error::need_more)
                return HttpResult::failed(Failure::Refused, "Malformed response: " + ec.message());
        }
        bool ended = false;
        if (auto more = receive(ended, "Response header too large"); !more.ok)
            return more;
        if (ended)
            return HttpResult::failed(Failure::ConnectionLost,
                                      buffer.size() == 0 && !parser->got_some()
                                          ? "Connection closed before the status line"
                                          : "Connection closed in the response header");
    }
    takeFields(head);
    return HttpResult::done();
}

// The fields of the parsed head that the fetch needs.
void ResponseReader::Impl::takeFields(ResponseHead& head) const {
    const auto& message = parser->get();
    head.status = static_cast<int>(message.result_int());
    if (const auto it = message.find(http::field::location); it != message.end())
        head.location = std::string(it->value());
    for (auto [it, end] = message.equal_range(http::field::set_cookie); it != end; ++it)
        head.setCookies.emplace_back(it->value());
    // More than one Content-Encoding field is one list of codings, in the order they were applied.
    for (auto [it, end] = message.equal_range(http::field::content_encoding); it != end; ++it)
        head.contentEncoding += (head.contentEncoding.empty() ? "" : ", ") + std::string(it->value());
    if (const auto length = parser->content_length())
        head.contentLength = *length;
    const auto field = [&message](http::field name) {
        const auto it = message.find(name);
        return it == message.end() ? std::string() : std::string(it->value());
    };
    head.etag = field(http::field::etag);
    head.lastModified = field(http::field::last_modified);
    head.contentRange = field(http::field::content_range);
    head.retryAfter = field(http::field::retry_after);
}

HttpResult ResponseReader::Impl::readBody(ByteSink* sink) {
    if (!parser || !parser->is_header_done())
        return HttpResult::failed(Failure::Refused, "No response head read");
    const unsigned status = parser->get().result_int();
    if (status / 100 == 1 || status == 204 || status == 304)
        return HttpResult::done(); // no body can follow these
    inBody = true;
    const auto announced = parser->content_length();
    // A zero length is announced too: every body that may follow a head begins, if only to end at once.
    if (self.onBodyBegin)
        self.onBodyBegin(announced ? static_cast<std::int64_t>(std::min<std::uint64_t>(
                                         *announced, std::numeric_limits<std::int64_t>::max()))
                                   : 0);
    count = 0;
    if (!stopAtLimit && announced && *announced > room())
        return tooLarge();
    if (!parser->chunked())
        return readIdentityBody(sink, announced ? std::optional<std::uint64_t>(*announced) : std::nullopt);
    return readChunkedBody(sink);
}

// A chunked body goes through the parser, which strips the framing, one block of kBlockSize at a time.
HttpResult ResponseReader::Impl::readChunkedBody(ByteSink* sink) {
    if (!block)
        block = std::make_unique<char[]>(kBlockSize);
    while (!parser->is_done()) {
        std::size_t bytes = 0;
        if (auto read = readChunkedBlock(bytes); !read.ok)
            return read;
        if (bytes == 0)
            continue;
        if (stopAtLimit)
            bytes = static_cast<std::size_t>(std::min<std::uint64_t>(bytes, room()));
        if (auto delivered = deliver(sink, block.get(), bytes); !delivered.ok)
            return delivered;
        if (stopAtLimit && room() == 0)
            return HttpResult::done();
    }
    return HttpResult::done();
}

// Fills the block with body bytes until it is full, the body ends or the stream does: `bytes` is how many.
HttpResult ResponseReader::Impl::readChunkedBlock(std::size_t& bytes) {
    auto& body = parser->get().body();
    body.data = block.get();
    body.size = kBlockSize;
    for (;;) {
        if (buffer.size() > 0) {
            error_code ec;
            const std::size_t used = parser->put(buffer.data(), ec);
            buffer.consume(used);
            if (ec && ec != http::error::need_buffer && ec != http::error::need_more)
                return HttpResult::failed(Failure::Refused, "Malformed response body: " + ec.message());
            if (body.size < kBlockSize || parser->is_done())
                break;
            if (used > 0)
                continue; // chunk framing only; parse on
        }
        bool ended = false;
        if (auto more = receive(ended, "Response line too long"); !more.ok)
            return more;
        if (ended) {
            error_code ec;
            parser->put_eof(ec);
            if (ec)
                return HttpResult::failed(Failure::ConnectionLost,
                                          "Connection closed before the end of the body");
            break;
        }
    }
    bytes = kBlockSize - body.size;
    return HttpResult::done();
}

// A body of a known length, or one that lasts until the end of the stream, needs no parsing: its bytes go
// from the source into one large buffer and from there to the sink, with no copy in between.
HttpResult ResponseReader::Impl::readIdentityBody(ByteSink* sink, std::optional<std::uint64_t> length) {
    std::uint64_t left = length.value_or(std::numeric_limits<std::uint64_t>::max());
    // Reading ends at a quiet limit as if the body ended there.
    if (stopAtLimit)
        left = std::min(left, room());
    // What came with the head first; bytes past the announced length are not body.
    if (const std::size_t early = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), left));
        early > 0) {
        if (auto delivered = deliver(sink, static_cast<const char*>(buffer.data().data()), early);
            !delivered.ok)
            return delivered;
        left -= early;
    }
    buffer.consume(buffer.size());
    while (left > 0) {
        // The read buffer first; the large one once a read fills it, so a short body costs no allocation.
        char* into =
            bodyBuffer ? bodyBuffer.get() : static_cast<char*>(buffer.prepare(kReadBufferSize).data());
        const std::size_t capacity = bodyBuffer ? kBodyBufferSize : kReadBufferSize;
        const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(capacity, left));
        const ReadResult read = source.readSome(into, want, wait);
        if (!read.error.empty())
            return failureOf(read);
        if (read.size == 0)
            return length ? HttpResult::failed(Failure::ConnectionLost,
                                               "Connection closed before the end of the body")
                          : HttpResult::done();
        if (auto delivered = deliver(sink, into, read.size); !delivered.ok)
            return delivered;
        left -= read.size;
        if (!bodyBuffer && read.size == capacity)
            bodyBuffer = std::make_unique<char[]>(kBodyBufferSize);
    }
    return HttpResult::done();
}

} // namespace vantrel
