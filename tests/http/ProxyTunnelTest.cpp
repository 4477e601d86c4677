#include "http/HttpClient.h"
#include "support/ExternalServers.h"
#include "support/FixtureServer.h"
#include "support/ProxyEnvironment.h"
#include "support/RefusingPort.h"
#include "support/TestPki.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <thread>

namespace vantrel {
namespace {

using test::ExternalServer;

struct CollectingSink : ByteSink {
    std::string data;
    HttpResult write(const char* bytes, std::size_t size) override {
        data.append(bytes, size);
        return HttpResult::done();
    }
};

// An https origin (nginx with the test's certificate `chain`) behind a real squid, which asks for a user
// and password, and a real tinyproxy; both open tunnels to the origin's port and to the refusing port.
class ProxyTunnel : public testing::Test {
protected:
    static constexpr std::int64_t kSize = 3'000'000;

    void SetUp() override {
        for (const auto kind :
             {ExternalServer::Kind::Nginx, ExternalServer::Kind::Squid, ExternalServer::Kind::Tinyproxy})
            if (ExternalServer::binary(kind).empty())
                GTEST_SKIP() << "nginx, squid or tinyproxy is not installed";
        test::ClearProxyEnvironment();
        std::string why;
        pki = test::TestPki::shared(why);
        ASSERT_TRUE(pki) << why;
        pki->trust();
        root = std::filesystem::temp_directory_path() / ("vantrel-tunnel-" + std::to_string(::getpid()));
        std::filesystem::create_directories(root);
        std::ofstream(root / "video.flv", std::ios::binary) << test::FixtureServer::patternBytes(kSize);
        std::filesystem::permissions(root, std::filesystem::perms::all);
    }
    void TearDown() override {
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }

    std::unique_ptr<ExternalServer> Origin(const std::string& certificate) {
        ExternalServer::Options options;
        options.root = root.string();
        options.certificate = pki->chain(certificate);
        options.key = pki->key(certificate);
        std::string why;
        auto origin = ExternalServer::start(ExternalServer::Kind::Nginx, options, why);
        EXPECT_TRUE(origin) << why;
        return origin;
    }
    std::unique_ptr<ExternalServer> Proxy(ExternalServer::Kind kind, std::vector<std::uint16_t> ports) {
        ExternalServer::Options options;
        options.user = "vantrel";
        options.password = "tun:nel";
        options.connectPorts = std::move(ports);
        std::string why;
        auto proxy = ExternalServer::start(kind, options, why);
        EXPECT_TRUE(proxy) << why;
        return proxy;
    }

    // One fetch through the proxy at `port`, with the user and password when given.
    HttpResult Fetch(std::uint16_t port, const std::string& address, CollectingSink& sink,
                     const std::string& password = "") {
        HttpClient client;
        client.ReadTimeout = 20000;
        client.ProxyServer = "127.0.0.1";
        client.ProxyPort = port;
        if (!password.empty()) {
            client.ProxyUsername = "vantrel";
            client.ProxyPassword = password;
        }
        return client.Get(address, sink);
    }

