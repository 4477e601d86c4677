#include "HttpClientFixture.h"
#include "support/OwnNames.h"

#include <gtest/gtest.h>

namespace vantrel {
namespace {

using namespace std::chrono_literals;
using namespace test;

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

// The proxy's credentials go last, after the fixed headers and the cookies, in every request to the proxy,
// and never in a request that goes direct.
TEST(HttpClientRequest, ProxyCredentialsGoLastAndOnlyToTheProxy) {
    const std::string authorization =
        "Proxy-Authorization: Basic dmFudHJlbDpwQHNzOnfDtnJk\r\n"; // vantrel:p@ss:wörd
    FixtureServer server;
    auto redirect = Response::redirect(302, "/b");
    redirect.headers.push_back({"Set-Cookie", "k=v; Path=/"});
    server.route("http://video.test:80/a", redirect);
    server.route("http://video.test:80/b", Response::text("proxied"));
    server.route("/b", Response::text("direct"));
    for (const bool throughProxy : {true, false}) {
        SCOPED_TRACE(throughProxy ? "through the proxy" : "direct");
        const auto before = server.requestCount();
        HttpClient client;
        client.HandleRedirects = true;
        client.ProxyUsername = "vantrel";
        client.ProxyPassword = "p@ss:w\xC3\xB6rd";
        if (throughProxy) {
            client.ProxyServer = "127.0.0.1";
            client.ProxyPort = server.port();
        }
        StringSink sink;
        const HttpResult result = client.Get(throughProxy ? "http://video.test/a" : server.url("/b"), sink);
        ASSERT_TRUE(result.ok) << result.error;
        const auto requests = server.requests();
        if (throughProxy) {
            ASSERT_EQ(requests.size(), before + 2);
            EXPECT_EQ(requests[before].raw, "GET http://video.test:80/a HTTP/1.1\r\n" + kDefaultHeaders +
                                                "Host: video.test\r\n" + kTailHeaders + authorization +
                                                "\r\n");
            EXPECT_EQ(requests[before + 1].raw, "GET http://video.test:80/b HTTP/1.1\r\n" + kDefaultHeaders +
                                                    "Host: video.test\r\n" + kTailHeaders +
                                                    "Cookie: k=v\r\n" + authorization + "\r\n");
        } else {
            ASSERT_EQ(requests.size(), before + 1);
            EXPECT_EQ(requests[before].raw, "GET /b HTTP/1.1\r\n" + kDefaultHeaders +
                                                "Host: 127.0.0.1:" + std::to_string(server.port()) + "\r\n" +
                                                kTailHeaders + "\r\n");
        }
    }
}

// An IPv6 proxy is named without brackets, and the connect goes to that address.
TEST(HttpClientRequest, ProxyAtAnIpv6AddressIsReached) {
    if (!FixtureServer::ipv6LoopbackAvailable())
        GTEST_SKIP() << "this machine has no IPv6 loopback";
    FixtureServer proxy(Loopback::V6);
    proxy.route("http://video.test:80/x", Response::text("proxied"));
    HttpClient client;
    client.ProxyServer = "::1";
    client.ProxyPort = proxy.port();
    StringSink sink;
    const HttpResult result = client.Get("http://video.test/x", sink);
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(sink.data, "proxied");
    ASSERT_EQ(proxy.requestCount(), 1u);
    EXPECT_EQ(proxy.requests()[0].target, "http://video.test:80/x");
}

TEST(HttpClientRequest, HostNamesAreLookedUp) {
    const test::OwnNames names("site.vantrel.test", "127.0.0.1");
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
        {false, "http://site.vantrel.test:" + std::to_string(server.port()) + "/x", "direct",
         "site.vantrel.test:" + std::to_string(server.port())},
        {true, "http://video.test/x", "proxied", "video.test"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        HttpClient client;
        if (c.throughProxy) {
            client.ProxyServer = "site.vantrel.test";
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
    client.AcceptEncoding.clear();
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
        // The https address is taken, but this server does not speak TLS: its handshake waits this long.
        client.ConnectTimeout = 1000;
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

} // namespace
} // namespace vantrel
