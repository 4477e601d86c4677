#include "http/HttpClient.h"

#include "base/BoundaryLog.h"
#include "http/Connection.h"
#include "http/CookieJar.h"
#include "http/DecodingSink.h"
#include "http/HttpAddress.h"
#include "http/HttpLog.h"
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
    std::atomic<bool> stopRequested{
        false}; // the client's one stop flag; every call of the connection reads it
    Connection connection{stopRequested};
    CookieJar jar;
    std::mutex stopMutex; // orders Disconnect against the start and end of a Get
    bool running = false;

    HttpResult get(const std::string& address, ByteSink& sink);
    HttpResult checkSettings() const;
    HttpResult fetch(HttpAddress address, ByteSink& sink);
    HttpResult exchange(const HttpAddress& address, ByteSink& sink, ResponseHead& head);
    HttpResult connectAndSend(const HttpAddress& address);
    HttpResult readFinalHead(ResponseReader& reader, ResponseHead& head) const;
    HttpResult readBodyOf(ResponseReader& reader, const ResponseHead& head, ByteSink& sink);
    std::string request(const HttpAddress& address) const;

    std::chrono::milliseconds connectTimeout() const {
        return std::chrono::milliseconds(std::max(0, self.ConnectTimeout));
    }
    std::chrono::milliseconds readTimeout() const {
        return std::chrono::milliseconds(std::max(0, self.ReadTimeout));
    }

    // A final answer whose body is taken: any 2xx; a 206 only when a range was asked for.
    bool isTaken(const ResponseHead& head) const {
        return head.status / 100 == 2 && (head.status != 206 || self.RangeFrom > 0);
    }

    bool isRedirect(const ResponseHead& head) const {
        return self.HandleRedirects &&
               ((head.status / 100 == 3 && head.status != 304) || head.location.has_value());
    }
};

HttpClient::HttpClient() : m_impl(std::make_unique<Impl>(*this)) {}

HttpClient::~HttpClient() = default;

// A boundary: an exception from an owner's handler (OnWork, OnAnswer, a sink) is logged and ends the fetch
// as its failure (Local), with the exception's reason.
HttpResult HttpClient::Get(const std::string& address, ByteSink& sink) {
    try {
        return m_impl->get(address, sink);
    } catch (...) {
        return HttpResult::failed(Failure::Local, LogUnexpected(lcHttp(), "A fetch's handler"));
    }
}

void HttpClient::Disconnect() noexcept {
    std::lock_guard lock(m_impl->stopMutex);
    m_impl->stopRequested = true;
    if (m_impl->running)
        m_impl->connection.interrupt();
}

// How a transfer ends, whatever ends it. Every end is a failed step of the fetch, returned as its result
// with its kind, and this Get's end guard then closes the connection: the one place that closes it (a new
// request's open() replaces the connection before it).
//  - Stop (Disconnect, from any thread): sets stopRequested, then, if a Get runs, interrupts the
//    connection, so a blocked call fails at once as Failure::Stopped and every later call of the connection
//    fails the same way. With no Get running it is kept and fails the next Get before it connects.
//  - A time-out: the wait that runs out fails as Failure::TimedOut, naming the wait ("Read timed out",
//    "Connect timed out: ...", the fetch's whole limit).
//  - A hostile server: the limit it reaches fails the step that reads (head or body size, interim heads,
//    redirects) as Failure::Refused, or the server's own end of the stream does (Failure::ConnectionLost).
// The order within a Get: stopRequested is checked first, under stopMutex, then every call checks it again,
// so a Stop that lands between two steps is not lost; the end guard clears it, under the same lock.
HttpResult HttpClient::Impl::get(const std::string& address, ByteSink& sink) {
    {
        std::lock_guard lock(stopMutex);
        if (stopRequested.exchange(false))
            return HttpResult::failed(Failure::Stopped, kDisconnected);
        running = true;
        connection.clearInterrupt();
    }
    connection.setDeadline(self.FetchTimeout > 0 ? std::chrono::steady_clock::now() +
                                                       std::chrono::milliseconds(self.FetchTimeout)
                                                 : std::chrono::steady_clock::time_point::max());
    // Whatever the outcome: the connection closes, and a Stop that came during this Get is spent on it.
    struct End {
        Impl& impl;
        ~End() {
            impl.connection.close();
            std::lock_guard lock(impl.stopMutex);
            impl.running = false;
            impl.stopRequested = false;
        }
    } end{*this};

    const auto parsed = HttpAddress::parse(address);
    if (!parsed)
        return HttpResult::failed(Failure::Refused,
                                  "Refused address: only plain http:// without spaces or control characters");
    return fetch(*parsed, sink);
}

HttpResult HttpClient::Impl::checkSettings() const {
    for (const std::string* value : {&self.ContentType, &self.Accept, &self.UserAgent, &self.AcceptEncoding})
        if (!isSafeHeaderValue(*value))
            return HttpResult::failed(Failure::Refused, "Refused header value with a control character");
    if (self.ProxyPort != 0 && (self.ProxyServer.empty() || self.ProxyPort < 1 || self.ProxyPort > 65535))
        return HttpResult::failed(Failure::Refused, "Invalid proxy setting");
    return HttpResult::done();
}

