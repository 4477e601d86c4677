// Arbitrary bytes as a server's answer: the client never crashes or hangs, succeeds only when a 2xx status
// line was among them, and never writes more body than it was sent. A loopback responder answers every
// connection with the input, then closes. It also stands as the client's proxy, so every request, redirects
// to any host included, reaches it and nothing is ever looked up or sent off loopback. Plain sockets and a
// thread: no coroutines, which clang 14 cannot compile under the sanitizers.
#include "http/HttpClient.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <sys/time.h>
#include <thread>
#include <unistd.h>

namespace {

std::mutex g_answerLock;
std::string g_answer; // guarded by g_answerLock
int g_listener = -1;
std::uint16_t g_port = 0;

struct CountingSink : vantrel::ByteSink {
    std::size_t size = 0;
    bool write(const char*, std::size_t count) override {
        size += count;
        return true;
    }
};

void Answer(int fd) {
    const timeval limit{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    // The request first: closing with unread bytes would reset the connection under the answer.
    std::string request;
    char buffer[4096];
    while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            return;
        request.append(buffer, static_cast<std::size_t>(n));
    }
    std::string answer;
    {
        std::lock_guard lock(g_answerLock);
        answer = g_answer;
    }
    for (std::size_t sent = 0; sent < answer.size();) {
        const ssize_t n = ::send(fd, answer.data() + sent, answer.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            return;
        sent += static_cast<std::size_t>(n);
    }
    ::shutdown(fd, SHUT_WR);
    // Until the client has closed its side, so the answer is not cut by a reset.
    while (::recv(fd, buffer, sizeof buffer, 0) > 0) {
    }
}

void Serve() {
    for (;;) {
        const int fd = ::accept4(g_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            return;
        }
        Answer(fd);
        ::close(fd);
    }
}

bool StartResponder() {
    g_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (g_listener < 0 || ::bind(g_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(g_listener, 64) != 0 ||
        ::getsockname(g_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return false;
    g_port = ntohs(address.sin_port);
    std::thread(Serve).detach();
    return true;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Whether a line of the input starts with a status line of a 2xx answer ("HTTP/d.d 2dd").
bool HasSuccessStatusLine(const std::string& input) {
    for (std::size_t at = 0; at < input.size(); ++at) {
        if ((at == 0 || input[at - 1] == '\n') && input.compare(at, 5, "HTTP/") == 0 && at + 12 <= input.size() &&
            IsDigit(input[at + 5]) && input[at + 6] == '.' && IsDigit(input[at + 7]) && input[at + 8] == ' ' &&
            input[at + 9] == '2' && IsDigit(input[at + 10]) && IsDigit(input[at + 11]))
            return true;
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool started = StartResponder();
    if (!started)
        std::abort();
    const std::string input(reinterpret_cast<const char*>(data), size);
    {
        std::lock_guard lock(g_answerLock);
        g_answer = input;
    }

    vantrel::HttpClient client;
    client.ReadTimeout = 200;
    client.HandleRedirects = true;
    client.ProxyServer = "127.0.0.1";
    client.ProxyPort = g_port;
    CountingSink sink;
    const vantrel::HttpResult result = client.Get("http://fuzz.invalid/answer", sink);

    if (result.ok && !HasSuccessStatusLine(input))
        std::abort(); // success without a 2xx status line
    if (!result.ok && result.error.empty())
        std::abort(); // a failure must say why
    if (sink.size > size)
        std::abort(); // more body than bytes sent
    if (client.Connected())
        std::abort(); // a finished Get holds no connection
    return 0;
}