    const test::TestPki* pki = nullptr;
    std::filesystem::path root;
};

// Through either proxy the video arrives whole, in a tunnel: each proxy logs the CONNECT to the origin's
// host and port, and the origin gets the request in origin form, as a direct one, over TLS.
TEST_F(ProxyTunnel, HttpsArrivesThroughSquidAndTinyproxy) {
    const auto origin = Origin("good");
    ASSERT_TRUE(origin);
    const auto squid = Proxy(ExternalServer::Kind::Squid, {origin->port()});
    const auto tinyproxy = Proxy(ExternalServer::Kind::Tinyproxy, {origin->port()});
    ASSERT_TRUE(squid && tinyproxy);
    const std::string authority = "127.0.0.1:" + std::to_string(origin->port());
    struct Case {
        const char* name;
        const ExternalServer* proxy;
        std::string password;
        std::string tunnelLogged; // what the proxy's log holds of the tunnel
    } cases[] = {
        {"squid, with the user and password", squid.get(), "tun:nel", " CONNECT " + authority + " vantrel "},
        {"tinyproxy", tinyproxy.get(), "", "Established connection to host \"127.0.0.1\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CollectingSink sink;
        const HttpResult result = Fetch(c.proxy->port(), origin->url("/video.flv"), sink, c.password);
        ASSERT_TRUE(result.ok) << result.error;
        EXPECT_TRUE(sink.data == test::FixtureServer::patternBytes(kSize))
            << "body of " << sink.data.size() << " bytes differs";
        const std::string log = c.proxy->accessLog();
        EXPECT_NE(log.find(c.tunnelLogged), std::string::npos) << log;
        EXPECT_EQ(log.find("GET "), std::string::npos) << "the proxy never sees the request itself: " << log;
    }
    EXPECT_NE(tinyproxy->accessLog().find("CONNECT " + authority + " HTTP/1.1"), std::string::npos);
    const std::string originLog = origin->accessLog();
    EXPECT_NE(originLog.find("GET /video.flv HTTP/1.1"), std::string::npos) << originLog;
    EXPECT_EQ(originLog.find("GET https://"), std::string::npos) << originLog;
}

// Only a 2xx opens the tunnel: squid's 407 without the right password, a 403 from either for a port it
// opens no tunnels to, and the answer of either for a port where nothing listens each fail the fetch with
// the proxy's status, and nothing reaches the sink.
TEST_F(ProxyTunnel, AnAnswerOtherThan2xxFailsWithItsStatus) {
    const auto origin = Origin("good");
    ASSERT_TRUE(origin);
    test::RefusingPort refusing;
    const auto squid = Proxy(ExternalServer::Kind::Squid, {origin->port(), refusing.port()});
    const auto tinyproxy = Proxy(ExternalServer::Kind::Tinyproxy, {origin->port(), refusing.port()});
    ASSERT_TRUE(squid && tinyproxy);
    const std::string authority = "127.0.0.1:" + std::to_string(origin->port());
    const std::string refused = "127.0.0.1:" + std::to_string(refusing.port());
    // A port that neither proxy opens tunnels to: the origin's own, asked under another port number.
    const std::string unlisted = "127.0.0.1:" + std::to_string(origin->port() == 444 ? 445 : 444);
    struct Case {
        const char* name;
        const ExternalServer* proxy;
        std::string password;
        std::string authority;
        int status;
        std::string statusLine;
    } cases[] = {
        {"squid without a password", squid.get(), "", authority, 407,
         "HTTP/1.1 407 Proxy Authentication Required"},
        {"squid with a wrong password", squid.get(), "tunnel", authority, 407,
         "HTTP/1.1 407 Proxy Authentication Required"},
        {"squid, a port not in SSL_ports", squid.get(), "tun:nel", unlisted, 403, "HTTP/1.1 403 Forbidden"},
        {"squid, nothing listens", squid.get(), "tun:nel", refused, 503, "HTTP/1.1 503 Service Unavailable"},
        {"tinyproxy, a port not in ConnectPort", tinyproxy.get(), "", unlisted, 403,
         "HTTP/1.1 403 Access violation"},
        {"tinyproxy, nothing listens", tinyproxy.get(), "", refused, 500, "HTTP/1.1 500 Unable to connect"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CollectingSink sink;
        const HttpResult result =
            Fetch(c.proxy->port(), "https://" + c.authority + "/video.flv", sink, c.password);
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.kind, Failure::ErrorStatus);
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.error, "The proxy refused the tunnel to " + c.authority + ": " + c.statusLine);
        EXPECT_EQ(sink.data, "");
    }
    EXPECT_EQ(origin->accessLog(), "") << "no request reached the origin";
}

// The certificate is checked for the origin's host, as the address names it: through the tunnel a
// certificate for another name fails as a TLS failure with the origin's host in its reason, and the good
// one holds for the name "localhost" as for 127.0.0.1.
TEST_F(ProxyTunnel, TheCertificateIsCheckedForTheOrigin) {
    const auto good = Origin("good");
    const auto wrongHost = Origin("wronghost");
    ASSERT_TRUE(good && wrongHost);
    const auto tinyproxy = Proxy(ExternalServer::Kind::Tinyproxy, {good->port(), wrongHost->port()});
    ASSERT_TRUE(tinyproxy);
    struct Case {
        const char* name;
        std::string address;
        bool ok;
    } cases[] = {
        {"good, by address", good->url("/video.flv"), true},
        {"good, by name", "https://localhost:" + std::to_string(good->port()) + "/video.flv", true},
        {"for another host", wrongHost->url("/video.flv"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CollectingSink sink;
        const HttpResult result = Fetch(tinyproxy->port(), c.address, sink);
        EXPECT_EQ(result.ok, c.ok) << result.error;
        if (c.ok) {
            EXPECT_EQ(sink.data.size(), static_cast<std::size_t>(kSize));
        } else {
            EXPECT_EQ(result.kind, Failure::Tls) << result.error;
            EXPECT_EQ(result.error, "The certificate of 127.0.0.1 is not valid for this address");
            EXPECT_EQ(sink.data, "");
        }
    }
    EXPECT_EQ(wrongHost->accessLog(), "") << "no request went to the host that failed its check";
}

// The CONNECT as sent (Host, and the proxy's credentials when set, nothing more), and its answer waited for
// as any head: a proxy that never answers fails the fetch at the read time-out, or at once at Stop, and
// nothing is sent after the CONNECT.
TEST(ProxyTunnelBounds, TheAnswerToConnectIsBoundedAndStopEndsIt) {
    test::FixtureServer proxy;
    auto stall = test::Response::text("");
    stall.cut = test::Cut::Stall;
    stall.cutAt = -1; // reads the CONNECT, never answers
    proxy.route("127.0.0.1:8443", stall);
    struct Case {
        const char* name;
        bool stop;
        std::string user;
        Failure kind;
        std::string reason;
        std::string authorization;
    } cases[] = {
        {"read time-out", false, "", Failure::TimedOut, "Read timed out", ""},
        {"stop", true, "vantrel", Failure::Stopped, "Disconnected", "Basic dmFudHJlbDp0dW46bmVs"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t before = proxy.requestCount();
        HttpClient client;
        client.ProxyServer = "127.0.0.1";
        client.ProxyPort = proxy.port();
        client.ProxyUsername = c.user;
        client.ProxyPassword = c.user.empty() ? "" : "tun:nel";
        client.ReadTimeout = c.stop ? 60000 : 300; // with Stop, only Stop can end the wait soon
        std::thread stopper;
        if (c.stop)
            stopper = std::thread([&] {
                proxy.waitForRequests(before + 1);
                client.Disconnect();
            });
        CollectingSink sink;
        const HttpResult result = client.Get("https://127.0.0.1:8443/video.flv", sink);
        if (stopper.joinable())
            stopper.join();
        EXPECT_EQ(result.kind, c.kind);
        EXPECT_EQ(result.error, c.reason);
        if (c.kind == Failure::TimedOut) {
            EXPECT_EQ(result.wait, Wait::Head);
        }
        ASSERT_EQ(proxy.requestCount(), before + 1);
        const test::Request connect = proxy.requests().back();
        EXPECT_EQ(connect.raw,
                  "CONNECT 127.0.0.1:8443 HTTP/1.1\r\nHost: 127.0.0.1:8443\r\n" +
                      (c.authorization.empty() ? "" : "Proxy-Authorization: " + c.authorization + "\r\n") +
                      "\r\n");
        EXPECT_EQ(sink.data, "");
    }
}

} // namespace
} // namespace vantrel
