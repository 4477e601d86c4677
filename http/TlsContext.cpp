#include "http/TlsContext.h"

#include <algorithm>
#include <openssl/err.h>

namespace vantrel {

namespace asio = boost::asio;

namespace {

// Bounds what the hosts of one client's redirects can make it keep.
constexpr std::size_t kMaxSessions = 16;
// Room for several records per read, so a large body costs few system calls.
constexpr std::size_t kReadBufferLength = 64 * 1024;

std::string openSslReason() {
    const unsigned long error = ERR_get_error();
    ERR_clear_error();
    const char* reason = error != 0 ? ERR_reason_error_string(error) : nullptr;
    return reason ? reason : "no reason given";
}

} // namespace

TlsContext::TlsContext(asio::ssl::context context) : m_context(std::move(context)) {}

TlsContext::~TlsContext() = default;

std::unique_ptr<TlsContext> TlsContext::create(HttpResult& failure) {
    ERR_clear_error();
    SSL_CTX* native = SSL_CTX_new(TLS_client_method());
    if (!native) {
        failure = HttpResult::failed(Failure::Local, "Could not set up TLS: " + openSslReason());
        return nullptr;
    }
    // Asio's tls_client method made without an exception, for Asio's context to own: every version, bounded
    // below here (tlsv12_client would also cap it at TLS 1.2).
    std::unique_ptr<TlsContext> made(new TlsContext(asio::ssl::context(native)));
    asio::ssl::context& context = made->m_context;
    boost::system::error_code ec;
    context.set_options(asio::ssl::context::no_compression, ec);
    context.set_verify_mode(asio::ssl::verify_peer, ec);
    if (!ec)
        context.set_default_verify_paths(ec);
    if (ec || SSL_CTX_set_min_proto_version(native, TLS1_2_VERSION) != 1) {
        failure = HttpResult::failed(Failure::Local,
                                     "Could not set up TLS: " + (ec ? ec.message() : openSslReason()));
        return nullptr;
    }
    SSL_CTX_set_options(native, SSL_OP_NO_RENEGOTIATION);
    SSL_CTX_set_security_level(native, std::max(2, SSL_CTX_get_security_level(native)));
    SSL_CTX_set_read_ahead(native, 1);
    SSL_CTX_set_default_read_buffer_len(native, kReadBufferLength);
    // Sessions are kept here, per host, not in OpenSSL's cache; the stream hands each new one over.
    SSL_CTX_set_session_cache_mode(native, SSL_SESS_CACHE_CLIENT | SSL_SESS_CACHE_NO_INTERNAL_STORE);
    return made;
}

SSL_SESSION* TlsContext::sessionFor(const std::string& host) const {
    const auto it = m_sessions.find(host);
    return it == m_sessions.end() ? nullptr : it->second.get();
}

void TlsContext::keep(const std::string& host, SSL_SESSION* session) {
    std::unique_ptr<SSL_SESSION, SessionFree> held(session);
    if (m_sessions.size() >= kMaxSessions && m_sessions.find(host) == m_sessions.end())
        m_sessions.clear();
    m_sessions[host] = std::move(held);
}

} // namespace vantrel
