/*
 * Runs a loopback HTTP/1.1 test server on one io_context thread. The constructor binds a free port
 * and spawns acceptLoop, which spawns one serve coroutine per connection. serve reads each request
 * head, respond records it and picks a route, and answer writes the response with the chosen
 * framing, throttling, interim heads and cut. Test threads share the routes, the recorded requests
 * and the open-connection count under one mutex, and a condition variable wakes waiters on each
 * change. The socket and timer sets are touched only on the server thread, so the destructor posts
 * stop() there before joining.
 */
#include "support/FixtureServer.h"

#include <algorithm>
#include <boost/asio.hpp>
#include <cctype>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <thread>

namespace vantrel::test {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

namespace {

bool equalsIgnoreCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(),
                      [](unsigned char x, unsigned char y) { return std::tolower(x) == std::tolower(y); });
}

// Splits the request line at its first and last space, so "GET /a HTTP/1.1" gives method "GET" and
// target "/a". With a single space the target runs to the line's end, and with none both stay
// empty. Headers are not parsed here; header() rescans raw.
Request parseRequest(std::string raw) {
    Request request;
    const std::size_t lineEnd = raw.find("\r\n");
    const std::string line = raw.substr(0, lineEnd);
    const std::size_t first = line.find(' ');
    const std::size_t last = line.rfind(' ');
    if (first != std::string::npos) {
        request.method = line.substr(0, first);
        request.target = line.substr(first + 1, last > first ? last - first - 1 : std::string::npos);
    }
    request.raw = std::move(raw);
    return request;
}

// With no '?', find gives npos and the whole target is kept.
std::string withoutQuery(const std::string& target) {
    return target.substr(0, target.find('?'));
}

// The path of an absolute-form target ("http://host:port/p?q" gives "/p?q"), or the target itself.
std::string originForm(const std::string& target) {
    const std::size_t scheme = target.find("://");
    // A target without "://", or one already starting with "/", is returned as is.
    if (scheme == std::string::npos || target.compare(0, 1, "/") == 0)
        return target;
    const std::size_t path = target.find_first_of("/?", scheme + 3);
    return path == std::string::npos ? "/" : (target[path] == '?' ? "/" : "") + target.substr(path);
}

// Name and value are each compared whole, ignoring case, so a value such as "keep-alive, close"
// does not match.
bool hasConnectionClose(const Response& response) {
    return std::any_of(response.headers.begin(), response.headers.end(), [](const auto& header) {
        return equalsIgnoreCase(header.first, "Connection") && equalsIgnoreCase(header.second, "close");
    });
}

} // namespace

// Walks the lines after the request line, each starting just past a CRLF, and returns the value of
// the first line whose name before the colon matches. Leading spaces of the value are skipped and
// trailing ones kept. The blank line that ends the head has no colon, and the loop stops once pos
// + 2 reaches the end of raw.
std::string Request::header(const std::string& name) const {
    std::size_t pos = raw.find("\r\n");
    while (pos != std::string::npos && pos + 2 < raw.size()) {
        const std::size_t end = raw.find("\r\n", pos + 2);
        const std::string line = raw.substr(pos + 2, end - pos - 2);
        const std::size_t colon = line.find(':');
        if (colon != std::string::npos && equalsIgnoreCase(line.substr(0, colon), name)) {
            const std::size_t value = line.find_first_not_of(' ', colon + 1);
            return value == std::string::npos ? std::string() : line.substr(value);
        }
        pos = end;
    }
    return {};
}

Response Response::text(std::string body, int status, std::string reason) {
    Response response;
    response.status = status;
    response.reason = std::move(reason);
    response.body = std::move(body);
    return response;
}

// Status stays 200 and body stays empty; a bodySize >= 0 makes answer() send patternBytes instead
// of body.
Response Response::generated(std::int64_t size, Framing framing) {
    Response response;
    response.bodySize = size;
    response.framing = framing;
    return response;
}

