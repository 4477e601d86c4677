// What a hostile server cannot make the client do: read without end, wait without end, keep without end.
#include "HttpClientFixture.h"

#include <gtest/gtest.h>

namespace vantrel {
namespace {

using namespace std::chrono_literals;
using namespace test;

// The one reason expected whenever FetchTimeout runs out; the trickle and stall cases both compare
// against it, so it must match the client's text exactly.
const std::string kFetchTimedOut = "Fetch timed out: it took longer than its whole time limit";

TEST(HttpClientBounds, WhatAServerSendsIsBounded) {
    // Each write carries one byte and then waits 50 ms, so 1000 bytes would take about 50 s; each
    // single wait stays far inside the 5000 ms ReadTimeout, so only the fetch's whole time limit
    // can end it.
    const auto trickle = [](std::int64_t size) {
        Response response = Response::generated(size);
        response.blockSize = 1;
        response.blockDelay = 50ms;
        return response;
    };
    // The body is 2 bytes, which is why an accepted case expects 2 written; heads of -1 is the
    // case named interim heads without end.
    const auto interim = [](int heads) {
        Response response = Response::generated(2);
        response.interimHeads = heads;
        return response;
    };
    Response stall = Response::generated(1000);
    // The case expects 0 bytes written, so the stall comes before any body byte reaches the sink.
    stall.cut = Cut::Stall;
    stall.cutAt = -1;
    struct Case {
        const char* name;
        Response response;
        std::int64_t maxBodySize;
        int fetchTimeout;
        std::string error;    // empty: the fetch succeeds
        std::int64_t written; // bytes written; -1: as many as arrived before the bound (reads vary)
    };
    const Case cases[] = {
        {"a body of exactly the size bound", Response::generated(1000), 1000, 0, "", 1000},
        {"a body one byte over, announced", Response::generated(1001), 1000, 0,
         "Response body larger than 1000 bytes", 0},
        {"a body without end", Response::endless(), 100'000, 0, "Response body larger than 100000 bytes", -1},
        {"a chunked body over the bound", Response::generated(200'000, Framing::Chunked), 100'000, 0,
         "Response body larger than 100000 bytes", -1},
        {"a trickle past the fetch's bound, each wait in time", trickle(1000), 0, 500, kFetchTimedOut, -1},
        {"a stall past the fetch's bound, inside the read time-out", stall, 0, 300, kFetchTimedOut, 0},
        {"ten interim heads", interim(10), 0, 0, "", 2},
        {"eleven interim heads", interim(11), 0, 0, "Too many interim responses: more than 10", 0},
        {"interim heads without end", interim(-1), 0, 0, "Too many interim responses: more than 10", 0},
        {"an error body without end", Response::endless(404, "Not Found"), 0, 0, "HTTP/1.1 404 Not Found", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FixtureServer server;
        server.route("/body", c.response);
        HttpClient client;
        // Fixed at 5000 ms, well above both fetch bounds used here, so a timing case can only fail
        // through FetchTimeout.
        client.ReadTimeout = 5000;
        client.MaxBodySize = c.maxBodySize;
        client.FetchTimeout = c.fetchTimeout;
        PatternSink sink;
        const HttpResult result = client.Get(server.url("/body"), sink);
        EXPECT_EQ(result.ok, c.error.empty()) << result.error;
        EXPECT_EQ(result.error, c.error);
        // A written count of -1 skips the exact check, since how much arrives before a cut depends
        // on read sizes.
        if (c.written >= 0) {
            EXPECT_EQ(sink.size, c.written);
        }
        // Even a cut fetch must write only correct pattern bytes, in order.
        EXPECT_EQ(sink.firstMismatch, -1);
        // Skipped when the case sets 0, which in this table means no size bound.
        if (c.maxBodySize > 0) {
            EXPECT_LE(sink.size, c.maxBodySize);
        }
        // A bounded fetch ends after one request and is never sent again.
        EXPECT_EQ(server.requestCount(), 1u);
    }
}

TEST(HttpClientBounds, AnEndlessRedirectBodyIsCutAndTheRedirectFollowed) {
    FixtureServer server;
    Response moved = Response::endless(302, "Found");
    moved.headers.emplace_back("Location", "/final");
    // The interim heads' cookies are not kept: the followed request carries none.
    moved.interimHeads = 10;
    server.route("/start", moved);
    server.route("/final", Response::generated(5000));
    HttpClient client;
    client.HandleRedirects = true;
    Progress progress;
    progress.attach(client);
    StringSink sink;
    const HttpResult result = client.Get(server.url("/start"), sink);
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(sink.data, FixtureServer::patternBytes(5000));
    // The endless body announces no length and begins with 0; the final one announces its 5000
    // bytes.
    EXPECT_EQ(progress.begins, (std::vector<std::int64_t>{0, 5000}));
    // The redirect body's events run up to exactly 1 MiB, then the final body's begin again from 0.
    const auto end = std::find(progress.works.begin(), progress.works.end(), 1 << 20);
    ASSERT_NE(end, progress.works.end());
    // The range reaches end + 1 so the 1 MiB event itself is checked to come in order.
    EXPECT_TRUE(std::is_sorted(progress.works.begin(), end + 1));
    EXPECT_EQ(progress.works.back(), 5000);
    EXPECT_EQ(targets(server), (std::vector<std::string>{"/start", "/final"}));
    // An empty string stands for no Cookie header on the followed request.
    EXPECT_EQ(server.requests().back().header("Cookie"), "");
}

} // namespace
} // namespace vantrel
