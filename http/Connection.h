#pragma once

#include "http/ByteSource.h"
#include "http/HttpResult.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vantrel {

// The reason of every failure that Stop causes (Failure::Stopped).
inline const std::string kDisconnected = "Disconnected";

// One TCP connection at a time, plain or through TLS, with blocking calls that each wait a bounded time. Used
// by one thread; only interrupt() may be called from another, and it ends a blocked call at once. Every call
// fails as Failure::Stopped while `stopRequested` (the owner's one stop flag) holds.
class Connection : public ByteSource {
public:
    // Looks a host name up: its addresses as numeric text ("127.0.0.1", "::1"), empty when none is found.
    // It runs on a thread of its own that nobody waits for, so it may block as long as it likes.
    using NameResolver = std::function<std::vector<std::string>(const std::string& host)>;

    explicit Connection(const std::atomic<bool>& stopRequested);
    ~Connection() override;
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // The resolver of every connection in the process; an empty one restores the system's (getaddrinfo).
    // A seam for tests: a look-up that hangs, or that answers names of its own.
    static void setNameResolver(NameResolver resolver);

    // From now on no call waits past `deadline`, and every call fails once it has passed
    // (time_point::max(): no deadline). Kept until changed.
    void setDeadline(std::chrono::steady_clock::time_point deadline);
    // Looks the host up (unless it is an address literal) and connects, closing any earlier connection; the
    // two together within `timeout`.
    HttpResult open(const std::string& host, std::uint16_t port, std::chrono::milliseconds timeout);
    // Starts TLS on the open connection, for `originHost`: the host of the address, as connected to or as
    // named in a proxy's CONNECT (an IPv6 literal without brackets). The handshake sends SNI for a name and
    // none for an address literal, checks the server's certificate against the system's trust store and that
    // name or address, and offers the session kept from an earlier connection to the host. Its waits end
    // within `timeout` (0: no limit) and the deadline, and each within `eachWait` (0: no limit of its own).
    // From then on send() and readSome() go through TLS, until close(). Fails as Failure::Tls with a reason a
    // person can act on (an expired certificate, a wrong host, an untrusted authority, a protocol older than
    // TLS 1.2), Failure::TimedOut (Wait::Connect), Failure::ConnectionLost or Failure::Stopped. Over TLS the
    // end of the stream is the server's close_notify; a TCP end without it fails the read as
    // Failure::ConnectionLost.
    HttpResult startTls(const std::string& originHost, std::chrono::milliseconds timeout,
                        std::chrono::milliseconds eachWait = std::chrono::milliseconds(0));
    // Whether the last startTls() failed because the server took none of the TLS versions offered: a new
    // connection to it can then learn, by probeTls(), whether it offers only an old one.
    bool tlsVersionRefused() const;
    // After open(), in place of startTls(): a handshake that offers TLS 1.2 at most and never completes, to
    // which an old server answers with its own version. Its failure names what the server offers
    // (Failure::Tls), or is the connection's (a time-out, a stop).
    HttpResult probeTls(const std::string& originHost, std::chrono::milliseconds timeout,
                        std::chrono::milliseconds eachWait = std::chrono::milliseconds(0));
    // Sends all of `bytes`, each wait bounded by `timeout`.
    HttpResult send(const std::string& bytes, std::chrono::milliseconds timeout);
    ReadResult readSome(char* data, std::size_t capacity, std::chrono::milliseconds wait) override;
    // Closes the connection; open() closes an earlier one itself.
    void close() noexcept;

    // Any thread, after setting the owner's stop flag: makes a blocked call of the using thread end at once
    // (as a failure); the flag fails every later call.
    void interrupt() noexcept;
    // The using thread, before a run of calls: forgets the wake-up of an earlier interrupt.
    void clearInterrupt();

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace vantrel
