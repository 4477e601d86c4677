#include "http/Connection.h"

#include "base/BoundaryLog.h"
#include "http/HttpLog.h"
#include "http/TlsContext.h"
#include "http/TlsStream.h"

#include <algorithm>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <netdb.h>
#include <netinet/in.h>
#include <optional>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace vantrel {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using boost::system::error_code;
using Clock = std::chrono::steady_clock;

namespace {

timeval toTimeval(std::chrono::milliseconds wait) {
    // 0 means no limit for SO_RCVTIMEO and SO_SNDTIMEO, as it does for ReadTimeout.
    const auto ms = std::max<std::chrono::milliseconds::rep>(wait.count(), 0);
    return timeval{static_cast<time_t>(ms / 1000), static_cast<suseconds_t>(ms % 1000 * 1000)};
}

bool setWait(int fd, int option, std::chrono::milliseconds wait) {
    const timeval limit = toTimeval(wait);
    return ::setsockopt(fd, SOL_SOCKET, option, &limit, sizeof limit) == 0;
}

std::string errorText(int error) {
    return std::strerror(error);
}

const HttpResult kFetchTimedOut =
    HttpResult::timedOut(Wait::Whole, "Fetch timed out: it took longer than its whole time limit");

// How long a poll() may wait until `deadline`: -1 for no limit; none once it has passed.
std::optional<int> pollWait(Clock::time_point deadline) {
    if (deadline == Clock::time_point::max())
        return -1;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0)
        return std::nullopt;
    return static_cast<int>(std::min<long long>(left, 1 << 30));
}

const HttpResult kDone = HttpResult::done();
const HttpResult kStopped = HttpResult::failed(Failure::Stopped, kDisconnected);

// A failed read as its ReadResult.
ReadResult readFailure(const HttpResult& failure) {
    return {0, failure.error, failure.kind, failure.wait};
}

std::vector<std::string> systemLookUp(const std::string& host) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_ADDRCONFIG;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0)
        return {};
    std::vector<std::string> addresses;
    for (const addrinfo* entry = found; entry; entry = entry->ai_next) {
        char text[NI_MAXHOST];
        if (::getnameinfo(entry->ai_addr, entry->ai_addrlen, text, sizeof text, nullptr, 0, NI_NUMERICHOST) ==
            0)
            addresses.emplace_back(text);
    }
    ::freeaddrinfo(found);
    return addresses;
}

std::mutex g_resolverMutex; // guards g_resolver
Connection::NameResolver g_resolver;

// One name look-up, shared by the thread that runs it and the connection that waits for it. Whoever lets
// go last frees it, so a look-up given up on (time-out, stop, the connection destroyed) ends harmlessly
// whenever the resolver returns, and nobody ever waits for it.
struct PendingLookUp {
    std::mutex mutex; // guards done and addresses
    bool done = false;
    std::vector<std::string> addresses;
    int doneFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK); // readable once done

    PendingLookUp() = default;
    PendingLookUp(const PendingLookUp&) = delete;
    PendingLookUp& operator=(const PendingLookUp&) = delete;
    ~PendingLookUp() {
        if (doneFd >= 0)
            ::close(doneFd);
    }
};

} // namespace

// Blocking socket calls, each bounded by the socket's own time-outs (SO_RCVTIMEO, SO_SNDTIMEO), so a read
// costs one system call and no timer. interrupt() shuts the socket down, which ends a blocked read or
// write at once and every later one too. The connect waits in poll() beside an eventfd, which interrupt()
// also signals, because a shutdown before the connect has begun would not stop it. A name look-up runs on
// a detached thread of its own and is waited for the same way, so giving it up never waits for the
// resolver. Over TLS, OpenSSL's reads and writes come back here (the transport), so that they wait in the
// same calls under the same bounds.
struct Connection::Impl final : TlsTransport {
    explicit Impl(const std::atomic<bool>& stop) : stopRequested(stop) {}

    const std::atomic<bool>& stopRequested;
    int wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    Clock::time_point deadline = Clock::time_point::max(); // of the whole run of calls; using thread only

    std::mutex fdMutex; // guards fd against interrupt() on another thread
    int fd = -1;        // written by the using thread only, under fdMutex

    std::chrono::milliseconds receiveWait{-1}; // what SO_RCVTIMEO holds now; using thread only
    std::chrono::milliseconds sendWait{-1};    // what SO_SNDTIMEO holds now; using thread only