// No body is set, so under the default Content-Length framing the head announces a length of 0.
Response Response::redirect(int status, std::string location) {
    Response response;
    response.status = status;
    response.reason = "Redirect";
    response.headers.emplace_back("Location", std::move(location));
    return response;
}

Response Response::endless(int status, std::string reason) {
    Response response = generated(kEndless, Framing::Close);
    response.status = status;
    response.reason = std::move(reason);
    return response;
}

// Only raw is set. For raw responses answer() reads nothing but raw, cut, cutAt, blockSize and
// blockDelay.
Response Response::rawBytes(std::string bytes) {
    Response response;
    response.raw = std::move(bytes);
    return response;
}

// Holds everything the server thread and the test threads share, plus the coroutines that accept,
// read, answer and stop.
struct FixtureServer::Impl {
    // A route holds either one fixed response shared by every match, or a handler called for each
    // request.
    struct Route {
        std::shared_ptr<const Response> fixed;
        Handler handler;
    };

    asio::io_context ioc;
    tcp::acceptor acceptor{ioc};
    std::thread thread;

    mutable std::mutex mutex;                // guards routes, requests and openCount
    mutable std::condition_variable arrived; // a request came, or a connection opened or ended
    std::map<std::string, Route> routes;
    std::vector<Request> requests;
    std::size_t openCount = 0; // connections accepted and not yet ended

