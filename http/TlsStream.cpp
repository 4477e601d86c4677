#include "http/TlsStream.h"

#include "http/TlsContext.h"

#include <boost/asio/ip/address.hpp>
#include <cerrno>
#include <climits>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <utility>

namespace vantrel {

namespace {

const HttpResult kDone = HttpResult::done();

HttpResult tlsFailure(std::string reason) {
    return HttpResult::failed(Failure::Tls, std::move(reason));
}

std::string versionName(int version) {
    switch (version) {
    case SSL3_VERSION:
        return "SSL 3.0";
    case TLS1_VERSION:
        return "TLS 1.0";
    case TLS1_1_VERSION:
        return "TLS 1.1";
    default:
        return "a protocol version older than TLS 1.2";
    }
}

// The first error OpenSSL queued, then the queue emptied.
unsigned long takeError() {
    const unsigned long error = ERR_peek_error();
    ERR_clear_error();
    return error;
}

std::string reasonText(unsigned long error) {
    const char* reason = error != 0 ? ERR_reason_error_string(error) : nullptr;
    return reason ? reason : "no reason given";
}

BIO_METHOD* transportMethod();

} // namespace

struct TlsStream::Impl {
    Impl(TlsContext& tlsContext, TlsTransport& socket) : context(tlsContext), transport(socket) {}

    TlsContext& context;
    TlsTransport& transport;
    SSL* ssl = nullptr;
    std::string host;
    bool mayWait = true;          // what the transport's calls may do now
    HttpResult ioFailure = kDone; // what the transport met in the current call of OpenSSL
    HttpResult pending = kDone;   // a failure met after bytes were read, for the next read
    int serverVersion = 0;        // the version the server's hello chose, 0 before it
    bool sawEnd = false;          // the transport reached the end of the TCP stream
    bool established = false;
    bool broken = false;         // a fault of TLS itself: the session is not offered again
    bool versionRefused = false; // the server took none of the versions offered

    HttpResult prepare(const std::string& name);
    HttpResult connect();
    HttpResult handshakeFailure(unsigned long error, int code);
    std::string oldVersionReason() const;
    std::string noVersionReason() const;
    std::string certificateReason(long verify) const;
    HttpResult streamFailure(int result, bool& ended);
};

namespace {

int bioRead(BIO* bio, char* data, int size) {
    auto& impl = *static_cast<TlsStream::Impl*>(BIO_get_data(bio));
    BIO_clear_retry_flags(bio);
    const long n = impl.transport.receive(data, static_cast<std::size_t>(size), impl.mayWait, impl.ioFailure);
    if (n == TlsTransport::kNothingYet) {
        BIO_set_retry_read(bio);
        return -1;
    }
    impl.sawEnd = impl.sawEnd || n == 0;
    return static_cast<int>(n);
}

int bioWrite(BIO* bio, const char* data, int size) {
    auto& impl = *static_cast<TlsStream::Impl*>(BIO_get_data(bio));
    BIO_clear_retry_flags(bio);
    const long n = impl.transport.send(data, static_cast<std::size_t>(size), impl.mayWait, impl.ioFailure);
    if (n == TlsTransport::kNothingYet) {
        BIO_set_retry_write(bio);
        return -1;
    }
    return static_cast<int>(n);
}

// No end of file is reported here (BIO_CTRL_EOF): OpenSSL would then take a TCP end without close_notify
// as fatal and drop the session, which TLS 1.1 and later allow resuming. The stream tells that end itself.
long bioControl(BIO*, int command, long, void*) {
    return command == BIO_CTRL_FLUSH ? 1 : 0;
}

int bioCreate(BIO* bio) {
    BIO_set_init(bio, 1);
    return 1;
}

// The socket's bytes go through the owner's transport rather than a socket BIO, so that every wait is the
// connection's own, bounded and ended by Stop as a plain read is, and no write can raise SIGPIPE.
BIO_METHOD* transportMethod() {
    static BIO_METHOD* const method = [] {
        BIO_METHOD* made = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "vantrel transport");
        if (made) {
            BIO_meth_set_read(made, bioRead);
            BIO_meth_set_write(made, bioWrite);
            BIO_meth_set_ctrl(made, bioControl);
            BIO_meth_set_create(made, bioCreate);
        }
        return made;
    }();
    return method;
}

// The version of the server's hello, seen before OpenSSL refuses it.
void onMessage(int writing, int, int contentType, const void* buffer, std::size_t length, SSL*, void* arg) {
    const auto* bytes = static_cast<const unsigned char*>(buffer);
    if (writing || contentType != SSL3_RT_HANDSHAKE || length < 6 || bytes[0] != SSL3_MT_SERVER_HELLO)
        return;
    static_cast<TlsStream::Impl*>(arg)->serverVersion = bytes[4] << 8 | bytes[5];
}

int onNewSession(SSL* ssl, SSL_SESSION* session) {
    auto* impl = static_cast<TlsStream::Impl*>(SSL_get_app_data(ssl));
    if (!impl || impl->broken)
        return 0;
    impl->context.keep(impl->host, session);
    return 1; // the reference is the context's now
}

} // namespace

