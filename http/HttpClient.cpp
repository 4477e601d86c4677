#include "http/HttpClient.h"

#include "http/HttpAddress.h"

#include <QByteArray>
#include <QList>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QString>
#include <QUrl>
#include <algorithm>
#include <atomic>
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <functional>
#include <limits>
#include <mutex>
#include <optional>

namespace vantrel {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using boost::system::error_code;

namespace {

constexpr std::size_t kBlockSize = 32768;
// Without room reserved, Beast would read 512 bytes at a time.
constexpr std::size_t kReadBufferSize = 65536;

// Ends a fetch; caught at the edge of Get and turned into its failure text.
struct Failure {
    std::string text;
};

using Parser = http::response_parser<http::buffer_body>;

// What the fetch needs from a response head.
struct Head {
    int status = 0;
    std::string statusLine;
    std::optional<std::string> location;
};

bool isSafeHeaderValue(const std::string& value) {
    return std::none_of(value.begin(), value.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return (byte < 0x20 && byte != '\t') || byte == 0x7F;
    });
}

QUrl cookieUrl(const HttpAddress& address) {
    return QUrl(QString::fromLatin1(address.text()));
}

} // namespace

struct HttpClient::Impl {
    explicit Impl(HttpClient& owner) : self(owner) {}

    HttpClient& self;
    asio::io_context ioc;
    tcp::resolver resolver{ioc};
    std::optional<beast::tcp_stream> stream; // touched on the Get thread only (posted work runs there too)
    QNetworkCookieJar jar;
    std::unique_ptr<char[]> block = std::make_unique<char[]>(kBlockSize);

    std::atomic<bool> connected{false};
    std::atomic<bool> stopRequested{false};
    std::mutex stopMutex; // orders Disconnect against the start and end of a Get
    bool running = false;
    bool aborted = false; // set by the posted close; Get thread only

    HttpResult get(const std::string& address, ByteSink& sink);
    void fetch(HttpAddress address, ByteSink& sink);
    Head exchange(const HttpAddress& address, ByteSink* sink);

    void connect(const std::string& host, std::uint16_t port);
    void send(const HttpAddress& address);
    Head readHead(Parser& parser, beast::flat_buffer& buffer);
    void readBody(Parser& parser, beast::flat_buffer& buffer, ByteSink* sink);
    bool receive(beast::flat_buffer& buffer);
    void storeCookies(const Parser& parser, const HttpAddress& address);

    void arm() {
        if (self.ReadTimeout > 0)
            stream->expires_after(std::chrono::milliseconds(self.ReadTimeout));
        else
            stream->expires_never();
    }

    // Runs the loop until the operation started by `start` completes, or `giveUp` holds. Its handler owns
    // the result, so an abandoned operation (a name look-up, which cannot be cut short) ends harmlessly
    // later.
    template <class Start>
    std::pair<error_code, std::size_t> await(Start&& start, const std::function<bool()>& giveUp = {}) {
        auto result = std::make_shared<std::optional<std::pair<error_code, std::size_t>>>();
        start([result](error_code ec, std::size_t bytes) { *result = {ec, bytes}; });
        ioc.restart();
        while (!*result && !(giveUp && giveUp()) && ioc.run_one() > 0) {
        }
        if (stopRequested)
            throw Failure{"Disconnected"};
        return *result ? **result : std::pair<error_code, std::size_t>{asio::error::operation_aborted, 0};
    }

    bool isRedirect(const Head& head) const {
        return self.HandleRedirects &&
               ((head.status / 100 == 3 && head.status != 304) || head.location.has_value());
    }

    // Posted by Disconnect: wakes a blocked operation, which then completes with an error.
    void abort() {
        aborted = true;
        resolver.cancel();
        if (stream)
            stream->close();
    }

    void closeConnection() {
        if (stream) {
            stream->close();
            stream.reset();
        }
    }
};

HttpClient::HttpClient() : m_impl(std::make_unique<Impl>(*this)) {}

