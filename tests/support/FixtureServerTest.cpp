/*
 * Checks FixtureServer with plain POSIX sockets: framing, route matching and recording,
 * keep-alive, prompt shutdown, the pattern's lack of short periods, and cuts on raw bytes. Each
 * test builds a server, routes canned responses, sends raw requests through RawConnection and
 * compares the bytes read until the server closes.
 */
#include "support/FixtureServer.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <future>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vantrel::test {
namespace {

using namespace std::chrono_literals;

// A plain socket client, so the fixture is checked without the client under test.
struct RawConnection {
    int fd = -1;
    explicit RawConnection(std::uint16_t port) {
        fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        timeval timeout{5, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    }
    ~RawConnection() { ::close(fd); }
    void send(const std::string& bytes) {
        EXPECT_EQ(::send(fd, bytes.data(), bytes.size(), 0), ssize_t(bytes.size()));
    }
    // Everything until the server closes (or 5 s pass without data); `error` says how it ended (0: a close).
    std::string readAll() {
        std::string result;
        char buffer[65536];
        ssize_t n;
        while ((n = ::recv(fd, buffer, sizeof buffer, 0)) > 0)
            result.append(buffer, static_cast<std::size_t>(n));
        // recv returns 0 on an orderly close and -1 with errno otherwise, such as ECONNRESET after
        // a reset or a would-block code after the timeout.
        error = n < 0 ? errno : 0;
        return result;
    }
    // Set by readAll: 0 after an orderly close, otherwise the errno of the failing recv.
    int error = 0;
};

// Each case opens a fresh connection. The chunked answer ends through its own Connection: close
// header, the cut one through Cut::Close, and the 404 through the request's Connection: close. The
// "?x" query and the absolute-form target exercise the fallback route keys.
TEST(FixtureServer, AnswersWithTheFramingAsked) {
    FixtureServer server;
    Response chunked = Response::text("abcdefgh");
    chunked.framing = Framing::Chunked;
    chunked.blockSize = 5;
    chunked.headers = {{"Connection", "close"}};
    server.route("/chunked", chunked);
    Response cut = Response::generated(10);
    cut.cut = Cut::Close;
    cut.cutAt = 4;
    server.route("/cut", cut);

    struct Case {
        std::string request;
        std::string answer;
    };
    // blockSize 5 splits "abcdefgh" into chunks of 5 and 3. The cut answer announces 10 bytes but
    // sends only the first 4 pattern bytes.
    const Case cases[] = {
        {"GET /chunked?x HTTP/1.1\r\n\r\n", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: "
                                            "close\r\n\r\n5\r\nabcde\r\n3\r\nfgh\r\n0\r\n\r\n"},
        {"GET http://any.test:80/cut HTTP/1.1\r\n\r\n",
         "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n" + FixtureServer::patternBytes(4)},
        {"GET /nothing HTTP/1.1\r\nConnection: close\r\n\r\n",
         "HTTP/1.1 404 Not Found\r\nContent-Length: 9\r\n\r\nNot Found"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request);
        RawConnection connection(server.port());
        connection.send(c.request);
        EXPECT_EQ(connection.readAll().substr(0, c.answer.size()), c.answer);
    }
    // Requests are recorded in the order the cases ran, so index 1 is the absolute-form request
    // and index 2 the 404 one; header() matches the lowercase name too.
    ASSERT_TRUE(server.waitForRequests(3, 1s));
    EXPECT_EQ(server.requests()[1].raw, cases[1].request);
    EXPECT_EQ(server.requests()[1].target, "http://any.test:80/cut");
    EXPECT_EQ(server.requests()[2].header("connection"), "close");
}

// Two pipelined requests on one connection: the second is read only if the first, Content-Length
// framed, kept the connection open.
TEST(FixtureServer, KeepsAConnectionAliveBetweenFramedResponses) {
    FixtureServer server;
    server.route("/a", Response::text("1"));
    RawConnection connection(server.port());
    connection.send("GET /a HTTP/1.1\r\n\r\nGET /a HTTP/1.1\r\n\r\n");
    EXPECT_TRUE(server.waitForRequests(2, 5s));
}

// One connection stalls right after its head; the other trickles 10 bytes per second. Destroying
// the server on another thread must finish within 5 s, which needs stop() to close the stalled
// socket and cancel the pending timer.
TEST(FixtureServer, StopsPromptlyWithStalledConnections) {
    auto server = std::make_unique<FixtureServer>();
    Response stalled = Response::generated(100);
    stalled.cut = Cut::Stall;
    server->route("/stall", stalled);
    Response slow = Response::generated(100000);
    slow.blockSize = 10;
    slow.blockDelay = 1s;
    server->route("/slow", slow);
    RawConnection first(server->port());
    RawConnection second(server->port());
    first.send("GET /stall HTTP/1.1\r\n\r\n");
    second.send("GET /slow HTTP/1.1\r\n\r\n");
    ASSERT_TRUE(server->waitForRequests(2));
    auto stopped = std::async(std::launch::async, [&] { server.reset(); });
    EXPECT_EQ(stopped.wait_for(5s), std::future_status::ready);
}

TEST(FixtureServer, PatternHasNoShortPeriod) {
    // Shifts of 1, the 251 step, powers of two and the default block size must all change the
    // first 1000 bytes. The last check shows that an offset continues the same sequence.
    const std::string bytes = FixtureServer::patternBytes(1 << 20);
    for (std::size_t shift : {1u, 251u, 256u, 4096u, 16384u, 32768u, 65536u})
        EXPECT_NE(bytes.substr(0, 1000), bytes.substr(shift, 1000)) << shift;
    EXPECT_EQ(FixtureServer::patternBytes(10, 5), bytes.substr(5, 10));
}

// A cut on raw bytes lands inside the status line or the headers, which a cut on the body cannot reach.
TEST(FixtureServerRawCut, EndsTheConnectionAfterCutAtRawBytes) {
    // The response is 63 bytes long. A Close cut must deliver exactly the first min(at, 63) bytes
    // and end with an orderly close, while a Reset may lose bytes but never add any.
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
        RawConnection connection(server.port());
        connection.send("GET /raw HTTP/1.1\r\n\r\n");
        const std::string received = connection.readAll();
        const int error = connection.error;
        EXPECT_EQ(error, c.error);
        // This is how many bytes the server writes before the cut: 20 in the first case, 0 in the
        // second, and 63 for the cut at 1000.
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
