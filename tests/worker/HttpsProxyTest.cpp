#include "WorkerFixture.h"
#include "support/ExternalServers.h"
#include "support/TestPki.h"

#include <algorithm>
#include <cstdlib>

namespace vantrel {
namespace {

using test::ExternalServer;
using test::FixtureServer;

// An https video on nginx (the test's good certificate, trusted through SSL_CERT_FILE) and a real squid
// that asks for a user and password, as the system's proxy.
class HttpsProxyWorker : public Worker {
protected:
    static constexpr std::int64_t kSize = 2'000'000;

    void SetUp() override {
        Worker::SetUp();
        for (const auto kind : {ExternalServer::Kind::Nginx, ExternalServer::Kind::Squid})
            if (ExternalServer::binary(kind).empty())
                GTEST_SKIP() << "nginx or squid is not installed";
        std::string why;
        const test::TestPki* pki = test::TestPki::shared(why);
        ASSERT_TRUE(pki) << why;
        pki->trust();
        www = dir.filePath("www").toStdString();
        fs::create_directories(www);
        fs::permissions(dir.path().toStdString(), fs::perms::all);
        fs::permissions(www, fs::perms::all);
        std::ofstream(www + "/v.flv", std::ios::binary) << FixtureServer::patternBytes(kSize);
        ExternalServer::Options options;
        options.root = www;
        options.certificate = pki->chain("good");
        options.key = pki->key("good");
        origin = ExternalServer::start(ExternalServer::Kind::Nginx, options, why);
        ASSERT_TRUE(origin) << why;
        target = dir.filePath("v.flv").toStdString();
    }

    // Squid, opening tunnels to the origin's port when `toOrigin`, else to 443 alone.
    std::unique_ptr<ExternalServer> Squid(bool toOrigin) {
        ExternalServer::Options options;
        options.user = "vantrel";
        options.password = "tun:nel";
        if (toOrigin)
            options.connectPorts = {origin->port()};
        std::string why;
        auto squid = ExternalServer::start(ExternalServer::Kind::Squid, options, why);
        EXPECT_TRUE(squid) << why;
        return squid;
    }

    static std::size_t Tunnels(const ExternalServer& proxy) {
        const std::string log = proxy.accessLog();
        std::size_t count = 0;
        for (auto at = log.find(" CONNECT "); at != std::string::npos; at = log.find(" CONNECT ", at + 1))
            ++count;
        return count;
    }

    std::string www;
    std::string target;
    std::unique_ptr<ExternalServer> origin;
};

// The https video goes through the system's proxy for https, in a tunnel that squid logs, with the user
// and password of that setting; through http_proxy's when https_proxy is not set; direct when no_proxy
// names its host. It arrives whole each time.
TEST_F(HttpsProxyWorker, VideoGoesThroughTheProxyForHttpsUnlessItsHostIsExempt) {
    const auto squid = Squid(true);
    ASSERT_TRUE(squid);
    FixtureServer otherProxy; // must never be asked
    const std::string at = "http://vantrel:tun%3Anel@127.0.0.1:" + std::to_string(squid->port()) + "/";
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, std::string>> environment;
        bool throughSquid;
    } cases[] = {
        {"https_proxy", {{"https_proxy", at}, {"http_proxy", otherProxy.url("/")}}, true},
        {"http_proxy alone", {{"http_proxy", at}}, true},
        {"no_proxy names the host", {{"https_proxy", at}, {"no_proxy", "127.0.0.1"}}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::ClearProxyEnvironment();
        for (const auto& [name, value] : c.environment)
            setenv(name, value.c_str(), 1);
        ended = 0;
        const std::size_t before = Tunnels(*squid);
        EXPECT_EQ(Run(origin->url("/v.flv"), target), WM_DOWNLOAD_DONE) << last->FailureReason();
        EXPECT_TRUE(Read(target) == FixtureServer::patternBytes(kSize)) << "the video differs";
        EXPECT_EQ(Tunnels(*squid), before + (c.throughSquid ? 1 : 0)) << squid->accessLog();
        fs::remove(target);
    }
    EXPECT_NE(squid->accessLog().find(" CONNECT 127.0.0.1:" + std::to_string(origin->port()) + " vantrel "),
              std::string::npos);
    EXPECT_EQ(otherProxy.requestCount(), 0u);
}

// A tunnel that the proxy will not open ends the download with the proxy's status in the reason, and
// leaves no file: squid's 407 without the password, and its 403 for a port it opens no tunnels to.
TEST_F(HttpsProxyWorker, ARefusedTunnelFailsTheDownloadAndLeavesNoFile) {
    const auto toOrigin = Squid(true);
    const auto to443 = Squid(false);
    ASSERT_TRUE(toOrigin && to443);
    const std::string authority = "127.0.0.1:" + std::to_string(origin->port());
    struct Case {
        const char* name;
        std::string proxy;
        std::string reason;
    } cases[] = {
        {"no password", "http://127.0.0.1:" + std::to_string(toOrigin->port()),
         "The proxy refused the tunnel to " + authority + ": HTTP/1.1 407 Proxy Authentication Required"},
        {"a port not in SSL_ports", "http://vantrel:tun%3Anel@127.0.0.1:" + std::to_string(to443->port()),
         "The proxy refused the tunnel to " + authority + ": HTTP/1.1 403 Forbidden"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        setenv("https_proxy", c.proxy.c_str(), 1);
        ended = 0;
        EXPECT_EQ(Run(origin->url("/v.flv"), target), WM_DOWNLOAD_FAILED);
        EXPECT_EQ(last->FailureReason(), c.reason);
        EXPECT_EQ(last->FailureKind(), Failure::ErrorStatus);
        EXPECT_FALSE(fs::exists(target));
        EXPECT_FALSE(fs::exists(target + ".down"));
    }
    EXPECT_EQ(origin->accessLog(), "") << "nothing reached the origin";
}

} // namespace
} // namespace vantrel