HttpClient::~HttpClient() = default;

HttpResult HttpClient::Get(const std::string& address, ByteSink& sink) {
    try {
        return m_impl->get(address, sink);
    } catch (const std::exception& e) {
        return {false, e.what()};
    } catch (...) {
        return {false, "Unexpected failure"};
    }
}

bool HttpClient::Connected() const noexcept {
    return m_impl->connected.load();
}

void HttpClient::Disconnect() noexcept {
    try {
        std::lock_guard lock(m_impl->stopMutex);
        m_impl->stopRequested = true;
        if (m_impl->running)
            asio::post(m_impl->ioc, [impl = m_impl.get()] { impl->abort(); });
    } catch (...) {
        // Posting can only fail for lack of memory; the flag alone still fails the Get at its next step.
    }
}

HttpResult HttpClient::Impl::get(const std::string& address, ByteSink& sink) {
    {
        std::lock_guard lock(stopMutex);
        // A Disconnect with no Get running is kept for the next Get, which it fails at once.
        if (stopRequested.exchange(false))
            return {false, "Disconnected"};
        running = true;
        aborted = false;
    }
    // Whatever the outcome: close, forget the stop request this Get consumed, and run what was posted.
    struct End {
        Impl& impl;
        ~End() {
            try {
                impl.closeConnection();
                impl.connected = false;
                {
                    std::lock_guard lock(impl.stopMutex);
                    impl.running = false;
                    impl.stopRequested = false;
                }
                impl.ioc.restart();
                impl.ioc.poll();
            } catch (...) {
            }
        }
    } end{*this};

    try {
        const auto parsed = HttpAddress::parse(address);
        if (!parsed)
            return {false, "Refused address: only plain http:// without spaces or control characters"};
        fetch(*parsed, sink);
        return {true, {}};
    } catch (const Failure& failure) {
        return {false, failure.text};
    }
}

void HttpClient::Impl::fetch(HttpAddress address, ByteSink& sink) {
    for (const std::string* value : {&self.ContentType, &self.Accept, &self.UserAgent})
        if (!isSafeHeaderValue(*value))
            throw Failure{"Refused header value with a control character"};
    if (self.ProxyPort != 0 && (self.ProxyServer.empty() || self.ProxyPort < 1 || self.ProxyPort > 65535))
        throw Failure{"Invalid proxy setting"};

    const int maximum = std::max(1, self.RedirectMaximum);
    for (int request = 1;; ++request) {
        const Head head = exchange(address, &sink);
        if (!isRedirect(head)) {
            if (head.status / 100 == 2)
                return;
            throw Failure{head.statusLine};
        }
        if (!head.location)
            throw Failure{head.statusLine};
        if (request >= maximum)
            throw Failure{"Too many redirects: " + std::to_string(request) + " requests"};
        const auto next = address.resolve(*head.location);
        if (!next)
            throw Failure{"Refused redirect: only plain http:// without spaces or control characters"};
        address = *next;
    }
}

// One request and its response on a fresh connection. The body goes to `sink` only for a final 2xx;
// every other body is read and dropped.
Head HttpClient::Impl::exchange(const HttpAddress& address, ByteSink* sink) {
    closeConnection();
    if (self.ProxyPort != 0)
        connect(self.ProxyServer, static_cast<std::uint16_t>(self.ProxyPort));
    else
        connect(address.connectHost(), address.port());
    send(address);

    beast::flat_buffer buffer;
    buffer.reserve(kReadBufferSize);
    std::optional<Parser> parser;
    Head head;
    // Interim 1xx answers come before the real one and carry no body.
    do {
        parser.emplace();
        parser->body_limit(boost::none);
        head = readHead(*parser, buffer);
        storeCookies(*parser, address);
    } while (head.status / 100 == 1 && head.status != 101);

    const bool redirect = isRedirect(head);
    const bool final2xx = !redirect && head.status / 100 == 2;
    try {
        readBody(*parser, buffer, final2xx ? sink : nullptr);
    } catch (const Failure&) {
        // An error body that cannot be read still ends the fetch with its status line.
        if (final2xx || redirect || stopRequested)
            throw;
    }
    closeConnection();
    return head;
}

