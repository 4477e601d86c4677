#include "HttpClientFixture.h"
#include "support/BlockingResolver.h"
#include "support/LogCapture.h"

#include <algorithm>
#include <functional>
#include <future>
#include <gtest/gtest.h>
#include <memory>

namespace vantrel {
namespace {

using namespace std::chrono_literals;
using namespace test;

TEST(HttpClientStop, DisconnectFromAnotherThreadEndsABlockedGet) {
    struct Case {
        const char* name;
        Response response;
    };
    const auto stalled = [](std::int64_t at, Framing framing = Framing::ContentLength) {
        Response response = Response::generated(1000000, framing);
        response.cut = Cut::Stall;
        response.cutAt = at;
        return response;
    };
    Response throttled = Response::generated(1000000);
    throttled.blockSize = 1000;
    throttled.blockDelay = 20ms;
    const Case cases[] = {
        {"waiting for the status line", stalled(-1)},
        {"waiting in the body", stalled(100000)},
        // The stop must not pass for the end of a body that lasts until the connection closes.
        {"waiting in a body until close", stalled(100000, Framing::Close)},
        {"waiting in a chunked body", stalled(100000, Framing::Chunked)},
        {"while data flows", throttled},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FixtureServer server;
        server.route("/video", c.response);
        HttpClient client; // default 60 s time-out: only Disconnect can end the Get soon
        StringSink sink;
        auto fetch = std::async(std::launch::async, [&] { return client.Get(server.url("/video"), sink); });
        ASSERT_TRUE(server.waitForRequests(1));
        EXPECT_TRUE(server.waitForOpenConnections(1));
        client.Disconnect();
        ASSERT_EQ(fetch.wait_for(10s), std::future_status::ready);
        const HttpResult result = fetch.get();
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.error, "Disconnected");
        EXPECT_TRUE(server.waitForOpenConnections(0)) << "the client must have closed its connection";
    }
}

TEST(HttpClientStop, DisconnectDuringTheConnectEndsTheGet) {
    UnansweredListener listener;
    // The name's look-up answers the listener's address, and says so: the connect comes next.
    const auto lookedUp = std::make_shared<std::promise<void>>();
    Connection::setNameResolver([lookedUp](const std::string&) {
        lookedUp->set_value();
        return std::vector<std::string>{"127.0.0.1"};
    });
    HttpClient client;
    StringSink sink;
    auto fetch = std::async(std::launch::async, [&] {
        return client.Get("http://listener.vantrel.test:" + std::to_string(listener.port) + "/", sink);
    });
    const bool connecting = lookedUp->get_future().wait_for(10s) == std::future_status::ready;
    Connection::setNameResolver({});
    ASSERT_TRUE(connecting);
    client.Disconnect();
    ASSERT_EQ(fetch.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(fetch.get().error, "Disconnected");
}

TEST(HttpClientStop, NothingWaitsForAHangingLookUp) {
    BlockingResolver resolver;
    {
        // Disconnect ends the Get, and the client's end does not wait for the look-up either.
        auto client = std::make_unique<HttpClient>();
        StringSink sink;
        auto fetch =
            std::async(std::launch::async, [&] { return client->Get("http://hang.vantrel.test/", sink); });
        ASSERT_TRUE(resolver.waitForLookUps(1));
        client->Disconnect();
        ASSERT_EQ(fetch.wait_for(10s), std::future_status::ready);
        EXPECT_EQ(fetch.get().error, "Disconnected");
        client.reset();
    }
    // A look-up given up on by a time-out: the connect's, then the whole fetch's.
    struct Case {
        const char* name;
        int connectTimeout;
        int fetchTimeout;
        std::string error;
    };
    const Case cases[] = {
        {"the connect's time-out", 200, 0, "Connect timed out: hang.vantrel.test:80"},
        {"the fetch's time-out", 5000, 200, "Fetch timed out: it took longer than its whole time limit"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HttpClient client;
        client.ConnectTimeout = c.connectTimeout;
        client.FetchTimeout = c.fetchTimeout;
        StringSink sink;
        EXPECT_EQ(client.Get("http://hang.vantrel.test/", sink).error, c.error);
    }
    EXPECT_EQ(resolver.returned(), 0) << "all of it must have ended while the look-ups still hung";
    EXPECT_FALSE(resolver.gaveUp());
}

TEST(HttpClientStop, DisconnectBeforeGetFailsThatGetOnly) {
    FixtureServer server;
    server.route("/video", Response::text("video"));
    HttpClient client;
    EXPECT_TRUE(server.waitForOpenConnections(0));
    client.Disconnect();
    client.Disconnect();
    StringSink sink;
    const HttpResult stopped = client.Get(server.url("/video"), sink);
    EXPECT_FALSE(stopped.ok);
    EXPECT_EQ(stopped.error, "Disconnected");
    EXPECT_EQ(server.requestCount(), 0u);
    const HttpResult next = client.Get(server.url("/video"), sink);
    EXPECT_TRUE(next.ok) << next.error;
    EXPECT_EQ(sink.data, "video");
}

TEST(HttpClientStop, DisconnectDuringAGetDoesNotFailTheNextOne) {
    FixtureServer server;
    Response stalled = Response::generated(1000);
    stalled.cut = Cut::Stall;
    server.route("/stall", stalled);
    server.route("/video", Response::text("video"));
    HttpClient client;
    StringSink sink;
    auto fetch = std::async(std::launch::async, [&] { return client.Get(server.url("/stall"), sink); });
    ASSERT_TRUE(server.waitForRequests(1));
    client.Disconnect();
    ASSERT_EQ(fetch.wait_for(10s), std::future_status::ready);
    EXPECT_FALSE(fetch.get().ok);
    StringSink next;
    const HttpResult result = client.Get(server.url("/video"), next);
    EXPECT_TRUE(result.ok) << result.error;
    EXPECT_EQ(next.data, "video");
}

TEST(HttpClientStop, ConnectedOnlyWhileAConnectionIsHeld) {
    FixtureServer server;
    HttpClient client;
    std::vector<bool> seen;
    client.OnWork = [&](std::int64_t) { seen.push_back(server.waitForOpenConnections(1, 0ms)); };
    server.route("/video", Response::generated(100000));
    StringSink sink;
    EXPECT_TRUE(server.waitForOpenConnections(0));
    ASSERT_TRUE(client.Get(server.url("/video"), sink).ok);
    EXPECT_TRUE(server.waitForOpenConnections(0)) << "the client must have closed its connection";
    ASSERT_FALSE(seen.empty());
    EXPECT_TRUE(std::all_of(seen.begin(), seen.end(), [](bool connected) { return connected; }));
}

TEST(HttpClientStop, ExceptionFromAHandlerBecomesAFailureAndIsLogged) {
    struct Case {
        const char* name;
        std::function<void()> thrower;
        const char* reason;
    };
    const Case cases[] = {
        {"a standard exception", [] { throw std::runtime_error("handler failed"); }, "handler failed"},
        {"anything else", [] { throw 7; }, "an exception of no known type"},
    };
    FixtureServer server;
    server.route("/video", Response::generated(1000));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HttpClient client;
        client.OnWork = [&](std::int64_t) { c.thrower(); };
        StringSink sink;
        HttpResult result;
        const auto logged = LoggedBy([&] { result = client.Get(server.url("/video"), sink); });
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.kind, Failure::Local);
        EXPECT_EQ(result.error, c.reason);
        // Logged as every boundary logs: once, a warning, with the reason.
        EXPECT_EQ(logged.lines.join(u'\n').toStdString(),
                  std::string("vantrel.http A fetch's handler failed: ") + c.reason);
        EXPECT_EQ(logged.types, (std::vector<QtMsgType>{QtWarningMsg}));
        EXPECT_TRUE(server.waitForOpenConnections(0)) << "the client must have closed its connection";
    }
}

} // namespace
} // namespace vantrel
