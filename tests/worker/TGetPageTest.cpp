/*
 * Runs TGetPage downloads end to end against a local fixture HTTP server, and against tinyproxy or
 * squid when those programs are installed. Most tests route paths on the server and download into
 * the fixture's folder through Run. They then check the end message, the target's bytes against
 * the server's pattern, that no target + ".down" scratch file remains, and the kept failure
 * reason. Stop and close tests drive a worker themselves through Create, SourceUrl, TargetPath and
 * Resume, and then cut it off mid-body. Proxy tests set http_proxy, https_proxy and no_proxy in
 * the process environment, and tell the route taken from the Via header and the request counts.
 */
#include "worker/TGetPage.h"

#include "WorkerFixture.h"
#include "base/MessageChannel.h"
#include "base/SharedState.h"
#include "base/WindowMessages.h"
#include "support/EventLoopWait.h"
#include "support/ExternalServers.h"
#include "support/FixtureServer.h"
#include "support/ProxyEnvironment.h"
#include "support/RunningWorkers.h"
#include "worker/ProxyRules.h"

#include <QTemporaryDir>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>

namespace vantrel {
namespace {

using test::ExternalServer;
using test::FixtureServer;
using test::Framing;
using test::Loopback;
using test::Response;

TEST_F(Worker, LargeBodyShowsARisingPercentageUpTo100) {
    // About 30 MB, so the body arrives in many blocks and the percentage has room to rise.
    const std::int64_t size = 30'000'000;
    server.route("/v.flv", Response::generated(size));
    const auto target = dir.filePath("v.flv").toStdString();
    EXPECT_EQ(Run(server.url("/v.flv"), target), WM_DOWNLOAD_DONE);
    ASSERT_FALSE(gauge.empty());
    // The percentages may repeat but never fall. With at most 101 entries, each whole value from 0
    // to 100 is handed over at most once.
    EXPECT_TRUE(std::is_sorted(gauge.begin(), gauge.end()));
    EXPECT_GE(gauge.front(), 0);
    EXPECT_EQ(gauge.back(), 100);
    // One hand-over per whole percentage at most, though the body comes in about 900 blocks: each one
    // queued reaches the progress handler, and all of them came before the end message.
    EXPECT_LE(gauge.size(), 101u);
    // The whole body sits at the target and its scratch file is gone, so the end message comes
    // only after the file reached its final name.
    EXPECT_EQ(fs::file_size(target), static_cast<std::uintmax_t>(size));
    EXPECT_EQ(last->FailureReason(), "");
    EXPECT_FALSE(fs::exists(target + ".down"));
}

TEST_F(Worker, BodyWithoutLengthLeavesTheGaugeAlone) {
    // Framing::Close sends the body without a length. With no total there is no percentage, yet
    // all 200,000 bytes must still arrive.
    server.route("/v.flv", Response::generated(200'000, Framing::Close));
    const auto target = dir.filePath("v.flv").toStdString();
    EXPECT_EQ(Run(server.url("/v.flv"), target), WM_DOWNLOAD_DONE);
    EXPECT_TRUE(gauge.empty());
    EXPECT_EQ(Read(target), FixtureServer::patternBytes(200'000));
}

TEST_F(Worker, FailuresLeaveNoFileAnywhere) {
    server.route("/v.flv", Response::generated(1000));
    server.route("/cut.flv", [] {
        auto r = Response::generated(100'000);
        r.cut = test::Cut::Close;
        // The server closes after 50,000 of the 100,000 bytes, which gives the "Connection closed"
        // reason below.
        r.cutAt = 50'000;
        return r;
    }());
    // A folder stands at this target path, so the finished video cannot take its place.
    fs::create_directory(dir.filePath("occupied").toStdString());
    struct Case {
        const char* name;
        std::string path, target;
        std::string reason; // how the kept reason begins
    } cases[] = {
        {"folder missing", "/v.flv", dir.filePath("none/v.flv").toStdString(),
         "Could not create the scratch file"},
        {"404", "/missing.flv", dir.filePath("a.flv").toStdString(), "HTTP/1.1 404 Not Found"},
        {"body cut short", "/cut.flv", dir.filePath("b.flv").toStdString(), "Connection closed"},
        {"target cannot be replaced", "/v.flv", dir.filePath("occupied").toStdString(),
         "Could not move the video"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared for each case so the message checked is this run's own.
        ended = 0;
        EXPECT_EQ(Run(server.url(c.path), c.target), WM_DOWNLOAD_FAILED);
        EXPECT_FALSE(fs::exists(c.target + ".down"));
        // is_regular_file and not exists, because the "occupied" target is a folder that must
        // remain.
        EXPECT_FALSE(fs::is_regular_file(c.target));
        // Only the start of the reason is compared, since the kept reason may go on with detail.
        EXPECT_EQ(last->FailureReason().substr(0, c.reason.size()), c.reason) << last->FailureReason();
    }
}

TEST_F(Worker, StopBeforeStartMakesNoRequest) {
    StopRequested = true;
    EXPECT_EQ(Run(server.url("/v.flv"), dir.filePath("v.flv").toStdString()), WM_DOWNLOAD_FAILED);
    // The stop flag set before Run means not one request reaches the server.
    EXPECT_EQ(server.requestCount(), 0u);
}

TEST_F(Worker, DisconnectAtAnyMomentEndsTheRunCleanly) {
    auto slow = Response::generated(1'000'000);
    // 5 ms between blocks keeps the 1 MB body in flight long enough for the stop to land during
    // it.
    slow.blockDelay = std::chrono::milliseconds(5);
    server.route("/v.flv", slow);
    const auto target = dir.filePath("v.flv").toStdString();
    for (int round = 0; round < 30; ++round) {
        SCOPED_TRACE(round);
        ended = 0;
        auto worker = TGetPage::Create(channel);
        worker->SourceUrl = server.url("/v.flv");
        worker->TargetPath = target;
        worker->Resume();
        // Stop lands at a different phase each round: before the client exists, while it connects, mid-body.
        std::this_thread::sleep_for(std::chrono::microseconds(round * round * 50));
        StopRequested = true;
        worker->DisconnectHttp();
        ASSERT_TRUE(test::WaitUntil([this] { return ended != 0; }, 30000));
        EXPECT_EQ(ended, WM_DOWNLOAD_FAILED);
        // A stop through DisconnectHttp leaves neither file, whereas EndAtClose below keeps the
        // scratch file.
        EXPECT_FALSE(fs::exists(target));
        EXPECT_FALSE(fs::exists(target + ".down"));
        // Cleared so the next round's worker does not see a stop before it starts.
        StopRequested = false;
    }
}

// The video goes through the system's proxy, a real tinyproxy here, unless the system exempts its host.
// The window's close: Stop's way, the thread joined, the cut-off video's scratch file kept; before the
// start, while the video arrives, and after the end.
TEST_F(Worker, EndAtCloseStopsJoinsAndKeepsTheScratchFile) {
    Response slow = Response::generated(64 * 1024 * 1024);
    // 64 MiB at 20 ms a block cannot finish within the test, so the close always finds the body
    // mid-way.
    slow.blockDelay = std::chrono::milliseconds(20);
    server.route("/v.flv", slow);
    server.route("/small.flv", Response::generated(1000));
    const auto target = dir.filePath("v.flv").toStdString();
    const std::string scratch = target + ".down";

    auto unstarted = TGetPage::Create(channel);
    // A worker never resumed has no thread to join, and returns true at once.
    EXPECT_TRUE(unstarted->EndAtClose(std::chrono::milliseconds(1000))) << "nothing to wait for";

    auto worker = TGetPage::Create(channel);
    worker->SourceUrl = server.url("/v.flv");
    worker->TargetPath = target;
    ASSERT_TRUE(worker->Resume());
    ASSERT_TRUE(test::WaitUntil(
        [&] {
            std::error_code ec;
            // On an error, file_size with an error_code returns uintmax_t(-1), which is above 0.
            // The !ec check is what rules out a missing scratch file.
            return fs::file_size(scratch, ec) > 0 && !ec;
        },
        20000));
    // The close must stop and join within 1 s, leaving no worker running.
    EXPECT_TRUE(worker->EndAtClose(std::chrono::milliseconds(1000)));
    EXPECT_EQ(test::RunningWorkers(), 0);
    EXPECT_TRUE(fs::exists(scratch)) << "the cut-off video's scratch file stays";
    EXPECT_FALSE(fs::exists(target));
    EXPECT_FALSE(worker->FailureReason().empty());
    // Removed so the later run on the same target starts with no scratch file.
    fs::remove(scratch);
    // Its end message, posted before the join, is still on its way.
    EXPECT_TRUE(test::WaitUntil([this] { return ended != 0; }, 5000));
    EXPECT_EQ(ended, WM_DOWNLOAD_FAILED);

    ended = 0;
    EXPECT_EQ(Run(server.url("/small.flv"), target), WM_DOWNLOAD_DONE);
    // A worker whose run already ended is joined without waiting.
    EXPECT_TRUE(last->EndAtClose(std::chrono::milliseconds(1000))) << "an ended worker is joined at once";
    EXPECT_EQ(Read(target), FixtureServer::patternBytes(1000));
}

TEST_F(Worker, VideoGoesThroughTheProxyUnlessItsHostIsExempt) {
    if (test::ExternalServer::binary(test::ExternalServer::Kind::Tinyproxy).empty())
        GTEST_SKIP() << "tinyproxy is not installed";
    std::string why;
    auto proxy = test::ExternalServer::start(test::ExternalServer::Kind::Tinyproxy, "", why);
    ASSERT_TRUE(proxy) << why;
    server.route("/v.flv", Response::generated(5000));
    setenv("http_proxy", proxy->url("/").c_str(), 1);
    struct Case {
        const char* noProxy; // nullptr: not set
        bool throughProxy;
    } cases[] = {{nullptr, true}, {"127.0.0.1,localhost", false}, {"localhost", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.noProxy ? c.noProxy : "(no exceptions)");
        if (c.noProxy)
            setenv("no_proxy", c.noProxy, 1);
        else
            unsetenv("no_proxy");
        ended = 0;
        // Each run must add exactly one request to the server, whether it came direct or through
        // tinyproxy.
        const auto before = server.requestCount();
        const auto target = dir.filePath("v.flv").toStdString();
        EXPECT_EQ(Run(server.url("/v.flv"), target), WM_DOWNLOAD_DONE) << last->FailureReason();
        EXPECT_EQ(Read(target), FixtureServer::patternBytes(5000));
        ASSERT_EQ(server.requestCount(), before + 1);
        // tinyproxy names itself in a Via header on what it forwards.
        EXPECT_EQ(server.requests().back().header("Via").find("tinyproxy") != std::string::npos,
                  c.throughProxy)
            << "Via: " << server.requests().back().header("Via");
    }
}

// A squid that asks for a password, as the system's proxy: the video comes through it with the user and
// password of http_proxy (percent-encoded there) and not without them.
TEST_F(Worker, VideoGoesThroughAPasswordProxyOnlyWithTheRightPassword) {
    if (ExternalServer::binary(ExternalServer::Kind::Squid).empty())
        GTEST_SKIP() << "squid is not installed";
    ExternalServer::Options options;
    options.user = "vantrel";
    // The @, : and % in the password must reach squid through their percent-encodings %40, %3A and
    // %25 in http_proxy.
    options.password = "p@ss:w%rd";
    std::string why;
    auto squid = ExternalServer::start(ExternalServer::Kind::Squid, options, why);
    ASSERT_TRUE(squid) << why;
    const std::int64_t size = 300'000;
    server.route("/v.flv", Response::generated(size));
    const std::string at = "127.0.0.1:" + std::to_string(squid->port());
    struct Case {
        const char* name;
        std::string proxy;
        bool arrives;
    } cases[] = {
        {"no credentials", "http://" + at + "/", false},
        {"wrong password", "http://vantrel:p%40ss%3Aw@" + at + "/", false},
        {"right user and password", "http://vantrel:p%40ss%3Aw%25rd@" + at + "/", true},
    };
    const auto target = dir.filePath("v.flv").toStdString();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        setenv("http_proxy", c.proxy.c_str(), 1);
        ended = 0;
        const auto before = server.requestCount();
        if (c.arrives) {
            EXPECT_EQ(Run(server.url("/v.flv"), target), WM_DOWNLOAD_DONE) << last->FailureReason();
            EXPECT_EQ(fs::file_size(target), static_cast<std::uintmax_t>(size));
            EXPECT_EQ(Read(target), FixtureServer::patternBytes(size));
            ASSERT_EQ(server.requestCount(), before + 1);
            EXPECT_NE(server.requests().back().header("Via").find("squid"), std::string::npos);
            // squid's own record: the address it fetched, for the user it admitted.
            const std::string log = squid->accessLog();
            EXPECT_NE(log.find(" TCP_MISS/200 "), std::string::npos) << log;
            // squid's log shows the absolute URL it fetched and the user name it admitted.
            EXPECT_NE(log.find(" GET " + server.url("/v.flv") + " vantrel "), std::string::npos) << log;
        } else {
            EXPECT_EQ(Run(server.url("/v.flv"), target), WM_DOWNLOAD_FAILED);
            // The refusal is squid's 407 status line, and the server gets no request.
            EXPECT_EQ(last->FailureReason(), "HTTP/1.1 407 Proxy Authentication Required");
            EXPECT_FALSE(fs::exists(target));
            EXPECT_EQ(server.requestCount(), before);
        }
        EXPECT_FALSE(fs::exists(target + ".down"));
    }
}

// http_proxy=http://[::1]:PORT: the list names the host in brackets, the split takes it out of them, and
// the connect goes to [::1], where only this stand-in proxy listens.
TEST_F(Worker, BracketedProxyHostIsConnectedAsAnIpv6Address) {
    if (!FixtureServer::ipv6LoopbackAvailable())
        GTEST_SKIP() << "this machine has no IPv6 loopback";
    // A fixture server listening on [::1] takes the proxy's place, and receives the proxied
    // request itself.
    FixtureServer proxy(Loopback::V6);
    proxy.route("/v.flv", Response::generated(5000));
    setenv("http_proxy", proxy.url("/").c_str(), 1);
    // The list keeps the brackets, and GetProxyForScheme returns the bare address with the same
    // port.
    ASSERT_EQ(QueryProxyList(server.url("/v.flv")), "http=[::1]:" + std::to_string(proxy.port()));
    const auto choice = GetProxyForScheme("http", server.url("/v.flv"));
    EXPECT_EQ(choice.host, "::1");
    EXPECT_EQ(choice.port, proxy.port());
    const auto target = dir.filePath("v.flv").toStdString();
    EXPECT_EQ(Run(server.url("/v.flv"), target), WM_DOWNLOAD_DONE) << last->FailureReason();
    EXPECT_EQ(Read(target), FixtureServer::patternBytes(5000));
    ASSERT_EQ(proxy.requestCount(), 1u);
    // The request reaches [::1] with the absolute URL as its target, while the server at the URL
    // is never contacted.
    EXPECT_EQ(proxy.requests()[0].target, server.url("/v.flv"));
    EXPECT_EQ(server.requestCount(), 0u);
}

// A real proxy on [::1], loopback as 127.0.0.1 is: the video goes through it.
TEST_F(Worker, VideoGoesThroughAProxyOnIpv6Loopback) {
    if (ExternalServer::binary(ExternalServer::Kind::Tinyproxy).empty())
        GTEST_SKIP() << "tinyproxy is not installed";
    if (!FixtureServer::ipv6LoopbackAvailable())
        GTEST_SKIP() << "this machine has no IPv6 loopback";
    ExternalServer::Options options;
    // Starts tinyproxy listening on [::1], so http_proxy names a bracketed IPv6 host.
    options.ipv6 = true;
    std::string why;
    auto proxy = ExternalServer::start(ExternalServer::Kind::Tinyproxy, options, why);
    ASSERT_TRUE(proxy) << why;
    server.route("/v.flv", Response::generated(200'000));
    setenv("http_proxy", proxy->url("/").c_str(), 1);
    const auto target = dir.filePath("v.flv").toStdString();
    EXPECT_EQ(Run(server.url("/v.flv"), target), WM_DOWNLOAD_DONE) << last->FailureReason();
    EXPECT_EQ(Read(target), FixtureServer::patternBytes(200'000));
    ASSERT_EQ(server.requestCount(), 1u);
    EXPECT_NE(server.requests()[0].header("Via").find("tinyproxy"), std::string::npos);
}

// https_proxy names no proxy for http: the video goes direct.
TEST_F(Worker, HttpsProxyAloneLeavesTheVideoDirect) {
    FixtureServer proxy;
    // The proxy answers with other bytes, so a download that went through it would fail the
    // pattern check.
    proxy.route("/v.flv", Response::text("from the proxy"));
    setenv("https_proxy", proxy.url("/").c_str(), 1);
    server.route("/v.flv", Response::generated(5000));
    const auto target = dir.filePath("v.flv").toStdString();
    EXPECT_EQ(Run(server.url("/v.flv"), target), WM_DOWNLOAD_DONE) << last->FailureReason();
    EXPECT_EQ(Read(target), FixtureServer::patternBytes(5000));
    EXPECT_EQ(proxy.requestCount(), 0u);
    ASSERT_EQ(server.requestCount(), 1u);
    // The origin-form target "/v.flv", not an absolute URL, shows that the request came direct.
    EXPECT_EQ(server.requests()[0].target, "/v.flv");
}

} // namespace
} // namespace vantrel