void HttpClient::Impl::connect(const std::string& host, std::uint16_t port) {
    // From here until Get ends the client counts as connected, so a Stop between redirects is not lost.
    connected = true;
    const std::string where = host + ":" + std::to_string(port);
    std::vector<tcp::endpoint> endpoints;
    error_code ec;
    const auto literal = asio::ip::make_address(host, ec);
    if (!ec) {
        endpoints.emplace_back(literal, port);
    } else {
        // The look-up runs on Asio's resolver thread; a timer bounds it like the connect.
        auto found = std::make_shared<tcp::resolver::results_type>();
        auto timedOut = std::make_shared<bool>(false);
        asio::steady_timer timer(ioc);
        if (self.ReadTimeout > 0) {
            timer.expires_after(std::chrono::milliseconds(self.ReadTimeout));
            timer.async_wait([this, timedOut](error_code timerError) {
                if (!timerError) {
                    *timedOut = true;
                    resolver.cancel();
                }
            });
        }
        const auto [resolveError, unused] = await(
            [&](auto handler) {
                resolver.async_resolve(
                    host, std::to_string(port),
                    [found, handler](error_code e, tcp::resolver::results_type results) mutable {
                        *found = std::move(results);
                        handler(e, 0);
                    });
            },
            [&] { return aborted || *timedOut; });
        timer.cancel();
        if (*timedOut)
            throw Failure{"Connect timed out: " + where};
        if (resolveError)
            throw Failure{"Host not found: " + host};
        for (const auto& entry : *found)
            endpoints.push_back(entry.endpoint());
    }

    stream.emplace(ioc);
    arm();
    const auto [connectError, unused] = await([&](auto handler) {
        stream->async_connect(endpoints,
                              [handler](error_code e, const tcp::endpoint&) mutable { handler(e, 0); });
    });
    if (connectError == beast::error::timeout)
        throw Failure{"Connect timed out: " + where};
    if (connectError)
        throw Failure{"Could not connect to " + where + ": " + connectError.message()};
}

void HttpClient::Impl::send(const HttpAddress& address) {
    const std::string target = self.ProxyPort != 0 ? address.absoluteTarget() : address.target();
    http::request<http::empty_body> request{http::verb::get, target, 11};
    // insert() keeps the order of insertion; set() would move a field to the end.
    if (!self.ContentType.empty())
        request.insert(http::field::content_type, self.ContentType);
    request.insert(http::field::host, address.hostHeader());
    if (!self.Accept.empty())
        request.insert(http::field::accept, self.Accept);
    if (!self.UserAgent.empty())
        request.insert(http::field::user_agent, self.UserAgent);
    if (self.AllowCookies) {
        const QList<QNetworkCookie> cookies = jar.cookiesForUrl(cookieUrl(address));
        if (!cookies.isEmpty()) {
            QByteArray value;
            for (const QNetworkCookie& cookie : cookies) {
                if (!value.isEmpty())
                    value += "; ";
                value += cookie.toRawForm(QNetworkCookie::NameAndValueOnly);
            }
            request.insert(http::field::cookie, std::string(value.constData(), value.size()));
        }
    }
    arm();
    const auto [ec, unused] = await([&](auto handler) { http::async_write(*stream, request, handler); });
    if (ec == beast::error::timeout)
        throw Failure{"Write timed out"};
    if (ec)
        throw Failure{"Could not send the request: " + ec.message()};
}

