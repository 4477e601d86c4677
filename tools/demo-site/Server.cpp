#include "Server.h"

#include "Catalogue.h"
#include "DemoSiteLog.h"
#include "Media.h"
#include "Pages.h"
#include "base/BoundaryLog.h"

#include <boost/asio/dispatch.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <chrono>
#include <iostream>
#include <memory>
#include <optional>
#include <vector>

namespace vantrel::demosite {
namespace {

namespace beast = boost::beast;
namespace http = beast::http;
namespace net = boost::asio;
using tcp = net::ip::tcp;

// Each timeout is re-armed per step by expires_after: the idle one while a request is read, the
// write one for each header, page or chunk.
constexpr auto kIdleTimeout = std::chrono::seconds(30);
constexpr auto kWriteTimeout = std::chrono::seconds(30);
constexpr auto kAcceptRetryDelay = std::chrono::milliseconds(100);
// The video chunk size, which is also the only buffer a streamed video needs.
constexpr std::size_t kChunkSize = 64 * 1024;
// A request with a longer body fails the read.
constexpr std::uint64_t kRequestBodyLimit = 64 * 1024;
constexpr char kServerName[] = "vantrel-demo-site";

// What a request is answered with: a generated body, or the named video streamed in chunks.
struct Reply {
    http::status status = http::status::ok;
    std::string contentType = "text/html; charset=utf-8";
    std::string body;
    // When set, the entry's file is streamed and body is unused.
    const CatalogueEntry* video = nullptr;
};

// The name between `prefix` and `suffix` of a path, or empty when the path has another form.
std::string_view NameIn(std::string_view path, std::string_view prefix, std::string_view suffix) {
    // At least one character must lie between prefix and suffix, and none may be '/':
    // "/index/paper-boat-race.html" gives "paper-boat-race", while "/index/.html" and
    // "/index/a/b.html" give empty.
    if (path.size() <= prefix.size() + suffix.size() || !path.starts_with(prefix) || !path.ends_with(suffix))
        return {};
    const auto name = path.substr(prefix.size(), path.size() - prefix.size() - suffix.size());
    return name.find('/') == std::string_view::npos ? name : std::string_view{};
}

Reply NotFound(std::string_view host, std::string_view target) {
    return {http::status::not_found, "text/html; charset=utf-8", NotFoundPage(host, target), nullptr};
}

Reply Route(std::string_view target, std::string_view host) {
    // A proxy-style absolute address names the same resource as its path.
    if (target.starts_with("http://")) {
        const auto slash = target.find('/', 7);
        target = slash == std::string_view::npos ? std::string_view("/") : target.substr(slash);
    }
    const auto questionMark = target.find('?');
    const auto path = target.substr(0, questionMark);
    const auto query =
        questionMark == std::string_view::npos ? std::string_view{} : target.substr(questionMark + 1);

    // Checked in order: start page, search, video page, thumbnail, video file; a known name of the
    // wrong kind falls through to 404, so a PageMissing page, a NoThumbnail or PageMissing
    // thumbnail and any non-Video file all answer Not Found.
    if (path == "/blankbreak.html")
        return {http::status::ok, "text/html; charset=utf-8", StartPage(host), nullptr};
    if (path == "/breakse.html")
        return {http::status::ok, "text/html; charset=utf-8", SearchPage(host, query), nullptr};

    if (const auto* entry = FindEntry(NameIn(path, "/index/", ".html"))) {
        if (entry->kind != EntryKind::PageMissing)
            return {http::status::ok, "text/html; charset=utf-8", VideoPage(host, *entry), nullptr};
    }
    if (const auto* entry = FindEntry(NameIn(path, "/media/", ".jpg"))) {
        if (entry->kind == EntryKind::Video || entry->kind == EntryKind::FileMissing)
            return {http::status::ok, "image/jpeg", ThumbnailJpeg(entry->name), nullptr};
    }
    if (const auto* entry = FindEntry(NameIn(path, "/media/", ".flv"))) {
        if (entry->kind == EntryKind::Video)
            return {http::status::ok, "video/x-flv", {}, entry};
    }
    return NotFound(host, target);
}

bool IsQuietError(const beast::error_code& ec) {
    // A client going away or idling out is the normal end of a connection, also after Stop.
    return ec == net::error::operation_aborted || ec == net::error::eof ||
           ec == net::error::connection_reset || ec == net::error::broken_pipe ||
           ec == beast::error::timeout || ec == http::error::end_of_stream;
}

// Each pending handler holds a shared_ptr to the session, so it lives until its last handler
// returns; its stream runs on the strand it was accepted with, so its handlers never run at the
// same time.
class Session : public std::enable_shared_from_this<Session> {
public:
    Session(tcp::socket&& socket, std::string hostName)
        : m_stream(std::move(socket)), m_timer(m_stream.get_executor()), m_hostName(std::move(hostName)) {}

