#include "worker/ProxyLookUp.h"

#include "WorkerFixture.h"
#include "base/MessageChannel.h"
#include "base/SharedState.h"
#include "base/WindowMessages.h"
#include "support/EventLoopWait.h"
#include "support/FixtureServer.h"
#include "support/ProxyEnvironment.h"
#include "support/RefusingPort.h"
#include "support/RunningWorkers.h"
#include "worker/ProxyTool.h"
#include "worker/TGetPage.h"

#include <QTemporaryDir>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <mutex>
#include <sys/wait.h>

namespace vantrel {
namespace {

namespace fs = std::filesystem;
using test::Cut;
using test::FixtureServer;
using test::Response;

// Whether this process has no child at all: none running and none left unreaped.
bool NoChildLeft() {
    return ::waitpid(-1, nullptr, WNOHANG) == -1 && errno == ECHILD;
}

// The lines of this process's memory map that show libproxy: libproxy 0.4's modules, loaded when it starts,
// and libproxy 0.5's backend. (libproxy.so itself may be mapped as a dependency of QtNetwork, and is then
// never called; on 0.5 its backend is mapped with it, before anything asks.)
std::string LibproxyModulesMapped() {
    std::ifstream maps("/proc/self/maps");
    std::string found;
    for (std::string line; std::getline(maps, line);)
        if (line.find("/libproxy/") != std::string::npos || line.find("libpxbackend") != std::string::npos)
            found += line + "\n";
    return found;
}

// A worker whose proxy comes from a PAC script, or from a system look-up that hangs.
class ProxyLookUpWorker : public testing::Test {
protected:
    void SetUp() override {
        test::ClearProxyEnvironment();
        ResetSharedState();
        channel = MessageChannel::create(RecordWorkerMessages(ended, notices), [](int) {});
        video.route("/v.flv", Response::generated(5000));
        target = dir.filePath("v.flv").toStdString();
    }
    void TearDown() override {
        channel->close();
        ResetSharedState();
        test::ClearProxyEnvironment();
    }

