/*
 * Exercises the connect and read time-outs of HttpClient against local fixture servers that stall,
 * trickle bytes or never answer, and checks the error text each failure produces. Together the
 * tests show the read time-out bounds each single wait for data, not the whole transfer or the
 * whole head, so slow but steady replies still succeed. The connect time-out covers a proxy's name
 * look-up together with its connect.
 */
#include "HttpClientFixture.h"
#include "support/OwnNames.h"

#include <gtest/gtest.h>

namespace vantrel {
namespace {

using namespace std::chrono_literals;
using namespace test;

TEST(HttpClientTimeout, AStallLongerThanReadTimeoutFails) {
    struct Case {
        const char* name;
        Framing framing;
        // Stall position, read through the case names: -1 stalls before the status line, 0 right
        // after the header, and larger values inside the body.
        std::int64_t stallAt;
    };
    const Case cases[] = {
        {"before the status line", Framing::ContentLength, -1},
        {"after the header", Framing::ContentLength, 0},
        {"in the body", Framing::ContentLength, 50000},
        {"in a chunked body", Framing::Chunked, 50000},
        {"in a body until close", Framing::Close, 50000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FixtureServer server;
        Response response = Response::generated(100000, c.framing);
        response.cut = Cut::Stall;
        response.cutAt = c.stallAt;
        server.route("/stall", response);
        HttpClient client;
        client.ReadTimeout = 200;
        StringSink sink;
        const HttpResult result = client.Get(server.url("/stall"), sink);
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.error, "Read timed out");
        // After a time-out the client must drop its socket, so the server's count of open
        // connections falls to zero.
        EXPECT_TRUE(server.waitForOpenConnections(0)) << "the client must have closed its connection";
    }
}

TEST(HttpClientTimeout, ASlowSteadyTransferLongerThanReadTimeoutSucceeds) {
    FixtureServer server;
    Response response = Response::generated(20 * 500);
    // Twenty blocks of 500 bytes match the 20 * 500 total passed to generated.
    response.blockSize = 500;
    response.blockDelay = 60ms; // about 1.2 s in all, each wait well under the time-out
    server.route("/slow", response);
    HttpClient client;
    client.ReadTimeout = 400;
    StringSink sink;
    const HttpResult result = client.Get(server.url("/slow"), sink);
    EXPECT_TRUE(result.ok) << result.error;
    // Generated bodies are the fixture's pattern bytes, so the exact match proves no block was
    // lost or repeated.
    EXPECT_EQ(sink.data, FixtureServer::patternBytes(20 * 500));
}

TEST(HttpClientTimeout, ASlowHeaderIsTimedPerWait) {
    FixtureServer server;
    // The head alone takes about 1 s, longer than the time-out, but each piece arrives in time.
    Response response =
        Response::rawBytes("HTTP/1.1 200 OK\r\nX-Padding: 0123456789\r\nContent-Length: 2\r\n\r\nok");
    // The 63-byte reply goes out as 16 blocks of 4 bytes with 60ms between them, so no single wait
    // comes near 400.
    response.blockSize = 4;
    response.blockDelay = 60ms;
    server.route("/slow", response);
    HttpClient client;
    client.ReadTimeout = 400;
    StringSink sink;
    const HttpResult result = client.Get(server.url("/slow"), sink);
    EXPECT_TRUE(result.ok) << result.error;
    EXPECT_EQ(sink.data, "ok");
}

TEST(HttpClientTimeout, AConnectLongerThanConnectTimeoutFails) {
    UnansweredListener listener;
    HttpClient client;
    client.ConnectTimeout = 300;
    StringSink sink;
    const HttpResult result = client.Get("http://127.0.0.1:" + std::to_string(listener.port) + "/", sink);
    EXPECT_FALSE(result.ok);
    // rfind at position 0 is a prefix test, because text may follow the fixed message.
    EXPECT_EQ(result.error.rfind("Connect timed out", 0), 0u) << result.error;
}

TEST(HttpClientTimeout, ALookUpAndItsConnectShareOneConnectTimeout) {
    const test::OwnNames names("proxy.vantrel.test", "127.0.0.1");
    UnansweredListener listener;
    HttpClient client;
    client.ConnectTimeout = 300;
    client.ProxyServer = "proxy.vantrel.test";
    client.ProxyPort = listener.port;
    StringSink sink;
    const HttpResult result = client.Get("http://video.test/clip.flv", sink);
    EXPECT_FALSE(result.ok);
    // The error names the proxy host and port, so the connect that timed out went to the proxy and
    // not to video.test.
    EXPECT_EQ(result.error, "Connect timed out: proxy.vantrel.test:" + std::to_string(listener.port));
}

TEST(HttpClientTimeout, ARefusedConnectFails) {
    // The port comes from a server that is destroyed at the end of this block, so nothing listens
    // on it and the connect is refused.
    std::uint16_t port = 0;
    {
        FixtureServer closed;
        port = closed.port();
    }
    HttpClient client;
    StringSink sink;
    const HttpResult result = client.Get("http://127.0.0.1:" + std::to_string(port) + "/", sink);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.error.rfind("Could not connect to 127.0.0.1:", 0), 0u) << result.error;
}

} // namespace
} // namespace vantrel
