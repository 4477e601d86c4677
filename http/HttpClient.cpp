#include "http/HttpClient.h"

#include "http/Connection.h"
#include "http/CookieJar.h"
#include "http/DecodingSink.h"
#include "http/Failure.h"
#include "http/HttpAddress.h"
#include "http/ResponseReader.h"

#include <QByteArray>
#include <algorithm>
#include <atomic>
#include <boost/beast/http.hpp>
#include <mutex>
#include <optional>
#include <sstream>

namespace vantrel {

namespace http = boost::beast::http;

namespace {

// Beyond what real servers send; each bounds what a hostile one could make the client read or keep.
constexpr int kInterimMaximum = 10;                    // 1xx heads before the real one, per request
constexpr std::uint64_t kDroppedBodyMaximum = 1 << 20; // bytes read of a redirect or error body

bool isSafeHeaderValue(const std::string& value) {
    return std::none_of(value.begin(), value.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return (byte < 0x20 && byte != '\t') || byte == 0x7F;
    });
}

} // namespace

struct HttpClient::Impl {
    explicit Impl(HttpClient& owner) : self(owner) {}

    HttpClient& self;
    std::atomic<bool> connected{false};
    std::atomic<bool> stopRequested{false};
    Connection connection{stopRequested};
    CookieJar jar;
    std::mutex stopMutex; // orders Disconnect against the start and end of a Get
    bool running = false;

    HttpResult get(const std::string& address, ByteSink& sink);
    void fetch(HttpAddress address, ByteSink& sink);
    ResponseHead exchange(const HttpAddress& address, ByteSink* sink);
    std::string request(const HttpAddress& address) const;

    std::chrono::milliseconds timeout() const {
        return std::chrono::milliseconds(std::max(0, self.ReadTimeout));
    }

    // A final answer that carries the whole body: any 2xx but a 206, since no range is ever asked for.
    static bool isWhole(const ResponseHead& head) { return head.status / 100 == 2 && head.status != 206; }

    bool isRedirect(const ResponseHead& head) const {
        return self.HandleRedirects &&
               ((head.status / 100 == 3 && head.status != 304) || head.location.has_value());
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
            m_impl->connection.interrupt();
    } catch (...) {
        // Locking cannot fail here in practice; the flag alone still fails the Get at its next step.
    }
}

HttpResult HttpClient::Impl::get(const std::string& address, ByteSink& sink) {
    {
        std::lock_guard lock(stopMutex);
        // A Disconnect with no Get running is kept for the next Get, which it fails at once.
        if (stopRequested.exchange(false))
            return {false, "Disconnected"};
        running = true;
        connection.begin();
    }
    connection.setDeadline(self.FetchTimeout > 0 ? std::chrono::steady_clock::now() +
                                                       std::chrono::milliseconds(self.FetchTimeout)
                                                 : std::chrono::steady_clock::time_point::max());
    // Whatever the outcome: close, forget the stop request this Get consumed, and run what was posted.
    struct End {
        Impl& impl;
        ~End() {
            try {
                impl.connection.close();
                impl.connected = false;
                {
                    std::lock_guard lock(impl.stopMutex);
                    impl.running = false;
                    impl.stopRequested = false;
                }
                impl.connection.end();
            } catch (...) {
            }
        }
    } end{*this};

    const auto parsed = HttpAddress::parse(address);
    if (!parsed)
        return {false, "Refused address: only plain http:// without spaces or control characters"};
    return asResult([&] { fetch(*parsed, sink); });
}

