#pragma once

#include "http/ByteSink.h"
#include "http/HttpResult.h"
#include "http/ResponseReader.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace vantrel {

// A blocking HTTP/1.1 client for http:// and https:// addresses, built on Boost.Beast, with TLS by
// Boost.Asio's SSL over OpenSSL (Connection::startTls): the server's certificate is always checked, a failure
// of it is Failure::Tls. One client is used by one thread at a time; only Disconnect() may be called from
// another thread. The TLS sessions it makes are kept for its life, so that a later try resumes them.
class HttpClient {
public:
    HttpClient();
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // The bounds a client starts with, in ms: the look-up and connect together, and each single wait to
    // send or for data.
    static constexpr int kConnectTimeout = 60000;
    static constexpr int kReadTimeout = 60000;

    // Settings; change them only while no fetch runs. The defaults are the values the program's clients
    // share, written here only: an owner sets just what differs for it (job control's page client, the
    // worker's client). ContentType, Accept and the order of the request's headers are the fetch's own.
    int ConnectTimeout = kConnectTimeout; // ms, the look-up and connect together, and a TLS handshake
    int ReadTimeout = kReadTimeout;       // ms, each single wait to send or for data, a TLS handshake's too
    int FetchTimeout = 0;                 // ms, bounds the whole fetch, redirects included; 0: no bound
    std::int64_t MaxBodySize = 0; // bytes of the final body; a longer one fails the fetch; 0: no bound
    bool HandleRedirects = false;
    int RedirectMaximum = 15; // requests per fetch, the first one included
    bool AllowCookies = true; // keep cookies from responses for the client's life and send them back
    // The proxy, used when ProxyPort is not 0 (an IPv6 address without brackets): asked for http addresses
    // in absolute form, and for https ones for a tunnel (CONNECT host:port) inside which the request goes
    // to the origin through TLS.
    std::string ProxyServer;
    int ProxyPort = 0;
    // Sent as Proxy-Authorization (Basic) when either is set, and only in requests to the proxy (for https
    // the CONNECT, never inside the tunnel).
    std::string ProxyUsername;
    std::string ProxyPassword;
    std::string UserAgent = "Mozilla/4.0 (compatible; MSIE 5.5; Windows NT 5.0)";
    std::string Accept = "text/html, */*";
    // The body as the file is, not compressed; a gzip or deflate body that comes all the same is decoded.
    std::string AcceptEncoding = "identity";
    std::string ContentType = "text/html";
    // A resume: when RangeFrom is above 0 each request asks "Range: bytes=<RangeFrom>-", with If-Range when
    // it is set, and a 206 is taken as the final answer, for OnAnswer to check.
    std::int64_t RangeFrom = 0;
    std::string IfRange;
    // Called on the thread running Get with the final 2xx head before a byte of its body is written; a
    // failure ends the fetch with it, the body unread.
    std::function<HttpResult(const ResponseHead& head)> OnAnswer;

    // Progress, called on the thread running Get: a body begins (its Content-Length, 0 when none is
    // announced), and after each block of at most 32768 bytes (that body's bytes so far).
    std::function<void(std::int64_t workCountMax)> OnWorkBegin;
    std::function<void(std::int64_t workCount)> OnWork;

    // Fetches the address; on success the final 2xx body has been written to `sink` from its start, decoded
    // when it came gzip or deflate encoded. A 206 is a failure unless a range was asked for. A redirect from
    // https to plain http is refused.
    HttpResult Get(const std::string& address, ByteSink& sink);

    // Stop, from any thread: a Get running on another thread ends promptly as Failure::Stopped, its own end
    // closing the connection, and a Get that has not yet connected fails the same way when it starts.
    // Never fails.
    void Disconnect() noexcept;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace vantrel