    void start() {
        // Starts reading on the session's strand.
        net::dispatch(m_stream.get_executor(),
                      [self = shared_from_this()] { self->guarded("read", [&] { self->readRequest(); }); });
    }

private:
    // Runs one step of the connection; an exception ends the connection instead of leaving the handler.
    template <class Step> void guarded(const char* what, Step&& step) noexcept {
        // Guarded gives the step's true, or false when the step threw, and then the socket is
        // closed.
        const bool ran = Guarded(
            lcDemoSite(), what,
            [&] {
                step();
                return true;
            },
            false);
        if (!ran)
            close();
    }

    void readRequest() {
        // A Beast parser serves one message, so each request gets a fresh one; m_buffer is kept
        // because it may already hold bytes of the next request.
        m_parser.emplace();
        m_parser->body_limit(kRequestBodyLimit);
        m_stream.expires_after(kIdleTimeout);
        http::async_read(m_stream, m_buffer, *m_parser,
                         [self = shared_from_this()](beast::error_code ec, std::size_t) {
                             self->guarded("respond", [&] { self->onRead(ec); });
                         });
    }

    void onRead(beast::error_code ec) {
        if (ec)
            return fail(ec, "read");
        // Version and keep-alive are kept for the reply, which answers in the request's HTTP
        // version and follows the client's connection choice.
        const auto request = m_parser->release();
        m_version = request.version();
        m_keepAlive = request.keep_alive();
        const bool head = request.method() == http::verb::head;
        // Methods other than GET and HEAD get 405 with an Allow header, and its body is sent.
        if (!head && request.method() != http::verb::get) {
            Reply reply{http::status::method_not_allowed, "text/plain; charset=utf-8", "GET and HEAD only\n"};
            return sendPage(std::move(reply), false, true);
        }
        Reply reply = Route(request.target(), m_hostName);
        if (reply.video)
            return sendVideo(*reply.video, head);
        sendPage(std::move(reply), head, false);
    }

    void sendPage(Reply&& reply, bool head, bool allowHeader) {
        auto& response = m_page.emplace(reply.status, m_version);
        response.set(http::field::server, kServerName);
        response.set(http::field::content_type, reply.contentType);
        if (allowHeader)
            response.set(http::field::allow, "GET, HEAD");
        response.keep_alive(m_keepAlive);
        // The response is a member so that it outlives async_write; for HEAD the body stays empty
        // while Content-Length still gives the size a GET would receive.
        const auto length = reply.body.size();
        if (!head)
            response.body() = std::move(reply.body);
        response.content_length(length);
        m_stream.expires_after(kWriteTimeout);
        http::async_write(m_stream, response, [self = shared_from_this()](beast::error_code ec, std::size_t) {
            self->guarded("write", [&] { self->onResponseDone(ec); });
        });
    }

    void sendVideo(const CatalogueEntry& entry, bool head) {
        m_video = &entry;
        m_videoSerializer.reset();
        auto& response = m_videoHeader.emplace(http::status::ok, m_version);
        response.set(http::field::server, kServerName);
        response.set(http::field::content_type, "video/x-flv");
        // The file is always sent whole from byte 0, with Range ignored, and the advertised length
        // is the entry's full size.
        response.set(http::field::accept_ranges, "none");
        response.keep_alive(m_keepAlive);
        response.content_length(entry.size);
        // The header goes through Beast; the body follows as raw bytes, generated a chunk at a time.
        auto& serializer = m_videoSerializer.emplace(response);
        m_stream.expires_after(kWriteTimeout);
        // Content-Length framing lets the raw chunks follow the header on the socket directly; a
        // HEAD request or a failed header write ends the response here.
        http::async_write_header(m_stream, serializer,
                                 [self = shared_from_this(), head](beast::error_code ec, std::size_t) {
                                     self->guarded("write", [&] {
                                         if (ec || head)
                                             return self->onResponseDone(ec);
                                         // m_videoStart is the reference the pacing of a throttled
                                         // file counts from.
                                         self->m_sent = 0;
                                         self->m_videoStart = std::chrono::steady_clock::now();
                                         self->sendChunk();
                                     });
                                 });
    }

    void sendChunk() {
        // The last chunk is whatever remains: a 2 MiB file is 32 chunks, a 64 KiB file one.
        const auto size =
            static_cast<std::size_t>(std::min<std::uint64_t>(kChunkSize, m_video->size - m_sent));
        m_chunk.resize(size);
        // Generated from m_sent, so the chunks join into the same bytes as one call over the whole
        // file.
        FillVideoBytes(m_video->name, m_sent, m_chunk);
        m_stream.expires_after(kWriteTimeout);
        net::async_write(m_stream, net::buffer(m_chunk),
                         [self = shared_from_this()](beast::error_code ec, std::size_t written) {
                             self->guarded("write", [&] { self->onChunk(ec, written); });
                         });
    }