    // TLS, once started on this connection; the context, and the sessions it keeps, for the owner's life.
    std::unique_ptr<TlsContext> tlsContext;
    std::unique_ptr<TlsStream> tls;
    // The bounds and the failures of TLS's current call, for the transport: the wait of each read or write
    // (0: none), the handshake's end, what a wait that runs out fails with, and the words before a socket
    // error.
    std::chrono::milliseconds ioWait{0};
    Clock::time_point ioUntil = Clock::time_point::max();
    HttpResult ioTimedOut;
    const char* ioLost = "";

    ~Impl() {
        close();
        if (wakeFd >= 0)
            ::close(wakeFd);
    }

    // What one wait may last now: `wait` (0 or less: no limit), cut short by the deadline.
    struct WaitLimit {
        std::chrono::milliseconds wait;
        bool byDeadline = false; // the deadline, not `wait`, ends this wait
        bool expired = false;    // the deadline has passed: do not wait at all
    };
    WaitLimit waitLimit(std::chrono::milliseconds wait) const {
        if (deadline == Clock::time_point::max())
            return {wait};
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0)
            return {left, true, true};
        if (wait.count() > 0 && wait <= left)
            return {wait};
        return {left, true};
    }

    // The host's addresses, waiting until `until` at most; fails with `timedOut` after that, or on a stop.
    HttpResult lookUp(const std::string& host, Clock::time_point until, const HttpResult& timedOut,
                      std::vector<std::string>& addresses);
    HttpResult startLookUp(const std::shared_ptr<PendingLookUp>& pending, const std::string& host);

    void close() {
        if (tls) {
            tls->close();
            tls.reset();
        }
        std::lock_guard lock(fdMutex);
        if (fd >= 0) {
            ::close(fd);
            fd = -1;
        }
    }

    void setReceiveWait(std::chrono::milliseconds wait) {
        if (wait != receiveWait && setWait(fd, SO_RCVTIMEO, wait))
            receiveWait = wait;
    }
    void setSendWait(std::chrono::milliseconds wait) {
        if (wait != sendWait && setWait(fd, SO_SNDTIMEO, wait))
            sendWait = wait;
    }

    // Connects the socket to one endpoint: `error` is the error number, or 0. Fails on a time-out or a stop,
    // when no other endpoint is to be tried.
    HttpResult connectTo(const tcp::endpoint& endpoint, Clock::time_point until, const HttpResult& timedOut,
                         int& error);
    HttpResult waitForConnect(Clock::time_point until, const HttpResult& timedOut, int& error);
    HttpResult open(const std::string& host, std::uint16_t port, std::chrono::milliseconds timeout);

    // The wait of TLS's current call, within the handshake's end too.
    WaitLimit ioLimit() const {
        const WaitLimit limit = waitLimit(ioWait);
        if (limit.expired || ioUntil == Clock::time_point::max())
            return limit;
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(ioUntil - Clock::now());
        if (left.count() <= 0)
            return {left, false, true};
        if (limit.wait.count() <= 0 || left < limit.wait)
            return {left};
        return limit;
    }
    long receive(char* data, std::size_t size, bool mayWait, HttpResult& failure) override;
    long send(const char* data, std::size_t size, bool mayWait, HttpResult& failure) override;
    // One socket call for TLS, `call(flags)`, waiting as the plain calls do (within ioLimit(), ended by
    // Stop), or not at all.
    template <typename Call> long ioCall(bool sending, bool mayWait, HttpResult& failure, Call call) {
        for (;;) {
            if (stopRequested) {
                failure = kStopped;
                return -1;
            }
            WaitLimit limit{};
            if (mayWait) {
                limit = ioLimit();
                if (limit.expired) {
                    failure = limit.byDeadline ? kFetchTimedOut : ioTimedOut;
                    return -1;
                }
                if (sending)
                    setSendWait(limit.wait);
                else
                    setReceiveWait(limit.wait);
            }
            const ssize_t n = call(mayWait ? 0 : MSG_DONTWAIT);
            // A stop shuts the socket down, which a blocked read sees as the end of the stream.
            if (stopRequested) {
                failure = kStopped;
                return -1;
            }
            if (n >= 0)
                return n;
            if (errno == EINTR)
                continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                if (!mayWait)
                    return kNothingYet;
                failure = limit.byDeadline ? kFetchTimedOut : ioTimedOut;
                return -1;
            }
            failure = HttpResult::failed(Failure::ConnectionLost, ioLost + errorText(errno));
            return -1;
        }
    }
    // Sets the bounds of TLS's next calls.
    void setIo(std::chrono::milliseconds wait, HttpResult timedOut, const char* lost) {
        ioWait = wait;
        ioTimedOut = std::move(timedOut);
        ioLost = lost;
    }
    HttpResult startTls(const std::string& originHost, std::chrono::milliseconds timeout,
                        std::chrono::milliseconds eachWait, bool probe);
    bool tlsVersionRefused = false; // of the last startTls()
};

