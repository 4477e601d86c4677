#pragma once

#include "http/HttpResult.h"

#include <cstddef>
#include <memory>
#include <string>

namespace vantrel {

class TlsContext;

// The socket under a TLS stream, as its owner drives it: each call one bounded wait, or none.
class TlsTransport {
public:
    // What receive() answers when `mayWait` is false and nothing has come.
    static constexpr long kNothingYet = -2;

    // Bytes moved; 0 at the end of the stream (receive only); -1 on a failure, which `failure` then names
    // (a stop, a wait that ran out, a socket error).
    virtual long receive(char* data, std::size_t size, bool mayWait, HttpResult& failure) = 0;
    virtual long send(const char* data, std::size_t size, bool mayWait, HttpResult& failure) = 0;

protected:
    ~TlsTransport() = default;
};

// One TLS session over a connected socket: the handshake with its checks, then the stream's bytes. All of
// TLS is OpenSSL's; this drives it over the transport and says in words what went wrong. One thread.
class TlsStream {
public:
    TlsStream(TlsContext& context, TlsTransport& transport);
    ~TlsStream();
    TlsStream(const TlsStream&) = delete;
    TlsStream& operator=(const TlsStream&) = delete;

    // The handshake for `host` (a name, or an address literal without brackets): SNI for a name, the
    // certificate checked for the name or the address, a session kept for the host offered again. Fails as
    // Failure::Tls with a reason a person can act on, or with the transport's failure.
    HttpResult handshake(const std::string& host);
    // Whether the handshake failed because the server took none of the versions offered.
    bool versionRefused() const;
    // In place of handshake(), on a new connection after versionRefused(): a hello that offers TLS 1.2 at
    // most, to which an old server answers with the version it has. It never completes; its failure
    // (Failure::Tls) says what the server offers.
    HttpResult probeVersion(const std::string& host);
    // Some bytes (`size` of them, at most `capacity`), after one wait at most; `size` 0 at the server's
    // close_notify. A TCP end without it is a failure (Failure::ConnectionLost): the data may be cut short.
    HttpResult read(char* data, std::size_t capacity, std::size_t& size);
    HttpResult write(const char* data, std::size_t size);
    // Our end: close_notify when it can go at once. A session that has not failed stays resumable, also
    // after a lost connection (TLS 1.1 and later allow that).
    void close() noexcept;

    struct Impl;

private:
    std::unique_ptr<Impl> m_impl;
};

} // namespace vantrel