    std::shared_ptr<TGetPage> Start(int lookUpTimeout = 2000) {
        ended = 0;
        auto worker = TGetPage::Create(channel);
        worker->SourceUrl = video.url("/v.flv");
        worker->TargetPath = target;
        worker->ProxyLookUpTimeout = lookUpTimeout;
        EXPECT_TRUE(worker->Resume());
        return worker;
    }
    unsigned WaitForTheEnd() {
        EXPECT_TRUE(test::WaitUntil([this] { return ended != 0; }, 30000));
        return ended;
    }
    static std::string Read(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    void ExpectNothingFetched() {
        EXPECT_EQ(video.requestCount(), 0u) << "never a direct connection instead of the proxy";
        EXPECT_FALSE(fs::exists(target));
        EXPECT_FALSE(fs::exists(target + ".down"));
    }

    FixtureServer video;
    QTemporaryDir dir;
    std::string target;
    std::shared_ptr<MessageChannel> channel;
    unsigned ended = 0;
    std::vector<unsigned> notices; // the worker's other messages: reconnecting, resumed
};

// A PAC script that cannot be had fails the download with its address and why; it never goes direct.
TEST_F(ProxyLookUpWorker, PacScriptThatCannotBeFetchedFailsTheDownload) {
    FixtureServer pacHost;
    auto stall = Response::text("");
    stall.cut = Cut::Stall;
    stall.cutAt = -1; // accepts, reads the request, never answers
    pacHost.route("/stall.pac", stall);
    test::RefusingPort refusing;
    const std::string refused = "http://127.0.0.1:" + std::to_string(refusing.port()) + "/proxy.pac";
    struct Case {
        const char* name;
        std::string pac;
        std::string why; // what the reason holds after the script's address
    } cases[] = {
        {"host accepts and never answers", pacHost.url("/stall.pac"), "timed out"},
        {"host answers 404", pacHost.url("/missing.pac"), "HTTP/1.1 404 Not Found"},
        {"host refuses", refused, "Could not connect"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        setenv("http_proxy", ("pac+" + c.pac).c_str(), 1);
        const auto worker = Start();
        EXPECT_EQ(WaitForTheEnd(), WM_DOWNLOAD_FAILED);
        const std::string& reason = worker->FailureReason();
        EXPECT_NE(reason.find("Could not fetch the PAC script at " + c.pac + ": "), std::string::npos)
            << reason;
        EXPECT_NE(reason.find(c.why), std::string::npos) << reason;
        ExpectNothingFetched();
    }
}

// Stop while the PAC host keeps the script back ends the download at once, silently failed.
TEST_F(ProxyLookUpWorker, StopEndsAHangingPacFetch) {
    FixtureServer pacHost;
    auto stall = Response::text("");
    stall.cut = Cut::Stall;
    stall.cutAt = -1;
    pacHost.route("/proxy.pac", stall);
    setenv("http_proxy", ("pac+" + pacHost.url("/proxy.pac")).c_str(), 1);
    const auto worker = Start(60000); // only the stop can end it
    ASSERT_TRUE(pacHost.waitForRequests(1));
    StopRequested = true;
    worker->DisconnectHttp();
    EXPECT_EQ(WaitForTheEnd(), WM_DOWNLOAD_FAILED);
    EXPECT_EQ(worker->FailureReason(), "Stopped during the proxy look-up");
    EXPECT_EQ(worker->FailureKind(), Failure::Stopped);
    ExpectNothingFetched();
}

// A PAC script that names a proxy on loopback: the video goes through that proxy, asked in absolute form.
TEST_F(ProxyLookUpWorker, VideoGoesThroughTheProxyThatThePacScriptNames) {
    const std::string mappedBefore = LibproxyModulesMapped();
    FixtureServer proxy;
    proxy.route("/v.flv", Response::generated(5000));
    FixtureServer pacHost;
    auto script = Response::text("function FindProxyForURL(url, host) { return \"PROXY 127.0.0.1:" +
                                 std::to_string(proxy.port()) + "\"; }");
    script.headers.emplace_back("Content-Type", "application/x-ns-proxy-autoconfig");
    pacHost.route("/proxy.pac", script);
    setenv("http_proxy", ("pac+" + pacHost.url("/proxy.pac")).c_str(), 1);
    const auto worker = Start();
    EXPECT_EQ(WaitForTheEnd(), WM_DOWNLOAD_DONE) << worker->FailureReason();
    EXPECT_EQ(Read(target), FixtureServer::patternBytes(5000));
    ASSERT_EQ(proxy.requestCount(), 1u) << "the PAC script was not run: is libproxy's PAC runner installed?";
    EXPECT_EQ(proxy.requests()[0].target, video.url("/v.flv"));
    EXPECT_EQ(video.requestCount(), 0u);
    EXPECT_GE(pacHost.requestCount(), 1u);
    EXPECT_EQ(LibproxyModulesMapped(), mappedBefore) << "libproxy runs in a child, never in this process";
    EXPECT_TRUE(NoChildLeft());
}

// A PAC script is asked for the https address itself, and its answer is the proxy for https: named by
// https_proxy, or by http_proxy when https_proxy is not set, as libproxy reads them.
TEST_F(ProxyLookUpWorker, PacScriptIsAskedForTheHttpsAddress) {
    FixtureServer pacHost;
    auto script =
        Response::text("function FindProxyForURL(url, host) {\n"
                       "  if (url.substring(0, 6) == \"https:\") return \"PROXY 127.0.0.1:18443\";\n"
                       "  return \"DIRECT\";\n"
                       "}\n");
    script.headers.emplace_back("Content-Type", "application/x-ns-proxy-autoconfig");
    pacHost.route("/proxy.pac", script);
    const std::string pac = "pac+" + pacHost.url("/proxy.pac");
    struct Case {
        const char* variable;
        std::string address;
        std::int32_t port; // 0: direct
    } cases[] = {
        {"https_proxy", "https://127.0.0.1:8443/v.flv", 18443},
        {"http_proxy", "https://127.0.0.1:8443/v.flv", 18443},
        {"http_proxy", "http://127.0.0.1:8080/v.flv", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.variable) + " for " + c.address);
        test::ClearProxyEnvironment();
        setenv(c.variable, pac.c_str(), 1);
        ProxyLookUp lookUp;
        const auto outcome = lookUp.run(c.address, std::chrono::milliseconds(10000));
        ASSERT_TRUE(outcome.result.ok) << outcome.result.error;
        EXPECT_EQ(outcome.choice.port, c.port);
        EXPECT_EQ(outcome.choice.host, c.port ? "127.0.0.1" : "");
    }
    EXPECT_GE(pacHost.requestCount(), 1u);
    EXPECT_TRUE(NoChildLeft());
}

// The system asked through a program of the test's own: `script` is its shell text.
class ScriptedSystemLookUp {
public:
    explicit ScriptedSystemLookUp(const std::string& script) {
        const std::string program = m_dir.filePath("scripted-proxy").toStdString();
        std::ofstream(program) << "#!/bin/sh\n" << script << "\n";
        fs::permissions(program, fs::perms::owner_all);
        ProxyTool::setProgram(program);
    }
    ~ScriptedSystemLookUp() { ProxyTool::setProgram({}); }
    ScriptedSystemLookUp(const ScriptedSystemLookUp&) = delete;
    ScriptedSystemLookUp& operator=(const ScriptedSystemLookUp&) = delete;

