#pragma once

#include "http/HttpResult.h"

#include <boost/asio/ssl/context.hpp>
#include <map>
#include <memory>
#include <string>

namespace vantrel {

// What the TLS connections of one client share: Asio's SSL context over OpenSSL with the program's rules,
// and the sessions kept per host, so that the next connection to a host resumes rather than starting over.
// The rules: TLS 1.2 at least and TLS 1.3 allowed, the system's trust store (SSL_CERT_FILE and
// SSL_CERT_DIR as everywhere in OpenSSL), the server's certificate always checked, OpenSSL's security
// level 2 at least (no RSA key under 2048 bits, no SHA-1 signature), no renegotiation. No setting turns a
// check off.
class TlsContext {
public:
    // Null with the reason (Failure::Local) when OpenSSL cannot make one.
    static std::unique_ptr<TlsContext> create(HttpResult& failure);
    ~TlsContext();
    TlsContext(const TlsContext&) = delete;
    TlsContext& operator=(const TlsContext&) = delete;

    SSL_CTX* native() { return m_context.native_handle(); }
    // The session kept for `host`, or null; still held here.
    SSL_SESSION* sessionFor(const std::string& host) const;
    // Keeps `session` for `host` in place of an earlier one, taking over the caller's reference.
    void keep(const std::string& host, SSL_SESSION* session);

private:
    explicit TlsContext(boost::asio::ssl::context context);

    struct SessionFree {
        void operator()(SSL_SESSION* session) const { SSL_SESSION_free(session); }
    };

    boost::asio::ssl::context m_context;
    std::map<std::string, std::unique_ptr<SSL_SESSION, SessionFree>> m_sessions;
};

} // namespace vantrel