    void onChunk(beast::error_code ec, std::size_t written) {
        if (ec)
            return fail(ec, "write");
        m_sent += written;
        if (m_sent >= m_video->size)
            return onResponseDone({});
        if (!m_video->throttled)
            return sendChunk();
        // Paced against the start time, so timer lateness does not add up over the transfer.
        const auto due =
            m_videoStart + std::chrono::nanoseconds(m_sent * 1'000'000'000ull / kThrottleBytesPerSecond);
        // A due time already past fires at once, so a slow write is not followed by an extra wait.
        m_timer.expires_at(due);
        m_timer.async_wait([self = shared_from_this()](beast::error_code waitError) {
            self->guarded("write", [&] {
                if (waitError)
                    return self->fail(waitError, "wait");
                self->sendChunk();
            });
        });
    }

    // Releases this response's objects, then closes when the client did not ask for keep-alive, or
    // else reads the next request.
    void onResponseDone(beast::error_code ec) {
        m_videoSerializer.reset();
        m_videoHeader.reset();
        m_page.reset();
        if (ec)
            return fail(ec, "write");
        if (!m_keepAlive)
            return close();
        readRequest();
    }

    void fail(const beast::error_code& ec, const char* what) {
        // Quiet errors end the connection without a line on standard error.
        if (!IsQuietError(ec))
            std::cerr << "demo-site: " << what << ": " << ec.message() << std::endl;
        close();
    }

    void close() noexcept {
        beast::error_code ignored;
        // The connection is closed all the same.
        Guarded(lcDemoSite(), "cancel the idle timer", [this] { m_timer.cancel(); });
        m_stream.socket().shutdown(tcp::socket::shutdown_both, ignored);
        m_stream.socket().close(ignored);
    }

    beast::tcp_stream m_stream;
    net::steady_timer m_timer;
    beast::flat_buffer m_buffer;
    const std::string m_hostName;
    std::optional<http::request_parser<http::string_body>> m_parser;
    // Beast's version number, 11 for HTTP/1.1, until a request sets it.
    unsigned m_version = 11;
    bool m_keepAlive = false;
    std::optional<http::response<http::string_body>> m_page;
    std::optional<http::response<http::empty_body>> m_videoHeader;
    std::optional<http::response_serializer<http::empty_body>> m_videoSerializer;
    // Points into the static catalogue table, so it stays valid for the session's whole life.
    const CatalogueEntry* m_video = nullptr;
    std::uint64_t m_sent = 0;
    std::chrono::steady_clock::time_point m_videoStart;
    std::vector<char> m_chunk;
};

} // namespace

Server::Server(net::io_context& context, unsigned short port, std::string hostName)
    : m_context(context), m_acceptor(context), m_retryTimer(context), m_hostName(std::move(hostName)) {
    // Listens on the loopback address only; port 0 lets the system choose, and m_port reads back
    // the port actually bound, which the default host name then uses.
    const tcp::endpoint endpoint(net::ip::make_address_v4("127.0.0.1"), port);
    m_acceptor.open(endpoint.protocol());
    m_acceptor.set_option(net::socket_base::reuse_address(true));
    m_acceptor.bind(endpoint);
    // These calls throw on failure, so a port already in use makes the constructor throw.
    m_acceptor.listen(net::socket_base::max_listen_connections);
    m_port = m_acceptor.local_endpoint().port();
    if (m_hostName.empty())
        m_hostName = "127.0.0.1:" + std::to_string(m_port);
}

void Server::start() {
    accept();
}

void Server::accept() noexcept {
    Guarded(lcDemoSite(), "accept", [this] {
        // Each accepted socket gets its own strand, on which its session runs.
        m_acceptor.async_accept(
            net::make_strand(m_context),
            [this](beast::error_code ec, tcp::socket socket) { onAccept(ec, std::move(socket)); });
    });
}

void Server::onAccept(boost::system::error_code ec, tcp::socket socket) noexcept {
    // operation_aborted means the acceptor was closed, so the accept loop ends here.
    if (ec == net::error::operation_aborted)
        return;
    const bool retryLater = Guarded(
        lcDemoSite(), "accept",
        [&] {
            if (!ec) {
                std::make_shared<Session>(std::move(socket), m_hostName)->start();
                // The new session keeps itself alive through its handlers; false lets the next
                // accept start at once.
                return false;
            }
            // Out of descriptors and the like: wait a little instead of spinning on the error.
            std::cerr << "demo-site: accept: " << ec.message() << std::endl;
            m_retryTimer.expires_after(kAcceptRetryDelay);
            m_retryTimer.async_wait([this](beast::error_code waitError) {
                if (!waitError)
                    accept();
            });
            return true;
        },
        false);
    // An exception inside the guarded body also counts as no retry, so accepting goes on at once.
    if (!retryLater)
        accept();
}

} // namespace vantrel::demosite