    // The count goes through a signed type, so adding -1 is done as a subtraction. The notify
    // comes after the lock is released and wakes waitForOpenConnections.
    void countConnection(int change) {
        {
            std::lock_guard lock(mutex);
            openCount = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(openCount) + change);
        }
        arrived.notify_all();
    }

    // Server thread only: what the stop must close or cancel.
    bool stopping = false;
    // Addresses of sockets and timers that live in coroutine frames. Each entry is erased before
    // its object goes away, so stop() only reaches live objects.
    std::set<tcp::socket*> sockets;
    std::set<asio::steady_timer*> timers;

    std::shared_ptr<const Response> respond(const Request& request) {
        Route found;
        {
            std::lock_guard lock(mutex);
            requests.push_back(request);
            const std::string path = originForm(request.target);
            for (const std::string& key :
                 {request.target, withoutQuery(request.target), path, withoutQuery(path)}) {
                if (auto it = routes.find(key); it != routes.end()) {
                    found = it->second;
                    break;
                }
            }
        }
        // Wakes waitForRequests; the request is recorded before any byte of its answer is written.
        arrived.notify_all();
        if (found.fixed)
            return found.fixed;
        if (found.handler)
            return std::make_shared<const Response>(found.handler(request));
        return std::make_shared<const Response>(Response::text("Not Found", 404, "Not Found"));
    }

    // Accepts until the acceptor fails or stop() has run. Each connection gets its own detached
    // serve coroutine on the same io_context, so connections are served concurrently on the one
    // thread.
    asio::awaitable<void> acceptLoop() {
        for (;;) {
            tcp::socket socket(ioc);
            auto [ec] = co_await acceptor.async_accept(socket, asio::as_tuple(asio::use_awaitable));
            // A connection accepted after stop() set stopping is dropped, and its socket closes as
            // it leaves scope.
            if (ec || stopping)
                co_return;
            asio::co_spawn(ioc, serve(std::move(socket)), asio::detached);
        }
    }

    // Serves requests one after another until answer() says to end, the request asked for
    // "Connection: close", or the server stops. A read or write error, a cancelled pause, or more
    // than 1 MiB buffered without a blank line throws and ends the connection. The socket lives in
    // this frame, so its address in sockets stays valid until erased below.
    asio::awaitable<void> serve(tcp::socket socket) {
        sockets.insert(&socket);
        countConnection(+1);
        try {
            std::string buffer;
            for (bool keepAlive = true; keepAlive && !stopping;) {
                const std::size_t headEnd = co_await asio::async_read_until(
                    socket, asio::dynamic_buffer(buffer, 1 << 20), "\r\n\r\n", asio::use_awaitable);
                // headEnd counts through the blank line. Bytes after it stay in buffer, so a
                // pipelined second request is found there on the next pass.
                const Request request = parseRequest(buffer.substr(0, headEnd));
                buffer.erase(0, headEnd);
                const auto response = respond(request);
                // The request's Connection header is checked only when answer() allowed the
                // connection to stay open.
                keepAlive = co_await answer(socket, *response) &&
                            !equalsIgnoreCase(request.header("Connection"), "close");
            }
        } catch (const std::exception&) {
            // The peer went away or the server stops: the connection just ends.
        }
        sockets.erase(&socket);
        boost::system::error_code ignored;
        socket.close(ignored);
        countConnection(-1);
    }

    // The timer is registered in timers so stop() can cancel it. A cancel or a stop throws
    // operation_aborted, which unwinds the sending coroutine to serve's catch.
    asio::awaitable<void> pause(std::chrono::milliseconds delay) {
        asio::steady_timer timer(ioc, delay);
        timers.insert(&timer);
        auto [ec] = co_await timer.async_wait(asio::as_tuple(asio::use_awaitable));
        timers.erase(&timer);
        if (ec || stopping)
            throw boost::system::system_error(asio::error::operation_aborted);
    }

    // Ends the connection the way `cut` says; the caller then drops the socket.
    asio::awaitable<void> cutConnection(tcp::socket& socket, Cut cut) {
        boost::system::error_code ec;
        // Cut::Close needs nothing here: answer() returns false, and serve's close then ends the
        // connection normally.
        if (cut == Cut::Reset) {
            // Linger on with a zero timeout makes close() send a RST instead of a normal FIN.
            socket.set_option(asio::socket_base::linger(true, 0), ec);
            socket.close(ec);
        } else if (cut == Cut::Stall) {
            // Holds the connection open, reading whatever arrives, until the peer closes or the server stops.
            char scratch[1024];
            for (;;) {
                auto [readError, n] = co_await socket.async_read_some(asio::buffer(scratch),
                                                                      asio::as_tuple(asio::use_awaitable));
                if (readError || stopping)
                    break;
            }
        }
        co_return;
    }

    // Sends one response; false when the connection must end afterwards.
    asio::awaitable<bool> answer(tcp::socket& socket, const Response& r) {
        // A blockSize of 0 is treated as 1, so the send loops always advance.
        const auto blockSize = static_cast<std::int64_t>(std::max<std::size_t>(r.blockSize, 1));
        if (r.raw) {
            // A cut on raw bytes counts raw bytes, so a fault can land inside the status line or the headers.
            const auto whole = static_cast<std::int64_t>(r.raw->size());
            // cutAt is clamped to the raw size: with 10 raw bytes, cutAt 1000 sends all 10 and
            // cutAt -5 sends none.
            const std::int64_t size =
                r.cut == Cut::None ? whole : std::clamp<std::int64_t>(r.cutAt, 0, whole);
            for (std::int64_t sent = 0; sent < size; sent += blockSize) {
                if (r.blockDelay.count() > 0)
                    co_await pause(r.blockDelay);
                const std::size_t n = static_cast<std::size_t>(std::min(blockSize, size - sent));
                co_await asio::async_write(socket, asio::buffer(r.raw->data() + sent, n),
                                           asio::use_awaitable);
            }
            if (r.cut != Cut::None)
                co_await cutConnection(socket, r.cut);
            // Raw responses always end the connection, cut or not.
            co_return false;
        }
        // A negative cutAt cuts before the status line, so nothing is written at all.
        if (r.cut != Cut::None && r.cutAt < 0) {
            co_await cutConnection(socket, r.cut);
            co_return false;
        }
        // An endless run of interim heads ends only when the peer goes (the write then fails).
        for (int i = 0; r.interimHeads < 0 || i < r.interimHeads; ++i) {
            // Each interim head carries its own cookie: interim0=0, then interim1=1, and so on.
            const std::string interim = "HTTP/1.1 100 Continue\r\nSet-Cookie: interim" + std::to_string(i) +
                                        "=" + std::to_string(i) + "; Path=/\r\n\r\n";
            co_await asio::async_write(socket, asio::buffer(interim), asio::use_awaitable);
        }
        // A generated body uses bodySize, otherwise the literal body's length. With kEndless the
        // loop below runs until a write fails.
        const std::int64_t size = r.bodySize >= 0 ? r.bodySize : static_cast<std::int64_t>(r.body.size());
        // 1xx, 204 and 304 responses get no Content-Length header.
        const bool bodyless = r.status / 100 == 1 || r.status == 204 || r.status == 304;
        std::string head = "HTTP/1.1 " + std::to_string(r.status) + " " + r.reason + "\r\n";
        if (r.framing == Framing::ContentLength && !bodyless)
            head += "Content-Length: " + std::to_string(r.contentLength.value_or(size)) + "\r\n";
        if (r.framing == Framing::Chunked)
            head += "Transfer-Encoding: chunked\r\n";
        for (const auto& [name, value] : r.headers)
            head += name + ": " + value + "\r\n";
        head += "\r\n";
        co_await asio::async_write(socket, asio::buffer(head), asio::use_awaitable);

        // With a cut, at most cutAt body bytes go out: a 10-byte body cut at 4 sends 4 bytes after
        // a head announcing 10.
        const std::int64_t limit = r.cut == Cut::None ? size : std::min(size, r.cutAt);
        std::string block;
        for (std::int64_t sent = 0; sent < limit;) {
            if (r.blockDelay.count() > 0)
                co_await pause(r.blockDelay);
            const std::int64_t n = std::min(blockSize, limit - sent);
            // Generated bytes start at offset sent so the pattern continues across blocks:
            // patternBytes(5, 0) followed by patternBytes(5, 5) equals patternBytes(10).
            block = r.bodySize >= 0 ? patternBytes(n, sent) : r.body.substr(sent, n);
            if (r.framing == Framing::Chunked) {
                char length[32];
                // Each block becomes one chunk with a hex length: 5 bytes give "5\r\n", the data,
                // then "\r\n", and 26 bytes would give "1a".
                std::snprintf(length, sizeof length, "%llx\r\n", static_cast<unsigned long long>(n));
                block = length + block + "\r\n";
            }
            co_await asio::async_write(socket, asio::buffer(block), asio::use_awaitable);
            sent += n;
        }
        // A cut skips the terminating zero chunk, so a chunked body is left unfinished.
        if (r.cut != Cut::None) {
            co_await cutConnection(socket, r.cut);
            co_return false;
        }
        if (r.framing == Framing::Chunked)
            co_await asio::async_write(socket, asio::buffer("0\r\n\r\n", 5), asio::use_awaitable);
        // Close framing or a "Connection: close" header half-closes the send side so the peer sees
        // the body end; serve then closes the socket.
        if (r.framing == Framing::Close || hasConnectionClose(r)) {
            boost::system::error_code ec;
            socket.shutdown(tcp::socket::shutdown_send, ec);
            co_return false;
        }
        co_return true;
    }

    // Closes everything on the server thread, so that every connection ends and run() returns.
    void stop() {
        // stopping makes loops that are between operations exit. Closing sockets and cancelling
        // timers aborts the operations already waiting.
        stopping = true;
        boost::system::error_code ec;
        acceptor.close(ec);
        for (tcp::socket* socket : sockets)
            socket->close(ec);
        for (asio::steady_timer* timer : timers)
            timer->cancel();
    }
};

