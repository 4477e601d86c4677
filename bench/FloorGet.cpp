// The floor for a download: one GET over a plain socket, each 64 KiB read written to the file as it
// comes. No parser, no proxy, no redirects: what the machine can do with the least code.
//   vantrel-floor-get http://IPV4:PORT/PATH OUTPUT-FILE
// Prints "bytes N" and exits 0 when the status was 200 and the connection ended cleanly.
#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

// Each read asks for up to this many bytes.
constexpr std::size_t kReadSize = 64 * 1024;

// Prints the failing step with errno's text and returns exit status 1.
int fail(const char* what) {
    std::fprintf(stderr, "vantrel-floor-get: %s: %s\n", what, std::strerror(errno));
    return 1;
}

// Loops because write may take fewer bytes than asked. An interrupted call is retried, and zero or
// an error gives false.
bool writeAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    const std::string url = argc == 3 ? argv[1] : "";
    const std::string prefix = "http://";
    const auto slash = url.find('/', prefix.size());
    const auto colon = url.find(':', prefix.size());
    if (url.rfind(prefix, 0) != 0 || slash == std::string::npos || colon == std::string::npos ||
        colon > slash) {
        std::fprintf(stderr, "usage: vantrel-floor-get http://IPV4:PORT/PATH OUTPUT-FILE\n");
        return 2;
    }
    const std::string host = url.substr(prefix.size(), colon - prefix.size());
    const std::string port = url.substr(colon + 1, slash - colon - 1);

    sockaddr_in address{};
    address.sin_family = AF_INET;
    // The port is not checked; atoi gives 0 for text that is not a number.
    address.sin_port = htons(static_cast<unsigned short>(std::atoi(port.c_str())));
    if (::inet_pton(AF_INET, host.c_str(), &address.sin_addr) != 1) {
        std::fprintf(stderr, "vantrel-floor-get: not an IPv4 address: %s\n", host.c_str());
        return 2;
    }
    // The output file is created or truncated before the connection is tried.
    const int out = ::open(argv[2], O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (out < 0)
        return fail(argv[2]);
    const int sock = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (sock < 0 || ::connect(sock, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        return fail("connect");
    // Connection: close makes the server end the stream after the body, which is how the loop
    // below finds the end.
    const std::string request = "GET " + url.substr(slash) + " HTTP/1.1\r\nHost: " + host + ":" + port +
                                "\r\nConnection: close\r\n\r\n";
    if (!writeAll(sock, request.data(), request.size()))
        return fail("send");

    std::vector<char> buffer(kReadSize);
    std::string head; // the status line and headers, until the blank line
    bool inBody = false;
    long long bytes = 0;
    for (;;) {
        const ssize_t got = ::read(sock, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return fail("read");
        if (got == 0)
            break;
        const char* body = buffer.data();
        std::size_t size = static_cast<std::size_t>(got);
        if (!inBody) {
            head.append(body, size);
            // The header end is sought in everything gathered so far, since the blank line may be
            // split across reads.
            const auto end = head.find("\r\n\r\n");
            if (end == std::string::npos) {
                if (head.size() > 64 * 1024) {
                    std::fprintf(stderr, "vantrel-floor-get: headers too long\n");
                    return 1;
                }
                continue;
            }
            // Only a 200 status on HTTP/1.1 or HTTP/1.0 goes on; anything else prints the status
            // line and fails.
            if (head.compare(0, 12, "HTTP/1.1 200") != 0 && head.compare(0, 12, "HTTP/1.0 200") != 0) {
                std::fprintf(stderr, "vantrel-floor-get: %s\n", head.substr(0, head.find('\r')).c_str());
                return 1;
            }
            inBody = true;
            // This gives the bytes of this read that come before the body. For example, a head of
            // 300 bytes after a 100-byte read, with the blank line at 250, gives 254 - 200 = 54.
            const std::size_t headerBytesInThisRead = end + 4 - (head.size() - size);
            body += headerBytesInThisRead;
            size -= headerBytesInThisRead;
        }
        if (!writeAll(out, body, size))
            return fail("write");
        bytes += static_cast<long long>(size);
    }
    // A stream that ended before the headers were complete counts as a failure, as does an error
    // closing the file.
    if (!inBody || ::close(out) != 0)
        return fail("close");
    ::close(sock);
    std::printf("bytes %lld\n", bytes);
    return 0;
}