HttpResult HttpClient::Impl::fetch(HttpAddress address, ByteSink& sink) {
    if (auto settings = checkSettings(); !settings.ok)
        return settings;
    const int maximum = std::max(1, self.RedirectMaximum);
    for (int request = 1;; ++request) {
        ResponseHead head;
        if (auto exchanged = exchange(address, sink, head); !exchanged.ok)
            return exchanged;
        if (!isRedirect(head)) {
            if (isTaken(head))
                return HttpResult::done();
            if (head.status == 206)
                return HttpResult::failed(
                    Failure::Refused, "Partial answer to a request for the whole body: " + head.statusLine);
            HttpResult status = HttpResult::errorStatus(head.status, head.statusLine);
            status.retryAfter = head.retryAfter;
            return status;
        }
        if (!head.location)
            return HttpResult::errorStatus(head.status, head.statusLine);
        if (request >= maximum)
            return HttpResult::failed(Failure::Refused,
                                      "Too many redirects: " + std::to_string(request) + " requests");
        const auto next = address.resolve(*head.location);
        if (!next)
            return HttpResult::failed(
                Failure::Refused,
                "Refused redirect: only plain http:// without spaces or control characters");
        address = *next;
    }
}

// One request and its response on a fresh connection. The body goes to `sink` only for a final 2xx;
// every other body is read and dropped.
HttpResult HttpClient::Impl::exchange(const HttpAddress& address, ByteSink& sink, ResponseHead& head) {
    if (auto sent = connectAndSend(address); !sent.ok)
        return sent;
    ResponseReader reader(connection, readTimeout());
    reader.onBodyBegin = self.OnWorkBegin;
    reader.onWork = self.OnWork;
    if (auto read = readFinalHead(reader, head); !read.ok)
        return read;
    if (self.AllowCookies)
        jar.store(head.setCookies, address);
    return readBodyOf(reader, head, sink);
}

HttpResult HttpClient::Impl::connectAndSend(const HttpAddress& address) {
    const HttpResult opened =
        self.ProxyPort != 0
            ? connection.open(self.ProxyServer, static_cast<std::uint16_t>(self.ProxyPort), connectTimeout())
            : connection.open(address.connectHost(), address.port(), connectTimeout());
    if (!opened.ok)
        return opened;
    return connection.send(request(address), readTimeout());
}

// Interim 1xx answers come before the real one and carry no body; their cookies are not kept.
HttpResult HttpClient::Impl::readFinalHead(ResponseReader& reader, ResponseHead& head) const {
    for (int interim = 0;; ++interim) {
        if (auto read = reader.readHead(head); !read.ok)
            return read;
        if (head.status / 100 != 1 || head.status == 101)
            return HttpResult::done();
        if (interim == kInterimMaximum)
            return HttpResult::failed(Failure::Refused, "Too many interim responses: more than " +
                                                            std::to_string(kInterimMaximum));
    }
}

// Only the final body is wanted whole; of any other body the start is read and the connection closed.
HttpResult HttpClient::Impl::readBodyOf(ResponseReader& reader, const ResponseHead& head, ByteSink& sink) {
    const bool redirect = isRedirect(head);
    const bool final2xx = !redirect && isTaken(head);
    const auto maxSize = static_cast<std::uint64_t>(std::max<std::int64_t>(self.MaxBodySize, 0));
    // An encoded body is decoded on its way to the sink; progress and the length stay the wire's.
    std::optional<DecodingSink> decoding;
    if (final2xx) {
        bool unsupported = false;
        if (const auto coding = DecodingSink::codingOf(head.contentEncoding, unsupported))
            decoding.emplace(sink, *coding, maxSize);
        else if (unsupported)
            return HttpResult::failed(Failure::Refused,
                                      "Unsupported Content-Encoding: " + head.contentEncoding);
        // The owner's word on the answer before a byte of its body is taken (a resume checks its range).
        if (self.OnAnswer)
            if (auto taken = self.OnAnswer(head); !taken.ok)
                return taken;
    }
    ByteSink* target = decoding ? &*decoding : &sink;
    HttpResult body = final2xx ? reader.readBody(target, maxSize) : reader.skipBody(kDroppedBodyMaximum);
    // A decoding failure came back from the sink's write already; a whole read still needs a whole stream.
    if (decoding && body.ok)
        body = decoding->finish();
    // An error body that cannot be read still ends the fetch with its status line.
    if (!body.ok && (final2xx || redirect || body.kind == Failure::Stopped))
        return body;
    return HttpResult::done();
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
    if (self.RangeFrom > 0) {
        request.insert(http::field::range, "bytes=" + std::to_string(self.RangeFrom) + "-");
        if (!self.IfRange.empty())
            request.insert(http::field::if_range, self.IfRange);
    }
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