// Binding port 0 lets the system pick a free port, read back into m_port before the thread starts.
// acceptLoop is spawned before run(), so the io_context has work and run() does not return at
// once.
FixtureServer::FixtureServer(Loopback loopback) : m_impl(std::make_unique<Impl>()), m_loopback(loopback) {
    const tcp::endpoint endpoint(loopback == Loopback::V6
                                     ? asio::ip::address(asio::ip::address_v6::loopback())
                                     : asio::ip::address(asio::ip::address_v4::loopback()),
                                 0);
    m_impl->acceptor.open(endpoint.protocol());
    m_impl->acceptor.set_option(asio::socket_base::reuse_address(true));
    m_impl->acceptor.bind(endpoint);
    m_impl->acceptor.listen();
    m_port = m_impl->acceptor.local_endpoint().port();
    asio::co_spawn(m_impl->ioc, m_impl->acceptLoop(), asio::detached);
    m_impl->thread = std::thread([impl = m_impl.get()] { impl->ioc.run(); });
}

FixtureServer::~FixtureServer() {
    // stop() is posted so it runs on the server thread, the only thread that touches sockets and
    // timers. Once every coroutine has ended, run() returns and join() completes.
    asio::post(m_impl->ioc, [impl = m_impl.get()] { impl->stop(); });
    m_impl->thread.join();
}

