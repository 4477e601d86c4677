#include "http/HttpClient.h"

#include "support/FixtureServer.h"

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <future>
#include <gtest/gtest.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace vantrel {
namespace {

using namespace std::chrono_literals;
using test::Cut;
using test::FixtureServer;
using test::Framing;
using test::Response;

const std::string kDefaultHeaders = "Content-Type: text/html\r\n";
const std::string kTailHeaders =
    "Accept: text/html, */*\r\nUser-Agent: Mozilla/4.0 (compatible; MSIE 5.5; Windows NT 5.0)\r\n";

struct StringSink : ByteSink {
    std::string data;
    bool fail = false;
    bool write(const char* bytes, std::size_t size) override {
        if (fail)
            return false;
        data.append(bytes, size);
        return true;
    }
};

// Compares against the fixture's generated pattern as bytes arrive, so 30 MB need not be held twice.
struct PatternSink : ByteSink {
    std::int64_t size = 0;
    std::int64_t firstMismatch = -1;
    bool write(const char* bytes, std::size_t count) override {
        for (std::size_t i = 0; i < count; ++i, ++size)
            if (firstMismatch < 0 && bytes[i] != FixtureServer::patternByte(size))
                firstMismatch = size;
        return true;
    }
};

// The progress events of one fetch.
struct Progress {
    std::vector<std::int64_t> begins;
    std::vector<std::int64_t> works;