TlsStream::TlsStream(TlsContext& context, TlsTransport& transport)
    : m_impl(std::make_unique<Impl>(context, transport)) {}

TlsStream::~TlsStream() {
    if (m_impl->ssl)
        SSL_free(m_impl->ssl);
}

HttpResult TlsStream::handshake(const std::string& host) {
    Impl& impl = *m_impl;
    if (auto prepared = impl.prepare(host); !prepared.ok)
        return prepared;
    if (SSL_SESSION* kept = impl.context.sessionFor(host))
        SSL_set_session(impl.ssl, kept);
    return impl.connect();
}

HttpResult TlsStream::probeVersion(const std::string& host) {
    Impl& impl = *m_impl;
    if (auto prepared = impl.prepare(host); !prepared.ok)
        return prepared;
    // Without TLS 1.3 the hello names no versions, so an old server answers with its own; and as no
    // certificate passes, this handshake never completes, whatever the server answers.
    SSL_set_max_proto_version(impl.ssl, TLS1_2_VERSION);
    SSL_set_verify(impl.ssl, SSL_VERIFY_PEER, [](int, X509_STORE_CTX*) { return 0; });
    // A wait that runs out, or a stop, is the probe's own end; any other says nothing but the version.
    if (HttpResult ended = impl.connect(); !ended.ok && ended.kind != Failure::Tls)
        return ended;
    if (impl.serverVersion != 0 && impl.serverVersion < TLS1_2_VERSION)
        return tlsFailure(impl.oldVersionReason());
    return tlsFailure(impl.noVersionReason());
}

HttpResult TlsStream::Impl::prepare(const std::string& name) {
    host = name;
    ERR_clear_error();
    BIO_METHOD* method = transportMethod();
    ssl = SSL_new(context.native());
    BIO* bio = method && ssl ? BIO_new(method) : nullptr;
    if (!bio)
        return HttpResult::failed(Failure::Local, "Could not start TLS: " + reasonText(takeError()));
    BIO_set_data(bio, this);
    SSL_set_bio(ssl, bio, bio);
    SSL_set_app_data(ssl, this);
    SSL_CTX_sess_set_new_cb(context.native(), onNewSession);
    SSL_set_msg_callback(ssl, onMessage);
    SSL_set_msg_callback_arg(ssl, this);
    boost::system::error_code ec;
    boost::asio::ip::make_address(host, ec);
    const bool literal = !ec;
    // A name is checked as a name and sent as SNI; an address is checked as an address and not sent.
    const bool named =
        literal ? X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl), host.c_str()) == 1
                : SSL_set_tlsext_host_name(ssl, host.c_str()) == 1 && SSL_set1_host(ssl, host.c_str()) == 1;
    if (!named)
        return tlsFailure("Could not check the certificate of " + host + ": " + reasonText(takeError()));
    SSL_set_hostflags(ssl, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
    return kDone;
}

