#include "HttpClientFixture.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace vantrel {
namespace {

using namespace std::chrono_literals;
using namespace test;

TEST(HttpClientRedirect, RulesTable) {
    struct Case {
        const char* name;
        Response first; // the answer to /dir/start
        bool handleRedirects;
        bool ok;
        std::vector<std::string> targets; // requests the fixture receives, in order
        std::string error;                // expected failure text, when known
    };
    const auto withLocation = [](Response response, std::string location) {
        response.headers.emplace_back("Location", std::move(location));
        return response;
    };
    const std::vector<Case> cases = {
        {"301", Response::redirect(301, "/final"), true, true, {"/dir/start", "/final"}, ""},
        {"302", Response::redirect(302, "/final"), true, true, {"/dir/start", "/final"}, ""},
        {"303", Response::redirect(303, "/final"), true, true, {"/dir/start", "/final"}, ""},
        {"307", Response::redirect(307, "/final"), true, true, {"/dir/start", "/final"}, ""},
        {"308", Response::redirect(308, "/final"), true, true, {"/dir/start", "/final"}, ""},
        {"300", Response::redirect(300, "/final"), true, true, {"/dir/start", "/final"}, ""},
        {"304 without Location is final",
         Response::text("", 304, "Not Modified"),
         true,
         false,
         {"/dir/start"},
         "HTTP/1.1 304 Not Modified"},
        {"Location on a 200",
         withLocation(Response::text("ignored"), "/final"),
         true,
         true,
         {"/dir/start", "/final"},
         ""},
        {"Location on a 404",
         withLocation(Response::text("gone", 404, "Not Found"), "/final"),
         true,
         true,
         {"/dir/start", "/final"},
         ""},
        {"Location on a 304",
         withLocation(Response::text("", 304, "Not Modified"), "/final"),
         true,
         true,
         {"/dir/start", "/final"},
         ""},
        {"3xx without Location",
         Response::text("", 302, "Found"),
         true,
         false,
         {"/dir/start"},
         "HTTP/1.1 302 Found"},
        {"absolute",
         Response::redirect(302, "http://127.0.0.1:{port}/final"),
         true,
         true,
         {"/dir/start", "/final"},
         ""},
        {"relative", Response::redirect(302, "final"), true, true, {"/dir/start", "/dir/final"}, ""},
        {"dot segments",
         Response::redirect(302, "./sub/../../final?q=1"),
         true,
         true,
         {"/dir/start", "/final?q=1"},
         ""},
        {"query only",
         Response::redirect(302, "?page=2"),
         true,
         true,
         {"/dir/start", "/dir/start?page=2"},
         ""},
        {"to https",
         Response::redirect(302, "https://127.0.0.1:{port}/final"),
         true,
         false,
         {"/dir/start"},
         ""},
        {"to ftp", Response::redirect(302, "ftp://127.0.0.1:{port}/final"), true, false, {"/dir/start"}, ""},
        {"Location with a space", Response::redirect(302, "/fi nal"), true, false, {"/dir/start"}, ""},
        {"not handled",
         Response::redirect(302, "/final"),
         false,
         false,
         {"/dir/start"},
         "HTTP/1.1 302 Redirect"},
        {"Location on 200, not handled",
         withLocation(Response::text("start body"), "/final"),
         false,
         true,
         {"/dir/start"},
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FixtureServer server;
        Response first = c.first;
        for (auto& [name, value] : first.headers)
            if (const auto at = value.find("{port}"); at != std::string::npos)
                value.replace(at, 6, std::to_string(server.port()));
        server.route("/dir/start", first);
        server.route("/final", Response::text("final body"));
        server.route("/dir/final", Response::text("final body"));
        server.route("/dir/start?page=2", Response::text("final body"));
        HttpClient client;
        client.HandleRedirects = c.handleRedirects;
        // The fixture speaks no TLS: the handshake of "to https" waits for its answer until this bound.
        client.ConnectTimeout = 1000;
        StringSink sink;
        const HttpResult result = client.Get(server.url("/dir/start"), sink);
        EXPECT_EQ(result.ok, c.ok) << result.error;
        EXPECT_EQ(targets(server), c.targets);
        if (!c.error.empty()) {
            EXPECT_EQ(result.error, c.error);
        }
        if (!result.ok)
            EXPECT_EQ(sink.data, "");
        else if (c.targets.size() > 1)
            EXPECT_EQ(sink.data, "final body");
        else
            EXPECT_EQ(sink.data, "start body");
    }
}

TEST(HttpClientRedirect, NetworkPathLocationKeepsTheScheme) {
    FixtureServer server;
    server.route("/start",
                 Response::redirect(302, "//127.0.0.1:" + std::to_string(server.port()) + "/final"));
    server.route("/final", Response::text("final body"));
    HttpClient client;
    client.HandleRedirects = true;
    StringSink sink;
    const HttpResult result = client.Get(server.url("/start"), sink);
    EXPECT_TRUE(result.ok) << result.error;
    EXPECT_EQ(sink.data, "final body");
}

TEST(HttpClientRedirect, AtMostRedirectMaximumRequests) {
    struct Case {
        int redirects;
        bool ok;
    };
    for (const Case c : {Case{14, true}, Case{15, false}}) {
        SCOPED_TRACE(c.redirects);
        FixtureServer server;
        for (int i = 0; i < c.redirects; ++i)
            server.route("/r" + std::to_string(i), Response::redirect(302, "/r" + std::to_string(i + 1)));
        server.route("/r" + std::to_string(c.redirects), Response::text("final body"));
        HttpClient client;
        client.HandleRedirects = true;
        StringSink sink;
        const HttpResult result = client.Get(server.url("/r0"), sink);
        EXPECT_EQ(result.ok, c.ok) << result.error;
        EXPECT_EQ(server.requestCount(), 15u);
        EXPECT_EQ(sink.data, c.ok ? "final body" : "");
    }
}

TEST(HttpClientRedirect, RedirectBodiesAreReadWithEventsButDiscarded) {
    FixtureServer server;
    Response moved = Response::redirect(302, "/chunked");
    moved.body = "moved here";
    Response chunked = Response::redirect(301, "/final");
    chunked.bodySize = 70000;
    chunked.framing = Framing::Chunked;
    server.route("/start", moved);
    server.route("/chunked", chunked);
    server.route("/final", Response::generated(5000));
    HttpClient client;
    client.HandleRedirects = true;
    Progress progress;
    progress.attach(client);
    StringSink sink;
    const HttpResult result = client.Get(server.url("/start"), sink);
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(sink.data, FixtureServer::patternBytes(5000));
    EXPECT_EQ(progress.begins, (std::vector<std::int64_t>{10, 0, 5000}));
    ASSERT_FALSE(progress.works.empty());
    EXPECT_EQ(progress.works.front(), 10);
    EXPECT_NE(std::find(progress.works.begin(), progress.works.end(), 70000), progress.works.end());
    EXPECT_EQ(progress.works.back(), 5000);
}

TEST(HttpClientRedirect, FollowsToAnotherHostThroughTheProxy) {
    FixtureServer proxy;
    proxy.route("http://first.test:80/a", Response::redirect(302, "http://second.test:8080/b"));
    proxy.route("http://second.test:8080/b", Response::text("second"));
    HttpClient client;
    client.HandleRedirects = true;
    client.ProxyServer = "127.0.0.1";
    client.ProxyPort = proxy.port();
    StringSink sink;
    const HttpResult result = client.Get("http://first.test/a", sink);
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(sink.data, "second");
    ASSERT_EQ(proxy.requestCount(), 2u);
    EXPECT_EQ(proxy.requests()[1].header("Host"), "second.test:8080");
}

} // namespace
} // namespace vantrel