    void attach(HttpClient& client) {
        client.OnWorkBegin = [this](std::int64_t max) { begins.push_back(max); };
        client.OnWork = [this](std::int64_t count) { works.push_back(count); };
    }
    // Every step between two OnWork counts is one block: more than 0 and at most 32768 bytes.
    bool blocksWithinLimit() const {
        std::int64_t previous = 0;
        for (std::int64_t count : works) {
            if (count - previous < 1 || count - previous > 32768)
                return false;
            previous = count;
        }
        return true;
    }
};

// The bytes the fixture sends for a simple Content-Length response.
std::string rawResponse(const Response& response) {
    std::string raw = "HTTP/1.1 " + std::to_string(response.status) + " " + response.reason + "\r\n";
    raw += "Content-Length: " + std::to_string(response.body.size()) + "\r\n\r\n" + response.body;
    return raw;
}

std::vector<std::string> targets(const FixtureServer& server) {
    std::vector<std::string> result;
    for (const auto& request : server.requests())
        result.push_back(request.target);
    return result;
}

// ---- Request bytes

TEST(HttpClientRequest, DirectRequestIsExactlyTheseBytes) {
    FixtureServer server;
    const std::string path = "/v/a\"b<c>|{\xC3\xA9}%41?x=1&y=%20";
    server.route(path, Response::text("ok"));
    HttpClient client;
    StringSink sink;
    const HttpResult result = client.Get(server.url(path + "#fragment"), sink);
    ASSERT_TRUE(result.ok) << result.error;
    ASSERT_EQ(server.requestCount(), 1u);
    EXPECT_EQ(server.requests()[0].raw, "GET " + path + " HTTP/1.1\r\n" + kDefaultHeaders +
                                            "Host: 127.0.0.1:" + std::to_string(server.port()) + "\r\n" +
                                            kTailHeaders + "\r\n");
}

TEST(HttpClientRequest, ThroughProxyTheTargetIsAbsoluteWithThePort) {
    struct Case {
        const char* name;
        std::string address;
        std::string target;
        std::string host;
    };
    const Case cases[] = {
        {"default port", "http://video.test/clip.flv?a=b", "http://video.test:80/clip.flv?a=b", "video.test"},
        {"own port", "http://video.test:8080/clip.flv", "http://video.test:8080/clip.flv", "video.test:8080"},
        {"no path", "http://Video.Test", "http://Video.Test:80/", "Video.Test"},
        {"query only", "http://video.test:81?q", "http://video.test:81/?q", "video.test:81"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FixtureServer proxy;
        proxy.route(c.target, Response::text("ok"));
        HttpClient client;
        client.ProxyServer = "127.0.0.1";
        client.ProxyPort = proxy.port();
        StringSink sink;
        const HttpResult result = client.Get(c.address, sink);
        EXPECT_TRUE(result.ok) << result.error;
        ASSERT_EQ(proxy.requestCount(), 1u);
        EXPECT_EQ(proxy.requests()[0].raw, "GET " + c.target + " HTTP/1.1\r\n" + kDefaultHeaders +
                                               "Host: " + c.host + "\r\n" + kTailHeaders + "\r\n");
    }
}

// Only run where the name means 127.0.0.1 alone, so the test talks to nothing else.
bool localhostIsOnly127001() {
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo("localhost", nullptr, &hints, &found) != 0)
        return false;
    bool only = found != nullptr;
    for (addrinfo* entry = found; entry; entry = entry->ai_next)
        only = only && entry->ai_family == AF_INET &&
               reinterpret_cast<sockaddr_in*>(entry->ai_addr)->sin_addr.s_addr == htonl(INADDR_LOOPBACK);
    ::freeaddrinfo(found);
    return only;
}

TEST(HttpClientRequest, HostNamesAreLookedUp) {
    if (!localhostIsOnly127001())
        GTEST_SKIP() << "localhost does not resolve to 127.0.0.1 alone here";
    FixtureServer server;
    server.route("/x", Response::text("direct"));
    server.route("http://video.test:80/x", Response::text("proxied"));
    struct Case {
        bool throughProxy;
        std::string address;
        std::string body;
        std::string host;
    };
    const Case cases[] = {
        {false, "http://localhost:" + std::to_string(server.port()) + "/x", "direct",
         "localhost:" + std::to_string(server.port())},
        {true, "http://video.test/x", "proxied", "video.test"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        HttpClient client;
        if (c.throughProxy) {
            client.ProxyServer = "localhost";
            client.ProxyPort = server.port();
        }
        StringSink sink;
        const HttpResult result = client.Get(c.address, sink);
        EXPECT_TRUE(result.ok) << result.error;
        EXPECT_EQ(sink.data, c.body);
        EXPECT_EQ(server.requests().back().header("Host"), c.host);
    }
}

TEST(HttpClientRequest, EmptySettingsLeaveTheirHeaderOut) {
    FixtureServer server;
    server.route("/", Response::text("ok"));
    HttpClient client;
    client.ContentType.clear();
    client.Accept.clear();
    client.UserAgent = "Agent/1";
    StringSink sink;
    ASSERT_TRUE(client.Get(server.url("/"), sink).ok);
    EXPECT_EQ(server.requests()[0].raw, "GET / HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(server.port()) +
                                            "\r\nUser-Agent: Agent/1\r\n\r\n");
}

TEST(HttpClientRequest, RefusedAddressesSendNothing) {
    FixtureServer server;
    server.route("/x", Response::text("ok"));
    const std::string host = "127.0.0.1:" + std::to_string(server.port());
    const std::string cases[] = {
        "https://" + host + "/x",
        "ftp://" + host + "/x",
        "http:/" + host + "/x",
        host + "/x",
        "",
        "http://" + host + "/x\r\nX-Injected: 1",
        "http://" + host + "/x\nX-Injected: 1",
        "http://" + host + "/x y",
        "http://" + host + "/x\x7F",
        "http://" + host + "/x\t",
        std::string("http://") + host + "/x" + '\0' + "y",
        "http://user:secret@" + host + "/x",
        "http://127.0.0.1:0/x",
        "http://127.0.0.1:65536/x",
        "http://127.0.0.1:8o/x",
        "http:///x",
    };
    for (const std::string& address : cases) {
        SCOPED_TRACE(address);
        HttpClient client;
        StringSink sink;
        const HttpResult result = client.Get(address, sink);
        EXPECT_FALSE(result.ok);
        EXPECT_FALSE(result.error.empty());
    }
    EXPECT_EQ(server.requestCount(), 0u);
}

TEST(HttpClientRequest, SchemeIsCaseInsensitive) {
    FixtureServer server;
    server.route("/x", Response::text("ok"));
    HttpClient client;
    StringSink sink;
    const HttpResult result = client.Get("HTTP://127.0.0.1:" + std::to_string(server.port()) + "/x", sink);
    EXPECT_TRUE(result.ok) << result.error;
    EXPECT_EQ(sink.data, "ok");
}

// ---- Redirects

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

// ---- Bodies

TEST(HttpClientBody, KindsTable) {
    struct Case {
        const char* name;
        Response response;
        std::string body;                 // expected in the sink
        std::vector<std::int64_t> begins; // expected OnWorkBegin values
    };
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
        {"empty 200", Response::text(""), "", {}},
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
        EXPECT_EQ(progress.works.empty() ? 0 : progress.works.back(),
                  static_cast<std::int64_t>(c.body.size()));
    }
}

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
    EXPECT_GE(progress.works.size(), 30000000u / 32768);
    EXPECT_TRUE(progress.blocksWithinLimit());
}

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
        client.ReadTimeout = 5000;
        StringSink sink;
        const HttpResult result = client.Get(server.url("/body"), sink);
        EXPECT_FALSE(result.ok);
        EXPECT_FALSE(result.error.empty());
    }
}

