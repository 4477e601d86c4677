#include "http/Connection.h"

#include "http/Failure.h"

#include <algorithm>
#include <boost/asio.hpp>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <mutex>
#include <netinet/in.h>
#include <optional>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>
#include <vector>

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

} // namespace

// Blocking socket calls, each bounded by the socket's own time-outs (SO_RCVTIMEO, SO_SNDTIMEO), so a read
// costs one system call and no timer. interrupt() shuts the socket down, which ends a blocked read or
// write at once and every later one too. The connect waits in poll() beside an eventfd, which interrupt()
// also signals, because a shutdown before the connect has begun would not stop it. Name look-ups run on
// Asio's resolver thread, cancelled through the loop.
struct Connection::Impl {
    explicit Impl(const std::atomic<bool>& stop) : stopRequested(stop) {}

    const std::atomic<bool>& stopRequested;
    asio::io_context ioc; // name look-ups only
    tcp::resolver resolver{ioc};
    bool aborted = false; // set by the posted interrupt; using thread only
    int wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);

    std::mutex fdMutex; // guards fd and interrupted against interrupt() on another thread
    int fd = -1;        // written by the using thread only, under fdMutex
    bool interrupted = false;

    std::chrono::milliseconds receiveWait{-1}; // what SO_RCVTIMEO holds now; using thread only
    std::chrono::milliseconds sendWait{-1};    // what SO_SNDTIMEO holds now; using thread only

    ~Impl() {
        close();
        if (wakeFd >= 0)
            ::close(wakeFd);
    }

    void checkStop() const {
        if (stopRequested)
            throw Failure{"Disconnected"};
    }

    // Runs the loop until the look-up completes, or is given up.
    tcp::resolver::results_type lookUp(const std::string& host, std::uint16_t port,
                                       Clock::time_point deadline, bool& timedOut);

    void close() {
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

    // Connects the socket to one endpoint; the error number, or 0. Throws on a time-out or a stop.
    int connectTo(const tcp::endpoint& endpoint, Clock::time_point deadline, const std::string& where);
    void open(const std::string& host, std::uint16_t port, std::chrono::milliseconds timeout);
};

Connection::Connection(const std::atomic<bool>& stopRequested)
    : m_impl(std::make_unique<Impl>(stopRequested)) {}

Connection::~Connection() = default;

tcp::resolver::results_type Connection::Impl::lookUp(const std::string& host, std::uint16_t port,
                                                     Clock::time_point deadline, bool& timedOut) {
    auto result = std::make_shared<std::optional<std::pair<error_code, tcp::resolver::results_type>>>();
    auto expired = std::make_shared<bool>(false);
    asio::steady_timer timer(ioc);
    if (deadline != Clock::time_point::max()) {
        timer.expires_at(deadline);
        timer.async_wait([this, expired](error_code timerError) {
            if (!timerError) {
                *expired = true;
                resolver.cancel();
            }
        });
    }
    // The handler owns the result, so an abandoned look-up (which cannot be cut short) ends harmlessly later.
    resolver.async_resolve(host, std::to_string(port),
                           [result](error_code ec, tcp::resolver::results_type found) {
                               *result = std::make_pair(ec, std::move(found));
                           });
    ioc.restart();
    while (!*result && !aborted && !*expired && ioc.run_one() > 0) {
    }
    timer.cancel();
    checkStop();
    timedOut = *expired;
    if (!*result || (*result)->first)
        return {};
    return (*result)->second;
}

int Connection::Impl::connectTo(const tcp::endpoint& endpoint, Clock::time_point deadline,
                                const std::string& where) {
    const int socketFd =
        ::socket(endpoint.protocol().family(), SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (socketFd < 0)
        return errno;
    {
        std::lock_guard lock(fdMutex);
        fd = socketFd;
        if (interrupted)
            throw Failure{"Disconnected"};
    }
    receiveWait = sendWait = std::chrono::milliseconds(-1);
    if (::connect(fd, endpoint.data(), static_cast<socklen_t>(endpoint.size())) != 0) {
        if (errno != EINPROGRESS)
            return errno;
        for (;;) {
            int wait = -1;
            if (deadline != Clock::time_point::max()) {
                const auto left =
                    std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
                if (left <= 0)
                    throw Failure{"Connect timed out: " + where};
                wait = static_cast<int>(std::min<long long>(left, 1 << 30));
            }
            pollfd waits[2] = {{fd, POLLOUT, 0}, {wakeFd, POLLIN, 0}};
            const int ready = ::poll(waits, 2, wait);
            checkStop();
            if (ready < 0 && errno != EINTR)
                return errno;
            if (ready > 0 && waits[0].revents != 0)
                break;
        }
        int error = 0;
        socklen_t length = sizeof error;
        if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0)
            return errno;
        if (error != 0)
            return error;
    }
    // Blocking from here on: each call waits under the socket's own time-outs.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
        return errno;
    return 0;
}

