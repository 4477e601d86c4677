// A cut on raw bytes lands inside the status line or the headers, which a cut on the body cannot reach.
#include "support/FixtureServer.h"

#include <arpa/inet.h>
#include <cerrno>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vantrel::test {
namespace {

// Sends a request on a plain socket and reads until the server ends the connection: what arrived, and
// the error that ended it (0 for a normal close).
std::pair<std::string, int> Exchange(std::uint16_t port, const std::string& request) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    timeval timeout{5, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    EXPECT_EQ(::send(fd, request.data(), request.size(), 0), static_cast<ssize_t>(request.size()));
    std::string received;
    char buffer[4096];
    ssize_t n;
    while ((n = ::recv(fd, buffer, sizeof buffer, 0)) > 0)
        received.append(buffer, static_cast<std::size_t>(n));
    const int error = n < 0 ? errno : 0;
    ::close(fd);
    return {received, error};
}

TEST(FixtureServerRawCut, EndsTheConnectionAfterCutAtRawBytes) {
    const std::string raw = "HTTP/1.1 200 OK\r\nContent-Length: 5\r\nX-Long: abcdefghij\r\n\r\nhello";
    struct Case {
        Cut cut;
        std::int64_t at;
        int error; // how the connection must end
    };
    const Case cases[] = {
        {Cut::Close, 20, 0},
        {Cut::Close, 0, 0},
        {Cut::Reset, 30, ECONNRESET},
        {Cut::Close, 1000, 0}, // beyond the end: everything, then the close
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("cut at " + std::to_string(c.at));
        FixtureServer server;
        Response response = Response::rawBytes(raw);
        response.cut = c.cut;
        response.cutAt = c.at;
        server.route("/raw", response);
        const auto [received, error] = Exchange(server.port(), "GET /raw HTTP/1.1\r\n\r\n");
        EXPECT_EQ(error, c.error);
        const std::size_t sent = std::min<std::size_t>(static_cast<std::size_t>(c.at), raw.size());
        if (c.cut == Cut::Reset) {
            EXPECT_EQ(raw.substr(0, received.size()), received) << "a reset may lose bytes, never add them";
            EXPECT_LE(received.size(), sent);
        } else {
            EXPECT_EQ(received, raw.substr(0, sent));
        }
    }
}

} // namespace
} // namespace vantrel::test
