/*
 * Fetches bodies from a FixtureServer with HttpClient, then checks what reaches the sink and what
 * progress reports. Most cases set up a fresh server route, attach a Progress recorder to the
 * client and run Get. They compare the sink's bytes, the values given at each body's begin
 * (begins) and the running totals after each block (works). The cases cover every framing a body
 * may use, cut, reset or malformed answers, error statuses, a failing sink, bodies after interim
 * and redirect answers, and header blocks near the size limit.
 */
#include "HttpClientFixture.h"

#include <gtest/gtest.h>

namespace vantrel {
namespace {

using namespace std::chrono_literals;
using namespace test;

// `begins` holds the announced length, or 0 when the framing gives none (chunked, until close,
// HTTP/1.0). It is empty when the status allows no body, as with 204. In "interim 100 first" only
// the final answer's 2 is announced.
TEST(HttpClientBody, KindsTable) {
    struct Case {
        const char* name;
        Response response;
        std::string body;                 // expected in the sink
        std::vector<std::int64_t> begins; // expected OnWorkBegin values
    };
    // blockSize sets the size of the server's writes; in the case "chunks larger than a block" the
    // client must still report blocks within its limit.
    const auto generated = [](std::int64_t size, Framing framing, std::size_t blockSize) {
        Response response = Response::generated(size, framing);
        response.blockSize = blockSize;
        return response;
    };
    const std::vector<Case> cases = {
        {"content length", Response::text("hello"), "hello", {5}},
        {"content length in small writes",
         generated(100000, Framing::ContentLength, 1000),
         FixtureServer::patternBytes(100000),
         {100000}},
        {"chunked", generated(100000, Framing::Chunked, 7000), FixtureServer::patternBytes(100000), {0}},
        {"chunked, chunks larger than a block",
         generated(200000, Framing::Chunked, 100000),
         FixtureServer::patternBytes(200000),
         {0}},
        {"until close", generated(100000, Framing::Close, 5000), FixtureServer::patternBytes(100000), {0}},
        {"204", Response::text("", 204, "No Content"), "", {}},
        {"empty 200", Response::text(""), "", {0}},
        {"interim 100 first",
         Response::rawBytes("HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"),
         "ok",
         {2}},
        {"HTTP/1.0 until close", Response::rawBytes("HTTP/1.0 200 OK\r\n\r\nold style"), "old style", {0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FixtureServer server;
        server.route("/body", c.response);
        HttpClient client;
        Progress progress;
        progress.attach(client);
        StringSink sink;
        const HttpResult result = client.Get(server.url("/body"), sink);
        EXPECT_TRUE(result.ok) << result.error;
        EXPECT_EQ(sink.data, c.body);
        EXPECT_EQ(progress.begins, c.begins);
        EXPECT_TRUE(progress.blocksWithinLimit());
        // The last running total must equal the body size. When no work is reported, as for empty
        // bodies, 0 stands in for it.
        EXPECT_EQ(progress.works.empty() ? 0 : progress.works.back(),
                  static_cast<std::int64_t>(c.body.size()));
    }
}

// A 30000000-byte pattern sent in 100000-byte writes. PatternSink compares each byte with the
// pattern, and firstMismatch of -1 means none differed.
TEST(HttpClientBody, ThirtyMillionBytesArriveWholeInBlocks) {
    FixtureServer server;
    Response response = Response::generated(30000000);
    response.blockSize = 100000;
    server.route("/big", response);
    HttpClient client;
    Progress progress;
    progress.attach(client);
    PatternSink sink;
    const HttpResult result = client.Get(server.url("/big"), sink);
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(sink.size, 30000000);
    EXPECT_EQ(sink.firstMismatch, -1);
    EXPECT_EQ(progress.begins, std::vector<std::int64_t>{30000000});
    ASSERT_FALSE(progress.works.empty());
    EXPECT_EQ(progress.works.back(), 30000000);
    // Reported blocks add up to 30000000 bytes, so if none exceeds 32768 bytes there must be at
    // least 30000000 / 32768 = 915 of them.
    EXPECT_GE(progress.works.size(), 30000000u / 32768);
    EXPECT_TRUE(progress.blocksWithinLimit());
}

// 5000000000 does not fit in 32 bits; begins must hold it unchanged. The fetch still fails,
// because only "partial" arrives.
TEST(HttpClientBody, AnnouncedLengthBeyondFourGigabytesIsNotWrapped) {
    FixtureServer server;
    server.route("/huge", Response::rawBytes("HTTP/1.1 200 OK\r\nContent-Length: 5000000000\r\n\r\npartial"));
    HttpClient client;
    Progress progress;
    progress.attach(client);
    StringSink sink;
    const HttpResult result = client.Get(server.url("/huge"), sink);
    EXPECT_FALSE(result.ok); // the server closed long before the announced end
    EXPECT_EQ(progress.begins, std::vector<std::int64_t>{5000000000});
}

TEST(HttpClientBody, BrokenResponsesFail) {
    struct Case {
        const char* name;
        Response response;
    };
    // Makes the server end the connection at byte `at`, by a close or a reset. The cases use -1
    // for ending before the status line.
    const auto cut = [](Response response, Cut how, std::int64_t at) {
        response.cut = how;
        response.cutAt = at;
        return response;
    };
    const std::vector<Case> cases = {
        {"closed before the announced length", cut(Response::generated(100000), Cut::Close, 40000)},
        {"announced more than sent",
         [] {
             Response response = Response::generated(1000);
             // Announces 1001 bytes, sends 1000 and closes, so the body ends one byte short.
             response.contentLength = 1001;
             response.headers.emplace_back("Connection", "close");
             return response;
         }()},
        {"chunked without its last chunk",
         cut(Response::generated(100000, Framing::Chunked), Cut::Close, 100000)},
        {"chunked cut inside a chunk",
         Response::rawBytes("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                            "10\r\n0123456")},
        {"reset in the body", cut(Response::generated(100000), Cut::Reset, 30000)},
        {"closed before the status line", cut(Response::generated(10), Cut::Close, -1)},
        {"reset before the status line", cut(Response::generated(10), Cut::Reset, -1)},
        {"closed inside the header", Response::rawBytes("HTTP/1.1 200 OK\r\nContent-Len")},
        {"not HTTP", Response::rawBytes("SSH-2.0-OpenSSH\r\n\r\n")},
        {"bad chunk size",
         Response::rawBytes("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\nab\r\n0\r\n\r\n")},
        {"two lengths",
         Response::rawBytes("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nContent-Length: 3\r\n\r\nabc")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FixtureServer server;
        server.route("/body", c.response);
        HttpClient client;
        // Bounds each case's wait for bytes that never come, so a broken answer fails rather than
        // hanging the test.
        client.ReadTimeout = 5000;
        StringSink sink;
        const HttpResult result = client.Get(server.url("/body"), sink);
        EXPECT_FALSE(result.ok);
        EXPECT_FALSE(result.error.empty());
    }
}

// The error is the status line exactly as received, keeping doubled spaces or an empty reason
// ("HTTP/1.1 403 "). Nothing reaches the sink, yet a body is still announced: 12 for "no such
// page", and 100 in the last case even though only 3 bytes follow. A 101 announces nothing.
TEST(HttpClientBody, ErrorStatusFailsWithItsStatusLineAndWritesNothing) {
    struct Case {
        Response response;
        std::string error;
        std::vector<std::int64_t> begins;
    };
    const std::vector<Case> cases = {
        {Response::text("no such page", 404, "Not Found"), "HTTP/1.1 404 Not Found", {12}},
        {Response::text("", 500, "Internal Server Error"), "HTTP/1.1 500 Internal Server Error", {0}},
        {Response::rawBytes("HTTP/1.0 503 Busy  right now\r\nContent-Length: 4\r\n\r\nbusy"),
         "HTTP/1.0 503 Busy  right now",
         {4}},
        {Response::rawBytes("HTTP/1.1 403 \r\n\r\ndenied"), "HTTP/1.1 403 ", {0}},
        {Response::rawBytes("HTTP/1.1 101 Switching Protocols\r\n\r\n"),
         "HTTP/1.1 101 Switching Protocols",
         {}},
        {Response::rawBytes("HTTP/1.1 404 Not Found\r\nContent-Length: 100\r\n\r\ncut"),
         "HTTP/1.1 404 Not Found",
         {100}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        FixtureServer server;
        server.route("/missing", c.response);
        // The same answer again, arriving a few bytes at a time.
        Response inPieces = c.response.raw ? c.response : Response::rawBytes(rawResponse(c.response));
        inPieces.blockSize = 3;
        inPieces.blockDelay = 2ms;
        server.route("/pieces", inPieces);
        HttpClient client;
        client.HandleRedirects = true;
        Progress progress;
        progress.attach(client);
        StringSink sink;
        // The client, sink and Progress are shared by both paths. begins is cleared each time, and
        // the sink must still be empty after the second fetch.
        for (const std::string path : {"/missing", "/pieces"}) {
            SCOPED_TRACE(path);
            progress.begins.clear();
            const HttpResult result = client.Get(server.url(path), sink);
            EXPECT_FALSE(result.ok);
            EXPECT_EQ(result.error, c.error);
            EXPECT_EQ(sink.data, "");
            EXPECT_EQ(progress.begins, c.begins);
        }
    }
}

TEST(HttpClientBody, SinkWriteFailureFailsTheFetch) {
    FixtureServer server;
    server.route("/body", Response::text("hello"));
    HttpClient client;
    StringSink sink;
    sink.fail = true;
    // A sink that refuses its write makes the whole fetch fail.
    EXPECT_FALSE(client.Get(server.url("/body"), sink).ok);
}

// Each body that may follow a head is announced, even at length 0, while only real bytes produce
// work. The redirect announces its empty body (0), then the final "final" (5), which gives the
// single work value 5. 204 and 304 have no body, so nothing is announced, even when the 304
// carries a Content-Length. The 304 fails like the other non-2xx statuses.
TEST(HttpClientBody, EveryBodyThatMayFollowAHeadIsAnnounced) {
    struct Case {
        const char* name;
        Response response;
        bool ok;
        std::vector<std::int64_t> begins;
    };
    const std::vector<Case> cases = {
        {"200 of length 0", Response::text(""), true, {0}},
        {"404 of length 0", Response::text("", 404, "Not Found"), false, {0}},
        {"redirect of length 0, then a body", Response::redirect(302, "/final"), true, {0, 5}},
        {"interim 100, then length 0",
         Response::rawBytes("HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n"),
         true,
         {0}},
        {"204", Response::text("", 204, "No Content"), true, {}},
        {"304", Response::text("", 304, "Not Modified"), false, {}},
        {"304 with a length",
         Response::rawBytes("HTTP/1.1 304 Not Modified\r\nContent-Length: 9\r\n\r\n"),
         false,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FixtureServer server;
        server.route("/body", c.response);
        server.route("/final", Response::text("final"));
        HttpClient client;
        client.HandleRedirects = true;
        Progress progress;
        progress.attach(client);
        StringSink sink;
        const HttpResult result = client.Get(server.url("/body"), sink);
        EXPECT_EQ(result.ok, c.ok) << result.error;
        EXPECT_EQ(progress.begins, c.begins);
        // Only the redirect case, with two begins, has a block of work: the 5 bytes of "final".
        EXPECT_EQ(progress.works,
                  (c.begins.size() > 1 ? std::vector<std::int64_t>{5} : std::vector<std::int64_t>{}));
    }
}

TEST(HttpClientBody, LongHeaderBlocksAreReadUpToTheLimit) {
    // Real pages send long cookies and policies; the whole head must still fit in 64 KiB.
    const auto page = [](std::size_t cookies, std::size_t policy) {
        Response response = Response::text("page");
        for (std::size_t i = 0; i < cookies; ++i)
            response.headers.emplace_back("Set-Cookie", "c" + std::to_string(i) + "=" +
                                                            std::string(1000, 'v') + "; Path=/");
        response.headers.emplace_back("Content-Security-Policy",
                                      "default-src 'self' " + std::string(policy, 'p'));
        return response;
    };
    struct Case {
        const char* name;
        Response response;
        bool ok;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"a 20 KiB header block", page(10, 10 * 1024), true, ""},
        {"a 60 KiB header block", page(20, 40 * 1024), true, ""},
        {"a 70 000-byte header", page(0, 70000), false, "Response header too large"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FixtureServer server;
        server.route("/page", c.response);
        server.route("/next", Response::text("next"));
        HttpClient client;
        StringSink sink;
        const HttpResult result = client.Get(server.url("/page"), sink);
        EXPECT_EQ(result.ok, c.ok) << result.error;
        EXPECT_EQ(result.error, c.error);
        EXPECT_EQ(sink.data, c.ok ? "page" : "");
        if (!c.ok)
            continue;
        // Every header was taken: the last cookie goes back with the next request.
        ASSERT_TRUE(client.Get(server.url("/next"), sink).ok);
        // The policy header was appended after the cookies, so size()-2 is the last Set-Cookie.
        // Its name=value part, before ';', must come back in the next request's Cookie header,
        // showing the client read every header.
        const std::string last = c.response.headers[c.response.headers.size() - 2].second;
        EXPECT_NE(server.requests().back().header("Cookie").find(last.substr(0, last.find(';'))),
                  std::string::npos);
    }
}

} // namespace
} // namespace vantrel
