#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace vantrel::test {

// A TCP relay on a free 127.0.0.1 port to a server on 127.0.0.1:`target`, which resets each connection
// (RST) once it has passed `resetAfter` bytes of the server's answer to the client, as a flaky link does;
// or closes it there as if the server had (FIN), which over TLS is an end without close_notify.
// Each connection runs on a thread of its own; the destructor ends them all promptly.
class ResetRelay {
public:
    enum class End { Reset, Close };

    ResetRelay(std::uint16_t target, std::int64_t resetAfter, End end = End::Reset);
    ~ResetRelay();
    ResetRelay(const ResetRelay&) = delete;
    ResetRelay& operator=(const ResetRelay&) = delete;

    std::uint16_t port() const { return m_port; } // 0 when it could not listen
    // Connections accepted, and connections reset, so far.
    int accepted() const { return m_accepted.load(); }
    int resets() const { return m_resets.load(); }

private:
    void acceptLoop();
    void relay(int client);

    std::uint16_t m_target;
    std::int64_t m_resetAfter;
    End m_end;
    int m_listenFd = -1;
    int m_wakeFd = -1; // readable once the relay ends
    std::uint16_t m_port = 0;
    std::atomic<int> m_accepted{0};
    std::atomic<int> m_resets{0};
    std::mutex m_threadsMutex; // guards m_threads
    std::vector<std::thread> m_threads;
    std::thread m_acceptor;
};

} // namespace vantrel::test