void Connection::Impl::open(const std::string& host, std::uint16_t port, std::chrono::milliseconds timeout) {
    close();
    checkStop();
    // The look-up and the connect share one deadline, so together they never take longer than `timeout`.
    const auto deadline = timeout.count() > 0 ? Clock::now() + timeout : Clock::time_point::max();
    const std::string where = host + ":" + std::to_string(port);
    std::vector<tcp::endpoint> endpoints;
    error_code ec;
    const auto literal = asio::ip::make_address(host, ec);
    if (!ec) {
        endpoints.emplace_back(literal, port);
    } else {
        bool timedOut = false;
        const auto found = lookUp(host, port, deadline, timedOut);
        if (timedOut)
            throw Failure{"Connect timed out: " + where};
        if (found.empty())
            throw Failure{"Host not found: " + host};
        for (const auto& entry : found)
            endpoints.push_back(entry.endpoint());
    }
    int error = 0;
    for (const tcp::endpoint& endpoint : endpoints) {
        error = connectTo(endpoint, deadline, where);
        if (error == 0)
            return;
        close();
    }
    checkStop();
    throw Failure{"Could not connect to " + where + ": " + errorText(error)};
}

HttpResult Connection::open(const std::string& host, std::uint16_t port, std::chrono::milliseconds timeout) {
    try {
        m_impl->open(host, port, timeout);
        return {true, {}};
    } catch (const Failure& failure) {
        m_impl->close();
        return {false, failure.text};
    }
}

HttpResult Connection::send(const std::string& bytes, std::chrono::milliseconds timeout) {
    Impl& impl = *m_impl;
    if (impl.stopRequested)
        return {false, "Disconnected"};
    if (impl.fd < 0)
        return {false, "Not connected"};
    impl.setSendWait(timeout);
    for (std::size_t sent = 0; sent < bytes.size();) {
        const ssize_t n = ::send(impl.fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (impl.stopRequested)
            return {false, "Disconnected"};
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return {false, "Write timed out"};
        if (n < 0)
            return {false, "Could not send the request: " + errorText(errno)};
        sent += static_cast<std::size_t>(n);
    }
    return {true, {}};
}

ReadResult Connection::readSome(char* data, std::size_t capacity, std::chrono::milliseconds wait) {
    Impl& impl = *m_impl;
    if (impl.stopRequested)
        return {0, "Disconnected"};
    if (impl.fd < 0)
        return {0, "Not connected"};
    impl.setReceiveWait(wait);
    for (;;) {
        const ssize_t n = ::recv(impl.fd, data, capacity, 0);
        // A stop shuts the socket down, which a blocked read sees as the end of the stream.
        if (impl.stopRequested)
            return {0, "Disconnected"};
        if (n >= 0)
            return {static_cast<std::size_t>(n), {}};
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return {0, "Read timed out"};
        return {0, "Connection error: " + errorText(errno)};
    }
}

void Connection::close() noexcept {
    m_impl->close();
}

void Connection::interrupt() noexcept {
    Impl& impl = *m_impl;
    {
        std::lock_guard lock(impl.fdMutex);
        impl.interrupted = true;
        if (impl.fd >= 0)
            ::shutdown(impl.fd, SHUT_RDWR);
    }
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto written = ::write(impl.wakeFd, &one, sizeof one);
    try {
        asio::post(impl.ioc, [&impl] {
            impl.aborted = true;
            impl.resolver.cancel();
        });
    } catch (...) {
        // Posting can only fail for lack of memory; the stop flag still fails the look-up when it ends.
    }
}

void Connection::begin() {
    Impl& impl = *m_impl;
    impl.aborted = false;
    std::uint64_t count = 0;
    [[maybe_unused]] const auto drained = ::read(impl.wakeFd, &count, sizeof count);
    std::lock_guard lock(impl.fdMutex);
    impl.interrupted = false;
}

void Connection::end() noexcept {
    try {
        m_impl->close();
        m_impl->ioc.restart();
        m_impl->ioc.poll();
    } catch (...) {
    }
}

} // namespace vantrel