Connection::Connection(const std::atomic<bool>& stopRequested)
    : m_impl(std::make_unique<Impl>(stopRequested)) {}

Connection::~Connection() = default;

void Connection::setNameResolver(NameResolver resolver) {
    std::lock_guard lock(g_resolverMutex);
    g_resolver = std::move(resolver);
}

void Connection::setDeadline(Clock::time_point deadline) {
    m_impl->deadline = deadline;
}

HttpResult Connection::Impl::lookUp(const std::string& host, Clock::time_point until,
                                    const HttpResult& timedOut, std::vector<std::string>& addresses) {
    const auto pending = std::make_shared<PendingLookUp>();
    if (auto started = startLookUp(pending, host); !started.ok)
        return started;
    for (;;) {
        const auto wait = pollWait(until);
        if (!wait)
            return timedOut;
        pollfd waits[2] = {{pending->doneFd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
        const int ready = ::poll(waits, 2, *wait);
        const int error = errno;
        if (stopRequested || (ready > 0 && waits[1].revents != 0))
            return kStopped;
        {
            std::lock_guard lock(pending->mutex);
            if (pending->done) {
                addresses = std::move(pending->addresses);
                return kDone;
            }
        }
        if (ready < 0 && error != EINTR)
            return HttpResult::failed(Failure::Local, "Name look-up failed: " + errorText(error));
    }
}

// Runs the resolver on a detached thread of its own, which hands its answer to `pending`.
HttpResult Connection::Impl::startLookUp(const std::shared_ptr<PendingLookUp>& pending,
                                         const std::string& host) {
    NameResolver resolver;
    {
        std::lock_guard lock(g_resolverMutex);
        resolver = g_resolver;
    }
    if (!resolver)
        resolver = systemLookUp;
    if (pending->doneFd < 0)
        return HttpResult::failed(Failure::Local, "Could not start the name look-up: " + errorText(errno));
    try {
        std::thread lookUp([pending, resolver = std::move(resolver), host] {
            std::vector<std::string> addresses;
            // The thread's entry: a resolver that fails has found nothing, and says why in the log.
            Guarded(lcHttp(), "Name look-up of " + host, [&] { addresses = resolver(host); });
            {
                std::lock_guard lock(pending->mutex);
                pending->addresses = std::move(addresses);
                pending->done = true;
            }
            const std::uint64_t one = 1;
            [[maybe_unused]] const auto written = ::write(pending->doneFd, &one, sizeof one);
        });
        // Its own name, not the one it would take from the thread that started it (a worker's).
        pthread_setname_np(lookUp.native_handle(), "name look-up");
        lookUp.detach();
    } catch (const std::system_error& e) {
        return HttpResult::failed(Failure::Local,
                                  std::string("Could not start the name look-up: ") + e.what());
    }
    return kDone;
}

HttpResult Connection::Impl::connectTo(const tcp::endpoint& endpoint, Clock::time_point until,
                                       const HttpResult& timedOut, int& error) {
    const int socketFd =
        ::socket(endpoint.protocol().family(), SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (socketFd < 0) {
        error = errno;
        return kDone;
    }
    {
        std::lock_guard lock(fdMutex);
        fd = socketFd;
        // Disconnect sets the flag before it shuts a socket down: a socket made after that is seen here.
        if (stopRequested)
            return kStopped;
    }
    receiveWait = sendWait = std::chrono::milliseconds(-1);
    error = 0;
    if (::connect(fd, endpoint.data(), static_cast<socklen_t>(endpoint.size())) != 0) {
        if (errno != EINPROGRESS) {
            error = errno;
            return kDone;
        }
        if (auto connected = waitForConnect(until, timedOut, error); !connected.ok || error != 0)
            return connected;
    }
    // Blocking from here on: each call waits under the socket's own time-outs.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
        error = errno;
    return kDone;
}

// Waits for a connect in progress to end, beside the eventfd that interrupt() signals.
HttpResult Connection::Impl::waitForConnect(Clock::time_point until, const HttpResult& timedOut, int& error) {
    for (;;) {
        const auto wait = pollWait(until);
        if (!wait)
            return timedOut;
        pollfd waits[2] = {{fd, POLLOUT, 0}, {wakeFd, POLLIN, 0}};
        const int ready = ::poll(waits, 2, *wait);
        if (stopRequested)
            return kStopped;
        if (ready < 0 && errno != EINTR) {
            error = errno;
            return kDone;
        }
        if (ready > 0 && waits[0].revents != 0)
            break;
    }
    socklen_t length = sizeof error;
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0)
        error = errno;
    return kDone;
}

HttpResult Connection::Impl::open(const std::string& host, std::uint16_t port,
                                  std::chrono::milliseconds timeout) {
    close();
    if (stopRequested)
        return kStopped;
    // The look-up and the connect share one deadline, so together they never take longer than `timeout`,
    // nor past the deadline of the whole run.
    const std::string where = host + ":" + std::to_string(port);
    const WaitLimit left = waitLimit(timeout);
    if (left.expired)
        return kFetchTimedOut;
    const auto until = left.wait.count() > 0 ? Clock::now() + left.wait : Clock::time_point::max();
    const HttpResult timedOut =
        left.byDeadline ? kFetchTimedOut : HttpResult::timedOut(Wait::Connect, "Connect timed out: " + where);
    std::vector<tcp::endpoint> endpoints;
    error_code ec;
    const auto literal = asio::ip::make_address(host, ec);
    if (!ec) {
        endpoints.emplace_back(literal, port);
    } else {
        std::vector<std::string> addresses;
        if (auto found = lookUp(host, until, timedOut, addresses); !found.ok)
            return found;
        for (const std::string& text : addresses)
            if (const auto address = asio::ip::make_address(text, ec); !ec)
                endpoints.emplace_back(address, port);
        if (endpoints.empty())
            return HttpResult::failed(Failure::CouldNotConnect, "Host not found: " + host);
    }
    int error = 0;
    for (const tcp::endpoint& endpoint : endpoints) {
        if (auto tried = connectTo(endpoint, until, timedOut, error); !tried.ok)
            return tried;
        if (error == 0)
            return kDone;
        close();
    }
    if (stopRequested)
        return kStopped;
    return HttpResult::failed(Failure::CouldNotConnect,
                              "Could not connect to " + where + ": " + errorText(error));
}

// A socket left by a failed open is closed by the owner's close(), or by the next open().
HttpResult Connection::open(const std::string& host, std::uint16_t port, std::chrono::milliseconds timeout) {
    return m_impl->open(host, port, timeout);
}

HttpResult Connection::send(const std::string& bytes, std::chrono::milliseconds timeout) {
    Impl& impl = *m_impl;
    if (impl.stopRequested)
        return kStopped;
    if (impl.fd < 0)
        return HttpResult::failed(Failure::ConnectionLost, "Not connected");
    if (impl.tls) {
        impl.setIo(timeout, HttpResult::timedOut(Wait::Send, "Write timed out"),
                   "Could not send the request: ");
        return impl.tls->write(bytes.data(), bytes.size());
    }
    for (std::size_t sent = 0; sent < bytes.size();) {
        const Impl::WaitLimit limit = impl.waitLimit(timeout);
        if (limit.expired)
            return kFetchTimedOut;
        impl.setSendWait(limit.wait);
        const ssize_t n = ::send(impl.fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (impl.stopRequested)
            return kStopped;
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return limit.byDeadline ? kFetchTimedOut : HttpResult::timedOut(Wait::Send, "Write timed out");
        if (n < 0)
            return HttpResult::failed(Failure::ConnectionLost,
                                      "Could not send the request: " + errorText(errno));
        sent += static_cast<std::size_t>(n);
    }
    return kDone;
}

ReadResult Connection::readSome(char* data, std::size_t capacity, std::chrono::milliseconds wait) {
    Impl& impl = *m_impl;
    if (impl.stopRequested)
        return readFailure(kStopped);
    if (impl.fd < 0)
        return {0, "Not connected", Failure::ConnectionLost};
    const Impl::WaitLimit limit = impl.waitLimit(wait);
    if (limit.expired)
        return readFailure(kFetchTimedOut);
    if (impl.tls) {
        // The reader says which wait it was, the head's or the body's.
        impl.setIo(wait, HttpResult::timedOut(Wait::Head, "Read timed out"), "Connection error: ");
        std::size_t size = 0;
        if (auto read = impl.tls->read(data, capacity, size); !read.ok)
            return readFailure(read);
        return {size, {}};
    }
    impl.setReceiveWait(limit.wait);
    for (;;) {
        const ssize_t n = ::recv(impl.fd, data, capacity, 0);
        // A stop shuts the socket down, which a blocked read sees as the end of the stream.
        if (impl.stopRequested)
            return readFailure(kStopped);
        if (n >= 0)
            return {static_cast<std::size_t>(n), {}};
        if (errno == EINTR)
            continue;
        // The reader says which wait it was, the head's or the body's.
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return limit.byDeadline ? readFailure(kFetchTimedOut)
                                    : ReadResult{0, "Read timed out", Failure::TimedOut, Wait::Head};
        return {0, "Connection error: " + errorText(errno), Failure::ConnectionLost};
    }
}

HttpResult Connection::startTls(const std::string& originHost, std::chrono::milliseconds timeout,
                                std::chrono::milliseconds eachWait) {
    return m_impl->startTls(originHost, timeout, eachWait, false);
}

HttpResult Connection::probeTls(const std::string& originHost, std::chrono::milliseconds timeout,
                                std::chrono::milliseconds eachWait) {
    return m_impl->startTls(originHost, timeout, eachWait, true);
}

bool Connection::tlsVersionRefused() const {
    return m_impl->tlsVersionRefused;
}

HttpResult Connection::Impl::startTls(const std::string& originHost, std::chrono::milliseconds timeout,
                                      std::chrono::milliseconds eachWait, bool probe) {
    tlsVersionRefused = false;
    if (stopRequested)
        return kStopped;
    if (fd < 0)
        return HttpResult::failed(Failure::ConnectionLost, "Not connected");
    if (tls)
        return HttpResult::failed(Failure::Local, "TLS has already started on this connection");
    if (!tlsContext) {
        HttpResult failure;
        if (tlsContext = TlsContext::create(failure); !tlsContext)
            return failure;
    }
    if (waitLimit(timeout).expired)
        return kFetchTimedOut;
    // The handshake's waits together end by `timeout` (and the deadline), each by `eachWait`.
    ioUntil = timeout.count() > 0 ? Clock::now() + timeout : Clock::time_point::max();
    setIo(eachWait, HttpResult::timedOut(Wait::Connect, "TLS handshake timed out: " + originHost),
          "Connection error: ");
    tls = std::make_unique<TlsStream>(*tlsContext, *this);
    HttpResult shaken = probe ? tls->probeVersion(originHost) : tls->handshake(originHost);
    ioUntil = Clock::time_point::max();
    if (!shaken.ok) {
        tlsVersionRefused = tls->versionRefused();
        tls.reset();
    }
    return stopRequested ? kStopped : shaken;
}

long Connection::Impl::receive(char* data, std::size_t size, bool mayWait, HttpResult& failure) {
    return ioCall(false, mayWait, failure, [&](int flags) { return ::recv(fd, data, size, flags); });
}

long Connection::Impl::send(const char* data, std::size_t size, bool mayWait, HttpResult& failure) {
    return ioCall(true, mayWait, failure,
                  [&](int flags) { return ::send(fd, data, size, flags | MSG_NOSIGNAL); });
}

void Connection::close() noexcept {
    m_impl->close();
}

void Connection::interrupt() noexcept {
    Impl& impl = *m_impl;
    {
        std::lock_guard lock(impl.fdMutex);
        if (impl.fd >= 0)
            ::shutdown(impl.fd, SHUT_RDWR);
    }
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto written = ::write(impl.wakeFd, &one, sizeof one);
}

void Connection::clearInterrupt() {
    Impl& impl = *m_impl;
    std::uint64_t count = 0;
    [[maybe_unused]] const auto drained = ::read(impl.wakeFd, &count, sizeof count);
}

} // namespace vantrel
