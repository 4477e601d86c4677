/*
 * Relays TCP connections from a loopback listening socket to a loopback target and cuts each one
 * once a set number of answer bytes has reached the client. The constructor binds a free port and
 * starts the acceptor thread, which gives each accepted client a relay thread of its own, recorded
 * under m_threadsMutex. One eventfd shared by all threads is the stop signal: the destructor makes
 * it readable, every poll that waits on it returns, and each thread ends before it is joined.
 */
#include "support/ResetRelay.h"

#include <algorithm>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vantrel::test {

namespace {

// Each recv moves at most 1 MiB in either direction.
constexpr std::size_t kBufferSize = 1 << 20;

// Port 0 lets bind pick a free port.
sockaddr_in loopback(std::uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    return address;
}

// Loops because send may write only part of the data. MSG_NOSIGNAL makes a send to a closed peer
// return an error instead of raising SIGPIPE. A zero or failed send gives false, and the caller
// treats the connection as over.
bool writeAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace

ResetRelay::ResetRelay(std::uint16_t target, std::int64_t resetAfter, End end)
    : m_target(target), m_resetAfter(resetAfter), m_end(end) {
    m_wakeFd = ::eventfd(0, EFD_CLOEXEC);
    m_listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = loopback(0);
    socklen_t length = sizeof address;
    // On any failure m_port stays 0 and no acceptor starts, so the destructor has nothing to join.
    if (m_listenFd < 0 || m_wakeFd < 0 ||
        ::bind(m_listenFd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(m_listenFd, 64) != 0 ||
        ::getsockname(m_listenFd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return;
    m_port = ntohs(address.sin_port);
    // Started last, once both descriptors it polls are ready.
    m_acceptor = std::thread([this] { acceptLoop(); });
}

ResetRelay::~ResetRelay() {
    if (m_wakeFd >= 0) {
        // Nothing reads the eventfd back, so its counter stays nonzero and every poll on it,
        // present or later, returns at once.
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto written = ::write(m_wakeFd, &one, sizeof one);
    }
    // Joined first, so no relay thread can be added to m_threads after the swap below.
    if (m_acceptor.joinable())
        m_acceptor.join();
    std::vector<std::thread> threads;
    {
        std::lock_guard lock(m_threadsMutex);
        threads.swap(m_threads);
    }
    for (auto& thread : threads)
        thread.join();
    if (m_listenFd >= 0)
        ::close(m_listenFd);
    if (m_wakeFd >= 0)
        ::close(m_wakeFd);
}

void ResetRelay::acceptLoop() {
    for (;;) {
        pollfd waits[2] = {{m_listenFd, POLLIN, 0}, {m_wakeFd, POLLIN, 0}};
        if (::poll(waits, 2, -1) < 0 || waits[1].revents != 0)
            return;
        const int client = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            continue;
        // Counted before the onward connect, so accepted() includes connections whose connect to
        // the target fails.
        ++m_accepted;
        std::lock_guard lock(m_threadsMutex);
        m_threads.emplace_back([this, client] { relay(client); });
    }
}

// Both ways until either side ends, the relay ends, or the answer passes the limit: then the client's
// connection is reset (SO_LINGER 0), or closed, after exactly `resetAfter` bytes of it.
void ResetRelay::relay(int client) {
    const int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in address = loopback(m_target);
    if (server < 0 || ::connect(server, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        if (server >= 0)
            ::close(server);
        ::close(client);
        return;
    }
    std::vector<char> buffer(kBufferSize);
    std::int64_t answered = 0;
    bool reset = false;
    for (bool open = true; open && !reset;) {
        pollfd waits[3] = {{client, POLLIN, 0}, {server, POLLIN, 0}, {m_wakeFd, POLLIN, 0}};
        if (::poll(waits, 3, -1) < 0 || waits[2].revents != 0)
            break;
        if (waits[0].revents != 0) {
            const ssize_t n = ::recv(client, buffer.data(), buffer.size(), 0);
            open = n > 0 && writeAll(server, buffer.data(), static_cast<std::size_t>(n));
        }
        if (open && waits[1].revents != 0) {
            // Reads never go past the limit, so exactly `resetAfter` answer bytes reach the
            // client: with a limit of 1000 and 900 already answered, the next recv asks for at
            // most 100.
            const auto room = static_cast<std::size_t>(
                std::min<std::int64_t>(static_cast<std::int64_t>(buffer.size()), m_resetAfter - answered));
            const ssize_t n = ::recv(server, buffer.data(), room, 0);
            open = n > 0 && writeAll(client, buffer.data(), static_cast<std::size_t>(n));
            answered += std::max<ssize_t>(n, 0);
            reset = answered >= m_resetAfter;
        }
    }
    if (reset) {
        ++m_resets;
        // SO_LINGER on with a zero timeout makes close send RST and drop unsent data; for
        // End::Close the plain close sends FIN.
        const linger now{1, 0};
        if (m_end == End::Reset)
            ::setsockopt(client, SOL_SOCKET, SO_LINGER, &now, sizeof now);
    }
    ::close(client);
    ::close(server);
}

} // namespace vantrel::test