HttpResult TlsStream::Impl::connect() {
    ioFailure = kDone;
    const int result = SSL_connect(ssl);
    SSL_set_msg_callback(ssl, nullptr);
    if (result == 1) {
        ERR_clear_error();
        established = true;
        return kDone;
    }
    const int code = SSL_get_error(ssl, result);
    return handshakeFailure(takeError(), code);
}

bool TlsStream::versionRefused() const {
    return m_impl->versionRefused;
}

std::string TlsStream::Impl::oldVersionReason() const {
    return "The server of " + host + " offers only " + versionName(serverVersion) +
           ", which is no longer safe: TLS 1.2 or newer is needed";
}

std::string TlsStream::Impl::noVersionReason() const {
    return "The server of " + host + " offers no TLS version this program takes: TLS 1.2 or newer is needed";
}

HttpResult TlsStream::Impl::handshakeFailure(unsigned long error, int code) {
    broken = true;
    if (!ioFailure.ok)
        return ioFailure;
    if (const long verify = SSL_get_verify_result(ssl); verify != X509_V_OK)
        return tlsFailure(certificateReason(verify));
    if (serverVersion != 0 && serverVersion < TLS1_2_VERSION)
        return tlsFailure(oldVersionReason());
    const int reason = ERR_GET_REASON(error);
    if (sawEnd || code == SSL_ERROR_SYSCALL || reason == SSL_R_UNEXPECTED_EOF_WHILE_READING)
        return HttpResult::failed(Failure::ConnectionLost,
                                  "Connection closed in the TLS handshake with " + host);
    switch (reason) {
    case SSL_R_EE_KEY_TOO_SMALL:
    case SSL_R_CA_KEY_TOO_SMALL:
        return tlsFailure(certificateReason(X509_V_ERR_EE_KEY_TOO_SMALL));
    case SSL_R_CA_MD_TOO_WEAK:
        return tlsFailure(certificateReason(X509_V_ERR_CA_MD_TOO_WEAK));
    case SSL_R_UNSUPPORTED_PROTOCOL:
    case SSL_R_TLSV1_ALERT_PROTOCOL_VERSION:
        versionRefused = true;
        return tlsFailure(noVersionReason());
    case SSL_R_WRONG_VERSION_NUMBER:
        return tlsFailure("The server of " + host + " does not answer in TLS (is it plain http?)");
    default:
        return tlsFailure("The TLS handshake with " + host + " failed: " + reasonText(error));
    }
}

// What the verification found, in words a person can act on.
std::string TlsStream::Impl::certificateReason(long verify) const {
    const std::string of = "The certificate of " + host;
    STACK_OF(X509)* sent = SSL_get_peer_cert_chain(ssl);
    const int sentCount = sent ? sk_X509_num(sent) : 0;
    switch (verify) {
    case X509_V_ERR_CERT_HAS_EXPIRED:
        return of + " has expired";
    case X509_V_ERR_CERT_NOT_YET_VALID:
        return of + " is not yet valid";
    case X509_V_ERR_HOSTNAME_MISMATCH:
        return of + " is not valid for this host name";
    case X509_V_ERR_IP_ADDRESS_MISMATCH:
        return of + " is not valid for this address";
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
        return of + " is self-signed, and this system does not trust it";
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
    case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
        if (sentCount <= 1)
            return of + " is signed by an authority this system does not know, and the server sent no "
                        "intermediate certificate";
        return of + " is signed by an authority this system does not trust";
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
        return of + " is signed by an authority this system does not trust";
    case X509_V_ERR_INVALID_CA:
        return of + " is signed by a certificate that is not a certificate authority";
    case X509_V_ERR_EE_KEY_TOO_SMALL:
    case X509_V_ERR_CA_KEY_TOO_SMALL: {
        EVP_PKEY* key = sentCount > 0 ? X509_get0_pubkey(sk_X509_value(sent, 0)) : nullptr;
        const std::string bits = key && verify == X509_V_ERR_EE_KEY_TOO_SMALL
                                     ? " (" + std::to_string(EVP_PKEY_get_bits(key)) + " bits)"
                                     : "";
        return of + (verify == X509_V_ERR_EE_KEY_TOO_SMALL ? " has a key" : " is signed with a key") +
               " that is too weak to be safe" + bits;
    }
    case X509_V_ERR_CA_MD_TOO_WEAK:
        return of + " is signed with a hash that is too weak to be safe";
    default:
        return of + " cannot be trusted: " + X509_verify_cert_error_string(verify);
    }
}