std::string FixtureServer::url(const std::string& path) const {
    return std::string(m_loopback == Loopback::V6 ? "http://[::1]:" : "http://127.0.0.1:") +
           std::to_string(m_port) + path;
}

// Probes by opening an IPv6 socket and binding it to [::1] port 0; a failure in either step gives
// false.
bool FixtureServer::ipv6LoopbackAvailable() {
    asio::io_context ioc;
    tcp::acceptor probe(ioc);
    boost::system::error_code ec;
    probe.open(tcp::v6(), ec);
    if (!ec)
        probe.bind(tcp::endpoint(asio::ip::address_v6::loopback(), 0), ec);
    return !ec;
}

void FixtureServer::route(const std::string& path, Response response) {
    std::lock_guard lock(m_impl->mutex);
    // Replaces any earlier route for path. The response is shared, so every matching request is
    // answered from the same object.
    m_impl->routes[path] = Impl::Route{std::make_shared<const Response>(std::move(response)), {}};
}

void FixtureServer::route(const std::string& path, Handler handler) {
    std::lock_guard lock(m_impl->mutex);
    m_impl->routes[path] = Impl::Route{nullptr, std::move(handler)};
}

std::vector<Request> FixtureServer::requests() const {
    std::lock_guard lock(m_impl->mutex);
    return m_impl->requests;
}

std::size_t FixtureServer::requestCount() const {
    std::lock_guard lock(m_impl->mutex);
    return m_impl->requests.size();
}

bool FixtureServer::waitForRequests(std::size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(m_impl->mutex);
    // wait_for with a predicate rechecks after each notify and returns the predicate's last value,
    // so a count already reached returns true at once.
    return m_impl->arrived.wait_for(lock, timeout, [&] { return m_impl->requests.size() >= count; });
}

bool FixtureServer::waitForOpenConnections(std::size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(m_impl->mutex);
    // The check is exact equality, so waiting for 0 succeeds only after every connection has
    // ended.
    return m_impl->arrived.wait_for(lock, timeout, [&] { return m_impl->openCount == count; });
}

// Byte i is (7*i + i/251) mod 256: i = 1 gives 7, and i = 251 gives 1757 + 1 = 1758, which is 222.
char FixtureServer::patternByte(std::int64_t index) {
    // The second term shifts the pattern every 251 bytes, so no block-sized shift maps it onto itself.
    return static_cast<char>((index * 7 + index / 251) & 0xFF);
}

std::string FixtureServer::patternBytes(std::int64_t size, std::int64_t offset) {
    // A negative size gives an empty string. offset lets a block continue the pattern where the
    // previous one ended.
    std::string bytes(static_cast<std::size_t>(std::max<std::int64_t>(size, 0)), '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = patternByte(offset + static_cast<std::int64_t>(i));
    return bytes;
}

} // namespace vantrel::test