TEST(HttpClientBody, ErrorStatusFailsWithItsStatusLineAndWritesNothing) {
    struct Case {
        Response response;
        std::string error;
        std::vector<std::int64_t> begins;
    };
    const std::vector<Case> cases = {
        {Response::text("no such page", 404, "Not Found"), "HTTP/1.1 404 Not Found", {12}},
        {Response::text("", 500, "Internal Server Error"), "HTTP/1.1 500 Internal Server Error", {}},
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
    EXPECT_FALSE(client.Get(server.url("/body"), sink).ok);
}

// ---- Cookies

// All three hosts are reached through the fixture acting as a proxy, so they differ only by name.
struct CookieTest : testing::Test {
    FixtureServer proxy;
    HttpClient client;

    void SetUp() override {
        Response login = Response::text("welcome");
        login.headers = {{"Set-Cookie", "sid=abc; Path=/"}, {"Set-Cookie", "pref=x; Path=/app"}};
        proxy.route("/login", login);
        proxy.route("/app/page", Response::text("page"));
        proxy.route("/other", Response::text("other"));
        Response redirect = Response::redirect(302, "/app/page");
        redirect.headers.emplace_back("Set-Cookie", "hop=1; Path=/");
        proxy.route("/hop", redirect);
        client.HandleRedirects = true;
        client.ProxyServer = "127.0.0.1";
        client.ProxyPort = proxy.port();
    }
    std::string cookieSentFor(const std::string& address) {
        StringSink sink;
        const std::size_t before = proxy.requestCount();
        const HttpResult result = client.Get(address, sink);
        EXPECT_TRUE(result.ok) << result.error;
        const auto requests = proxy.requests();
        return requests.size() > before ? requests.back().header("Cookie") : "<no request>";
    }
};

TEST_F(CookieTest, SentBackToMatchingHostAndPathOnly) {
    EXPECT_EQ(cookieSentFor("http://site.test/login"), "");
    EXPECT_EQ(cookieSentFor("http://site.test/app/page"), "pref=x; sid=abc");
    EXPECT_EQ(cookieSentFor("http://site.test/other"), "sid=abc");
    EXPECT_EQ(cookieSentFor("http://elsewhere.test/app/page"), "");
    // The Cookie header comes last.
    const std::string raw = proxy.requests()[1].raw;
    EXPECT_EQ(raw.substr(raw.find("User-Agent")),
              "User-Agent: Mozilla/4.0 (compatible; MSIE 5.5; Windows NT 5.0)\r\n"
              "Cookie: pref=x; sid=abc\r\n\r\n");
}

TEST_F(CookieTest, KeptForTheClientsLifeOnly) {
    cookieSentFor("http://site.test/login");
    EXPECT_EQ(cookieSentFor("http://site.test/other"), "sid=abc");
    HttpClient fresh;
    fresh.ProxyServer = "127.0.0.1";
    fresh.ProxyPort = proxy.port();
    StringSink sink;
    ASSERT_TRUE(fresh.Get("http://site.test/other", sink).ok);
    EXPECT_EQ(proxy.requests().back().header("Cookie"), "");
}

TEST_F(CookieTest, CookieOfARedirectIsSentOnTheFollowedRequest) {
    EXPECT_EQ(cookieSentFor("http://site.test/hop"), "hop=1");
}

TEST_F(CookieTest, NotAllowedMeansNeitherKeptNorSent) {
    client.AllowCookies = false;
    EXPECT_EQ(cookieSentFor("http://site.test/login"), "");
    EXPECT_EQ(cookieSentFor("http://site.test/app/page"), "");
    client.AllowCookies = true;
    EXPECT_EQ(cookieSentFor("http://site.test/app/page"), "");
}

// ---- Time-outs

TEST(HttpClientTimeout, AStallLongerThanReadTimeoutFails) {
    struct Case {
        const char* name;
        Framing framing;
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
        EXPECT_FALSE(client.Connected());
    }
}

TEST(HttpClientTimeout, ASlowSteadyTransferLongerThanReadTimeoutSucceeds) {
    FixtureServer server;
    Response response = Response::generated(20 * 500);
    response.blockSize = 500;
    response.blockDelay = 60ms; // about 1.2 s in all, each wait well under the time-out
    server.route("/slow", response);
    HttpClient client;
    client.ReadTimeout = 400;
    StringSink sink;
    const HttpResult result = client.Get(server.url("/slow"), sink);
    EXPECT_TRUE(result.ok) << result.error;
    EXPECT_EQ(sink.data, FixtureServer::patternBytes(20 * 500));
}

TEST(HttpClientTimeout, ASlowHeaderIsTimedPerWait) {
    FixtureServer server;
    // The head alone takes about 1 s, longer than the time-out, but each piece arrives in time.
    Response response =
        Response::rawBytes("HTTP/1.1 200 OK\r\nX-Padding: 0123456789\r\nContent-Length: 2\r\n\r\nok");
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

// A listening socket that never accepts, with its queue filled, so a further connect is left hanging.
struct UnansweredListener {
    int listener = -1;
    std::vector<int> fillers;
    std::uint16_t port = 0;

    UnansweredListener() {
        listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(listener, 0);
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
        port = ntohs(address.sin_port);
        for (int i = 0; i < 4; ++i) {
            const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
            ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
            fillers.push_back(fd);
        }
        std::this_thread::sleep_for(50ms);
    }
    ~UnansweredListener() {
        for (int fd : fillers)
            ::close(fd);
        ::close(listener);
    }
};

TEST(HttpClientTimeout, AConnectLongerThanReadTimeoutFails) {
    UnansweredListener listener;
    HttpClient client;
    client.ReadTimeout = 300;
    StringSink sink;
    const HttpResult result = client.Get("http://127.0.0.1:" + std::to_string(listener.port) + "/", sink);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.error.rfind("Connect timed out", 0), 0u) << result.error;
}

TEST(HttpClientTimeout, ARefusedConnectFails) {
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

// ---- Connected and Disconnect

TEST(HttpClientStop, DisconnectFromAnotherThreadEndsABlockedGet) {
    struct Case {
        const char* name;
        Response response;
    };
    const auto stalled = [](std::int64_t at) {
        Response response = Response::generated(1000000);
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
        EXPECT_TRUE(client.Connected());
        client.Disconnect();
        ASSERT_EQ(fetch.wait_for(10s), std::future_status::ready);
        const HttpResult result = fetch.get();
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.error, "Disconnected");
        EXPECT_FALSE(client.Connected());
    }
}

TEST(HttpClientStop, DisconnectDuringTheConnectEndsTheGet) {
    UnansweredListener listener;
    HttpClient client;
    StringSink sink;
    auto fetch = std::async(std::launch::async, [&] {
        return client.Get("http://127.0.0.1:" + std::to_string(listener.port) + "/", sink);
    });
    for (int i = 0; i < 1000 && !client.Connected(); ++i)
        std::this_thread::sleep_for(5ms);
    ASSERT_TRUE(client.Connected());
    client.Disconnect();
    ASSERT_EQ(fetch.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(fetch.get().error, "Disconnected");
}

TEST(HttpClientStop, DisconnectBeforeGetFailsThatGetOnly) {
    FixtureServer server;
    server.route("/video", Response::text("video"));
    HttpClient client;
    EXPECT_FALSE(client.Connected());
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
    client.OnWork = [&](std::int64_t) { seen.push_back(client.Connected()); };
    server.route("/video", Response::generated(100000));
    StringSink sink;
    EXPECT_FALSE(client.Connected());
    ASSERT_TRUE(client.Get(server.url("/video"), sink).ok);
    EXPECT_FALSE(client.Connected());
    ASSERT_FALSE(seen.empty());
    EXPECT_TRUE(std::all_of(seen.begin(), seen.end(), [](bool connected) { return connected; }));
}

TEST(HttpClientStop, ExceptionFromAProgressHandlerBecomesAFailure) {
    FixtureServer server;
    server.route("/video", Response::generated(1000));
    HttpClient client;
    client.OnWork = [](std::int64_t) { throw std::runtime_error("handler failed"); };
    StringSink sink;
    const HttpResult result = client.Get(server.url("/video"), sink);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.error, "handler failed");
    EXPECT_FALSE(client.Connected());
}

} // namespace
} // namespace vantrel