    // A file beside the program, for the script to write into.
    std::string path(const char* name) const { return m_dir.filePath(QLatin1String(name)).toStdString(); }

private:
    QTemporaryDir m_dir;
};

// While it lives, the system is asked through a program that never answers: each look-up notes its start
// in a file and then sleeps for 20 s, as libproxy's tool does on a PAC host of the desktop's setting.
class HangingSystemLookUp {
public:
    HangingSystemLookUp() : m_program("echo \"$1\" >> \"$0.started\"\nexec sleep 20") {}

    bool waitForLookUps(int count) const {
        return test::WaitUntil(
            [&] {
                std::ifstream in(m_program.path("scripted-proxy.started"));
                int lines = 0;
                for (std::string line; std::getline(in, line);)
                    ++lines;
                return lines >= count;
            },
            10000);
    }

private:
    ScriptedSystemLookUp m_program;
};

// A system look-up that never returns (libproxy on a PAC host of the desktop's setting) is given up on
// after the worker's time limit, or at Stop, and the worker ends while it still hangs.
TEST_F(ProxyLookUpWorker, HangingSystemLookUpIsGivenUpOn) {
    HangingSystemLookUp hanging;
    struct Case {
        const char* name;
        bool stop;
        std::string reason;
        Failure kind;
    } cases[] = {
        {"time limit", false,
         "Proxy look-up timed out after 2000 ms: no answer for the system's proxy setting",
         Failure::TimedOut},
        {"stop", true, "Stopped during the proxy look-up", Failure::Stopped},
    };
    int lookUps = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto worker = Start();
        ASSERT_TRUE(hanging.waitForLookUps(++lookUps));
        if (c.stop) {
            StopRequested = true;
            worker->DisconnectHttp();
        }
        EXPECT_EQ(WaitForTheEnd(), WM_DOWNLOAD_FAILED);
        EXPECT_EQ(worker->FailureReason(), c.reason);
        EXPECT_EQ(worker->FailureKind(), c.kind);
        EXPECT_TRUE(test::WaitUntil([] { return test::RunningWorkers() == 0; }));
        EXPECT_TRUE(NoChildLeft()) << "the look-up's child is ended and reaped";
        ExpectNothingFetched();
        StopRequested = false;
    }
}

// The answer counts once its line is whole: libproxy 0.4 now and then crashes in its teardown after it has
// answered, and the worker then goes through the proxy it named.
TEST_F(ProxyLookUpWorker, AnAnswerCountsEvenWhenTheToolCrashesAfterIt) {
    FixtureServer proxy;
    proxy.route("/v.flv", Response::generated(5000));
    const ScriptedSystemLookUp crashing("echo http://127.0.0.1:" + std::to_string(proxy.port()) +
                                        "\nkill -SEGV $$");
    const auto worker = Start();
    EXPECT_EQ(WaitForTheEnd(), WM_DOWNLOAD_DONE) << worker->FailureReason();
    ASSERT_EQ(proxy.requestCount(), 1u);
    EXPECT_EQ(proxy.requests()[0].target, video.url("/v.flv"));
    EXPECT_TRUE(NoChildLeft());
}

// A tool that fails, or is not there, fails the download with its reason; never a direct fetch instead.
TEST_F(ProxyLookUpWorker, AToolThatFailsFailsTheDownload) {
    struct Case {
        const char* name;
        std::string script;
        std::string why;
    } cases[] = {
        {"crashes before it answers", "kill -SEGV $$", "ended by signal 11"},
        {"answers an empty line", "echo", "gave no answer"},
        {"is not there", "exec /nonexistent/proxy \"$1\"", "ended with status 127"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ScriptedSystemLookUp failing(c.script);
        const auto worker = Start();
        EXPECT_EQ(WaitForTheEnd(), WM_DOWNLOAD_FAILED);
        const std::string& reason = worker->FailureReason();
        EXPECT_NE(reason.find("Proxy look-up failed for the system's proxy setting: "), std::string::npos)
            << reason;
        EXPECT_NE(reason.find(c.why), std::string::npos) << reason;
        EXPECT_EQ(worker->FailureKind(), Failure::CouldNotConnect);
        EXPECT_TRUE(test::WaitUntil([] { return test::RunningWorkers() == 0; }));
        EXPECT_TRUE(NoChildLeft());
        ExpectNothingFetched();
    }
}

} // namespace
} // namespace vantrel