// Reads more of the response, one wait bounded by ReadTimeout; false at the end of the stream.
bool HttpClient::Impl::receive(beast::flat_buffer& buffer) {
    if (buffer.size() >= kReadBufferSize)
        throw Failure{"Response line too long"};
    arm();
    auto space = buffer.prepare(kReadBufferSize - buffer.size());
    const auto [ec, bytes] = await([&](auto handler) { stream->async_read_some(space, handler); });
    buffer.commit(bytes);
    if (ec == asio::error::eof)
        return false;
    if (ec == beast::error::timeout)
        throw Failure{"Read timed out"};
    if (ec)
        throw Failure{"Connection error: " + ec.message()};
    return true;
}

// Bytes are fed to the parser here rather than by http::read, so each socket wait gets its own time-out
// and the status line is seen exactly as sent.
Head HttpClient::Impl::readHead(Parser& parser, beast::flat_buffer& buffer) {
    Head head;
    bool consumed = false;
    for (;;) {
        if (buffer.size() > 0) {
            // The parser consumes the status line before it takes anything else, and may take it alone.
            const std::string_view data(static_cast<const char*>(buffer.data().data()), buffer.size());
            if (const std::size_t end = data.find("\r\n"); !consumed && end != data.npos)
                head.statusLine = std::string(data.substr(0, end));
            error_code ec;
            const std::size_t used = parser.put(buffer.data(), ec);
            buffer.consume(used);
            consumed = consumed || used > 0;
            if (parser.is_header_done())
                break;
            if (ec && ec != http::error::need_more)
                throw Failure{"Malformed response: " + ec.message()};
        }
        if (!receive(buffer))
            throw Failure{buffer.size() == 0 && !parser.got_some()
                              ? "Connection closed before the status line"
                              : "Connection closed in the response header"};
    }
    const auto& message = parser.get();
    head.status = static_cast<int>(message.result_int());
    if (const auto it = message.find(http::field::location); it != message.end())
        head.location = std::string(it->value());
    return head;
}

void HttpClient::Impl::readBody(Parser& parser, beast::flat_buffer& buffer, ByteSink* sink) {
    if (parser.is_done())
        return; // no body: 1xx, 204, 304 or a zero length
    const auto announced = parser.content_length();
    if (self.OnWorkBegin)
        self.OnWorkBegin(announced ? static_cast<std::int64_t>(std::min<std::uint64_t>(
                                         *announced, std::numeric_limits<std::int64_t>::max()))
                                   : 0);
    std::int64_t count = 0;
    while (!parser.is_done()) {
        auto& body = parser.get().body();
        body.data = block.get();
        body.size = kBlockSize;
        for (;;) {
            if (buffer.size() > 0) {
                error_code ec;
                const std::size_t used = parser.put(buffer.data(), ec);
                buffer.consume(used);
                if (ec && ec != http::error::need_buffer && ec != http::error::need_more)
                    throw Failure{"Malformed response body: " + ec.message()};
                if (body.size < kBlockSize || parser.is_done())
                    break;
                if (used > 0)
                    continue; // chunk framing only; parse on
            }
            if (!receive(buffer)) {
                error_code ec;
                parser.put_eof(ec);
                if (ec)
                    throw Failure{"Connection closed before the end of the body"};
                break;
            }
        }
        const std::size_t bytes = kBlockSize - body.size;
        if (bytes == 0)
            continue;
        if (sink && !sink->write(block.get(), bytes))
            throw Failure{"Could not write the body"};
        count += static_cast<std::int64_t>(bytes);
        if (self.OnWork)
            self.OnWork(count);
    }
}

void HttpClient::Impl::storeCookies(const Parser& parser, const HttpAddress& address) {
    if (!self.AllowCookies)
        return;
    const auto& message = parser.get();
    QList<QNetworkCookie> cookies;
    for (auto [it, end] = message.equal_range(http::field::set_cookie); it != end; ++it) {
        const auto value = it->value();
        cookies +=
            QNetworkCookie::parseCookies(QByteArray(value.data(), static_cast<qsizetype>(value.size())));
    }
    if (!cookies.isEmpty())
        jar.setCookiesFromUrl(cookies, cookieUrl(address));
}

} // namespace vantrel