void HttpClient::Impl::fetch(HttpAddress address, ByteSink& sink) {
    for (const std::string* value : {&self.ContentType, &self.Accept, &self.UserAgent, &self.AcceptEncoding})
        if (!isSafeHeaderValue(*value))
            throw Failure{"Refused header value with a control character"};
    if (self.ProxyPort != 0 && (self.ProxyServer.empty() || self.ProxyPort < 1 || self.ProxyPort > 65535))
        throw Failure{"Invalid proxy setting"};

    const int maximum = std::max(1, self.RedirectMaximum);
    for (int request = 1;; ++request) {
        const ResponseHead head = exchange(address, &sink);
        if (!isRedirect(head)) {
            if (isWhole(head))
                return;
            if (head.status == 206)
                throw Failure{"Partial answer to a request for the whole body: " + head.statusLine};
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
ResponseHead HttpClient::Impl::exchange(const HttpAddress& address, ByteSink* sink) {
    connection.close();
    // From here until Get ends the client counts as connected, so a Stop between redirects is not lost.
    connected = true;
    if (self.ProxyPort != 0)
        check(connection.open(self.ProxyServer, static_cast<std::uint16_t>(self.ProxyPort), timeout()));
    else
        check(connection.open(address.connectHost(), address.port(), timeout()));
    check(connection.send(request(address), timeout()));

    ResponseReader reader(connection, timeout());
    reader.onBodyBegin = self.OnWorkBegin;
    reader.onWork = self.OnWork;
    ResponseHead head;
    // Interim 1xx answers come before the real one and carry no body; their cookies are not kept.
    for (int interim = 0;; ++interim) {
        check(reader.readHead(head));
        if (head.status / 100 != 1 || head.status == 101)
            break;
        if (interim == kInterimMaximum)
            throw Failure{"Too many interim responses: more than " + std::to_string(kInterimMaximum)};
    }
    if (self.AllowCookies)
        jar.store(head.setCookies, address);

    const bool redirect = isRedirect(head);
    const bool final2xx = !redirect && isWhole(head);
    const auto maxSize = static_cast<std::uint64_t>(std::max<std::int64_t>(self.MaxBodySize, 0));
    // An encoded body is decoded on its way to the sink; progress and the length stay the wire's.
    std::optional<DecodingSink> decoding;
    if (final2xx) {
        bool unsupported = false;
        if (const auto coding = DecodingSink::codingOf(head.contentEncoding, unsupported))
            decoding.emplace(*sink, *coding, maxSize);
        else if (unsupported)
            throw Failure{"Unsupported Content-Encoding: " + head.contentEncoding};
    }
    ByteSink* target = decoding ? &*decoding : sink;
    // Only the final body is wanted whole; of any other body the start is read and the connection closed.
    HttpResult body = final2xx ? reader.readBody(target, maxSize) : reader.skipBody(kDroppedBodyMaximum);
    if (decoding)
        body = !decoding->error().empty() ? HttpResult{false, decoding->error()}
                                          : (body.ok ? decoding->finish() : body);
    // An error body that cannot be read still ends the fetch with its status line.
    if (!body.ok && (final2xx || redirect || stopRequested))
        throw Failure{body.error};
    connection.close();
    return head;
}

// The request head. insert() keeps the order of insertion; set() would move a field to the end.
std::string HttpClient::Impl::request(const HttpAddress& address) const {
    const std::string target = self.ProxyPort != 0 ? address.absoluteTarget() : address.target();
    http::request<http::empty_body> request{http::verb::get, target, 11};
    if (!self.ContentType.empty())
        request.insert(http::field::content_type, self.ContentType);
    request.insert(http::field::host, address.hostHeader());
    if (!self.Accept.empty())
        request.insert(http::field::accept, self.Accept);
    if (!self.UserAgent.empty())
        request.insert(http::field::user_agent, self.UserAgent);
    if (!self.AcceptEncoding.empty())
        request.insert(http::field::accept_encoding, self.AcceptEncoding);
    if (self.AllowCookies)
        if (const std::string cookies = jar.headerFor(address); !cookies.empty())
            request.insert(http::field::cookie, cookies);
    // Last, so that the headers before it keep their order and bytes; never to anyone but the proxy.
    if (self.ProxyPort != 0 && !(self.ProxyUsername.empty() && self.ProxyPassword.empty())) {
        const QByteArray pair = QByteArray::fromStdString(self.ProxyUsername + ":" + self.ProxyPassword);
        request.insert(http::field::proxy_authorization, "Basic " + pair.toBase64().toStdString());
    }
    std::ostringstream bytes;
    bytes << request;
    return bytes.str();
}

} // namespace vantrel