HttpResult TlsStream::read(char* data, std::size_t capacity, std::size_t& size) {
    Impl& impl = *m_impl;
    size = 0;
    if (!impl.pending.ok)
        return std::exchange(impl.pending, kDone);
    impl.mayWait = true;
    impl.ioFailure = kDone;
    ERR_clear_error();
    std::size_t got = 0;
    bool ended = false;
    if (const int result = SSL_read_ex(impl.ssl, data, capacity, &got); result != 1) {
        HttpResult failure = impl.streamFailure(result, ended);
        return ended ? kDone : failure;
    }
    size = got;
    // What has come already, without waiting: the reader takes large blocks, as over plain http. What ends
    // the stream after these bytes comes with the next read.
    impl.mayWait = false;
    while (size < capacity) {
        impl.ioFailure = kDone;
        if (const int result = SSL_read_ex(impl.ssl, data + size, capacity - size, &got); result != 1) {
            if (SSL_get_error(impl.ssl, result) != SSL_ERROR_WANT_READ)
                if (HttpResult failure = impl.streamFailure(result, ended); !ended)
                    impl.pending = std::move(failure);
            ERR_clear_error();
            break;
        }
        size += got;
    }
    impl.mayWait = true;
    return kDone;
}

HttpResult TlsStream::write(const char* data, std::size_t size) {
    Impl& impl = *m_impl;
    impl.mayWait = true;
    for (std::size_t written = 0; written < size;) {
        impl.ioFailure = kDone;
        ERR_clear_error();
        std::size_t n = 0;
        bool ended = false;
        if (const int result = SSL_write_ex(impl.ssl, data + written, size - written, &n); result != 1) {
            HttpResult failure = impl.streamFailure(result, ended);
            return ended ? HttpResult::failed(Failure::ConnectionLost, "Connection closed by the server")
                         : failure;
        }
        written += n;
    }
    return kDone;
}

// A read or a write that OpenSSL did not complete: the server's close_notify (`ended`), the transport's
// failure, a TCP end without close_notify, or a fault of TLS.
HttpResult TlsStream::Impl::streamFailure(int result, bool& ended) {
    const int code = SSL_get_error(ssl, result);
    const unsigned long error = takeError();
    ended = code == SSL_ERROR_ZERO_RETURN;
    if (ended)
        return kDone;
    if (!ioFailure.ok)
        return ioFailure;
    if (sawEnd || code == SSL_ERROR_SYSCALL)
        return HttpResult::failed(Failure::ConnectionLost,
                                  "Connection closed without the end of TLS (no close_notify): the data may "
                                  "be cut short");
    broken = true;
    return tlsFailure("TLS failed on the connection to " + host + ": " + reasonText(error));
}

void TlsStream::close() noexcept {
    Impl& impl = *m_impl;
    if (!impl.ssl || !impl.established)
        return;
    if (impl.broken)
        return;
    // close_notify if the socket takes it at once; either way the session stays good for the next try.
    impl.mayWait = false;
    impl.ioFailure = kDone;
    SSL_shutdown(impl.ssl);
    SSL_set_shutdown(impl.ssl, SSL_SENT_SHUTDOWN | SSL_RECEIVED_SHUTDOWN);
    ERR_clear_error();
}

} // namespace vantrel
