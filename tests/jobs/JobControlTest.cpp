#include "JobHarness.h"
#include "jobs/JobLog.h"
#include "support/Compression.h"
#include "support/RefusingPort.h"

#include <QLoggingCategory>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <iterator>

namespace vantrel {
namespace {

namespace fs = std::filesystem;
using test::FixtureServer;
using test::Framing;
using test::ReadFile;
using test::Response;
using test::VideoPage;

// A job as the window runs it, on the shared harness.
class JobSpine : public test::JobHarness {};

const std::string kError = "message: " + JobControl::kDownloadError;

TEST_F(JobSpine, FoundVideoIsSavedByteForByte) {
    const std::int64_t size = 3'000'000;
    const auto link = ServeVideo("cats-on-a-treadmill", Response::generated(size));
    // A longer page from an earlier job: the shorter one fetched now leaves no tail of it.
    std::ofstream("youtube.0", std::ios::binary)
        << VideoPage(site.url("/media/cats-on-a-treadmill.jpg")) << std::string(20000, 'x');
    window.answers = {true};
    Drop(link);

    const auto saved = VideoFolder() / "cats-on-a-treadmill.flv";
    EXPECT_EQ(window.shown, std::vector<std::string>{Finished(saved.string())});
    EXPECT_EQ(window.opened, std::vector<std::string>{VideoFolder().string() + "/"});
    EXPECT_EQ(window.selected, std::vector<std::string>{saved.string()});
    EXPECT_EQ(ReadFile(saved), FixtureServer::patternBytes(size));
    EXPECT_EQ(FilesInVideoFolder(), std::vector<std::string>{"cats-on-a-treadmill.flv"});
    ASSERT_FALSE(window.gauge.empty());
    EXPECT_EQ(window.gauge.front(), 0);
    EXPECT_EQ(window.gauge.back(), 100);
    EXPECT_TRUE(std::is_sorted(window.gauge.begin(), window.gauge.end()));
    EXPECT_FALSE(window.stripVisible);
    EXPECT_TRUE(window.searchEnabled);
    EXPECT_FALSE(StopRequested);
    EXPECT_TRUE(fs::exists("youtube.0")) << "the scratch page stays in the working directory";
    EXPECT_EQ(ReadFile("youtube.0"), VideoPage(site.url("/media/cats-on-a-treadmill.jpg")));
}

// Jobs that end with a message, or with the finished question answered No, and what they leave behind.
struct EndCase {
    const char* name;
    std::function<std::string(JobSpine&, FixtureServer&)> arrange; // returns the text to drop
    std::function<std::vector<std::string>(JobSpine&)> expectedShown;
    std::vector<std::string> expectedFiles;
    bool stripUntouched = false; // the job ends before the strip is shown: it stays as it was
    std::string failure;         // what the reason kept for the developer holds; empty after a success
};

class JobEnds : public JobSpine, public testing::WithParamInterface<EndCase> {};

TEST_P(JobEnds, ShowsTheRightMessageAndLeavesTheRightFiles) {
    const auto& c = GetParam();
    FixtureServer other;
    const auto text = c.arrange(*this, other);
    window.stripVisible = c.stripUntouched; // a strip left visible by no one must stay so
    Drop(text);
    EXPECT_EQ(window.shown, c.expectedShown(*this));
    EXPECT_EQ(FilesInVideoFolder(), c.expectedFiles);
    EXPECT_EQ(window.stripVisible, c.stripUntouched);
    EXPECT_TRUE(window.searchEnabled);
    EXPECT_FALSE(Busy);
    EXPECT_FALSE(StopRequested);
    if (c.failure.empty())
        EXPECT_EQ(job->LastFailure(), "");
    else
        EXPECT_NE(job->LastFailure().find(c.failure), std::string::npos) << job->LastFailure();
    // The message that ends a failed job offers the reason kept for the developer as its details; the
    // warning at a job's start has none.
    ASSERT_EQ(window.messageDetails.size(), window.messageKinds.size());
    for (std::size_t i = 0; i < window.messageKinds.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(window.messageDetails[i],
                  window.messageKinds[i] == JobMessage::UrlWarning ? std::string() : job->LastFailure());
    }
}

const std::string kNoVideoShown = "message: " + JobControl::kNoVideo;
const std::string kWarnShown = "message: " + JobControl::kUrlWarning;

INSTANTIATE_TEST_SUITE_P(
    Cases, JobEnds,
    testing::Values(EndCase{"PageWithoutThumbnail",
                            [](JobSpine& t, FixtureServer&) {
                                t.site.route("/index/old.html", Response::text("<html>gone</html>"));
                                return t.site.url("/index/old.html");
                            },
                            [](JobSpine&) { return std::vector<std::string>{kNoVideoShown}; },
                            {},
                            false,
                            "no thumbnail address"},
                    EndCase{"PageFetchFails",
                            [](JobSpine& t, FixtureServer&) { return t.site.url("/index/missing.html"); },
                            [](JobSpine&) { return std::vector<std::string>{kError}; },
                            {},
                            true,
                            "/index/missing.html failed: HTTP/1.1 404 Not Found"},
                    EndCase{"TextWithoutHttpWarnsThenFails",
                            [](JobSpine& t, FixtureServer&) {
                                return "127.0.0.1:" + std::to_string(t.site.port()) + "/x";
                            },
                            [](JobSpine&) {
                                return std::vector<std::string>{kWarnShown, kError};
                            },
                            {},
                            true,
                            "failed: Refused address"},
                    EndCase{"LinkWithoutNameSavesDotFlv",
                            [](JobSpine& t, FixtureServer&) {
                                t.ServeVideo("unnamed", Response::generated(1000));
                                // The same page under a link without the "host/index/" form.
                                t.site.route("/watch/unnamed.html",
                                             Response::text(VideoPage(t.site.url("/media/unnamed.jpg"))));
                                return t.site.url("/watch/unnamed.html");
                            },
                            [](JobSpine& t) {
                                return std::vector<std::string>{
                                    t.Finished((t.VideoFolder() / ".flv").string())};
                            },
                            {".flv"},
                            false,
                            ""},
                    EndCase{"VideoNotFound",
                            [](JobSpine& t, FixtureServer&) {
                                return t.ServeVideo("gone",
                                                    Response::text("no such video", 404, "Not Found"));
                            },
                            [](JobSpine&) { return std::vector<std::string>{kError}; },
                            {},
                            false,
                            "/media/gone.flv failed: HTTP/1.1 404 Not Found"}),
    [](const testing::TestParamInfo<EndCase>& info) { return std::string(info.param.name); });

// What the server sees at each request: while the page is fetched the job is busy and the search is off;
// while the video downloads the job is still busy and the search is back.
TEST_F(JobSpine, PageFetchRunsBusyWithTheSearchOffAndTheDownloadWithItOn) {
    struct Seen {
        std::atomic<int> requests{0};
        std::atomic<bool> busy{false};
        std::atomic<bool> searchEnabled{true};
    } page, video;
    auto record = [this](Seen& seen, Response response) {
        return [this, &seen, response](const test::Request&) {
            seen.busy = Busy.load();
            seen.searchEnabled = window.searchEnabled.load();
            ++seen.requests;
            return response;
        };
    };
    site.route(PagePath("state"), record(page, Response::text(VideoPage(site.url("/media/state.jpg")))));
    site.route("/media/state.flv", record(video, Response::generated(1000)));
    Drop(site.url(PagePath("state")));
    ASSERT_EQ(page.requests, 1);
    EXPECT_TRUE(page.busy);
    EXPECT_FALSE(page.searchEnabled);
    ASSERT_EQ(video.requests, 1);
    EXPECT_TRUE(video.busy);
    EXPECT_TRUE(video.searchEnabled);
    EXPECT_TRUE(window.searchEnabled);
    EXPECT_FALSE(Busy);
}

TEST_F(JobSpine, RedirectedVideoHoldsOnlyTheFinalBody) {
    FixtureServer other;
    other.route("/store/r.flv", Response::generated(5000));
    auto redirect =
        Response::redirect(302, "http://localhost:" + std::to_string(other.port()) + "/store/r.flv");
    redirect.body = "redirect body that must not land in the file";
    const auto link = ServeVideo("r", redirect);
    Drop(link);
    EXPECT_EQ(ReadFile(VideoFolder() / "r.flv"), FixtureServer::patternBytes(5000));
}

// Only the whole, plain video counts: an encoded page and video are decoded, a partial or otherwise encoded
// answer is the download error and leaves no file.
TEST_F(JobSpine, OnlyTheWholePlainVideoIsSaved) {
    const std::string video = FixtureServer::patternBytes(200'000);
    const auto encoded = [](std::string body, const std::string& encoding) {
        Response response = Response::text(std::move(body));
        response.headers.emplace_back("Content-Encoding", encoding);
        return response;
    };
    struct Case {
        const char* name;
        Response page;       // the video page's answer, made from its text
        Response video;      // the video's answer
        std::string failure; // what the kept reason holds; empty: the video is saved
    };
    const std::string pageText = VideoPage(site.url("/media/clip.jpg"));
    const std::vector<Case> cases = {
        {"gzip page and video", encoded(test::Compress(pageText, test::Wrapper::Gzip), "gzip"),
         encoded(test::Compress(video, test::Wrapper::Gzip), "gzip"), ""},
        {"deflate page, x-gzip video", encoded(test::Compress(pageText, test::Wrapper::Zlib), "deflate"),
         encoded(test::Compress(video, test::Wrapper::Gzip), "x-gzip"), ""},
        {"206 without a range asked for", Response::text(pageText),
         Response::text(video.substr(0, 100'000), 206, "Partial Content"),
         "failed: Partial answer to a request for the whole body: HTTP/1.1 206 Partial Content"},
        {"br video", Response::text(pageText), encoded(video, "br"),
         "failed: Unsupported Content-Encoding: br"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        window.shown.clear();
        site.route(PagePath("clip"), c.page);
        site.route("/media/clip.flv", c.video);
        Drop(site.url(PagePath("clip")));
        const auto saved = VideoFolder() / "clip.flv";
        if (c.failure.empty()) {
            EXPECT_EQ(window.shown, std::vector<std::string>{Finished(saved.string())});
            EXPECT_TRUE(ReadFile(saved) == video) << "the saved file is not the server's file";
            fs::remove(saved);
        } else {
            EXPECT_EQ(window.shown, std::vector<std::string>{kError});
            EXPECT_NE(job->LastFailure().find(c.failure), std::string::npos) << job->LastFailure();
        }
        EXPECT_EQ(FilesInVideoFolder(), std::vector<std::string>{});
        EXPECT_FALSE(Busy);
    }
}

TEST_F(JobSpine, ExistingTargetIsReplaced) {
    fs::create_directory(VideoFolder());
    std::ofstream(VideoFolder() / "clip.flv") << "an older, longer file that must go away entirely";
    Drop(ServeVideo("clip", Response::generated(100)));
    EXPECT_EQ(ReadFile(VideoFolder() / "clip.flv"), FixtureServer::patternBytes(100));
    EXPECT_EQ(FilesInVideoFolder(), std::vector<std::string>{"clip.flv"});
}

TEST_F(JobSpine, MissingVideoFolderFailsTheDownload) {
    programFolder = root.path().toStdString() + "/no/such/program/";
    job = std::make_unique<JobControl>(window, channel, programFolder);
    Drop(ServeVideo("v", Response::generated(100)));
    EXPECT_EQ(window.shown, std::vector<std::string>{kError});
    EXPECT_FALSE(fs::exists(root.path().toStdString() + "/no"));
    EXPECT_EQ(site.requestCount(), 1u) << "the video itself is never requested";
}

TEST_F(JobSpine, StopDuringTransferEndsSilentlyAndLeavesNothing) {
    auto slow = Response::generated(4'000'000);
    slow.blockDelay = std::chrono::milliseconds(20);
    const auto link = ServeVideo("slow", slow);
    Drop(link, [&] {
        ASSERT_TRUE(test::WaitUntil([&] { return !window.gauge.empty() && window.gauge.back() > 0; }));
        EXPECT_TRUE(window.stripVisible);
        job->Button1Click();
    });
    EXPECT_TRUE(window.shown.empty());
    EXPECT_TRUE(FilesInVideoFolder().empty()) << "neither the target nor the scratch file";
    EXPECT_FALSE(window.stripVisible);
    EXPECT_FALSE(StopRequested);
}

TEST_F(JobSpine, StopRightAfterTheWorkerStartsIsNeverLost) {
    auto slow = Response::generated(2'000'000);
    slow.blockDelay = std::chrono::milliseconds(20);
    const auto link = ServeVideo("slow", slow);
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        window.shown.clear();
        DroppedUrl = link;
        channel->sendMessage(WM_LINK_DROPPED);
        job->Button1Click(); // the worker may not have made its client yet
        ASSERT_TRUE(test::WaitUntil([] { return !Busy; }, 20000));
        EXPECT_TRUE(window.shown.empty());
        EXPECT_TRUE(FilesInVideoFolder().empty());
    }
}

TEST_F(JobSpine, VideoGoesThroughTheProxyAndThePageDoesNot) {
    FixtureServer proxy;
    setenv("http_proxy", proxy.url("/").c_str(), 1);
    site.route("/index/p.html", Response::text(VideoPage(site.url("/media/p.jpg"))));
    proxy.route("/media/p.flv", Response::generated(1234));
    Drop(site.url("/index/p.html"));
    EXPECT_EQ(ReadFile(VideoFolder() / ".flv"), FixtureServer::patternBytes(1234));
    ASSERT_EQ(site.requestCount(), 1u);
    EXPECT_EQ(site.requests()[0].target, "/index/p.html");
    ASSERT_EQ(proxy.requestCount(), 1u);
    EXPECT_EQ(proxy.requests()[0].target, site.url("/media/p.flv"));
}

TEST_F(JobSpine, VideoRequestCarriesNoneOfThePageCookies) {
    auto page = Response::text(VideoPage(site.url("/media/c.jpg")));
    page.headers.push_back({"Set-Cookie", "session=abc; Path=/"});
    site.route("/index/c.html", page);
    site.route("/media/c.flv", Response::generated(10));
    Drop(site.url("/index/c.html"));
    Drop(site.url("/index/c.html"));
    ASSERT_EQ(site.requestCount(), 4u);
    const auto requests = site.requests();
    EXPECT_EQ(requests[1].header("Cookie"), "");
    EXPECT_EQ(requests[2].header("Cookie"), "session=abc") << "the page client keeps cookies between jobs";
    EXPECT_EQ(requests[3].header("Cookie"), "");
}

// A window call that throws, at each step of a job's start and end: the job ends (or, once its worker runs,
// goes on to its end), the window is given back, and the next job works.
TEST_F(JobSpine, AWindowCallThatThrowsStillGivesTheWindowBack) {
    enum class Page { Video, Missing, WithoutVideo, VideoMissing };
    struct Case {
        const char* call; // the window call that throws std::bad_alloc, once
        Page page;
        bool answerYes;
        std::vector<std::string> shown; // "finished" stands for the finished question
        bool stripUntouched;            // the job ends before the strip is shown: it stays as it was
        bool saved;
    };
    const Case cases[] = {
        {"ProcessPendingMessages()", Page::Video, false, {kError}, true, false},
        {"SetGauge(0)", Page::Video, false, {kError}, true, false},
        {"SetSearchEnabled(false)", Page::Video, false, {kError}, true, false},
        {"ShowBusyCursor(true)", Page::Video, false, {kError}, true, false},
        {"ShowBusyCursor(false)", Page::Video, false, {kError}, true, false},
        {"SetSearchEnabled(true)", Page::Video, false, {kError}, true, false},
        {"ShowMessage()", Page::Missing, false, {}, true, false},
        {"ShowMessage()", Page::WithoutVideo, false, {}, false, false},
        {"SetProgressStripVisible(true)", Page::Video, false, {"finished"}, false, true},
        {"AskYesNo()", Page::Video, false, {}, false, true},
        {"OpenFolder()", Page::Video, true, {"finished"}, false, true},
        {"ShowMessage()", Page::VideoMissing, false, {}, false, false},
    };
    int round = 0;
    for (const Case& c : cases) {
        const std::string name = "fault-" + std::to_string(++round);
        SCOPED_TRACE(name + ": " + c.call);
        std::string link;
        switch (c.page) {
        case Page::Video:
            link = ServeVideo(name, Response::generated(70'000));
            break;
        case Page::Missing:
            link = site.url(PagePath(name));
            site.route(PagePath(name), Response::text("gone", 404, "Not Found"));
            break;
        case Page::WithoutVideo:
            link = site.url(PagePath(name));
            site.route(PagePath(name), Response::text("<html>no thumbnail here</html>"));
            break;
        case Page::VideoMissing:
            link = ServeVideo(name, Response::text("gone", 404, "Not Found"));
            break;
        }
        const auto saved = VideoFolder() / (name + ".flv");
        std::vector<std::string> expected;
        for (const std::string& shown : c.shown)
            expected.push_back(shown == "finished" ? Finished(saved.string()) : shown);
        window.shown.clear();
        window.answers = {c.answerYes};
        window.stripVisible = c.stripUntouched; // a strip left visible by no one must stay so
        window.failingCall = c.call;

        Drop(link);

        EXPECT_EQ(window.failingCall, "") << "the call was made, and threw";
        EXPECT_EQ(window.shown, expected);
        EXPECT_EQ(fs::exists(saved), c.saved);
        EXPECT_EQ(window.stripVisible, c.stripUntouched);
        EXPECT_TRUE(window.searchEnabled);
        EXPECT_FALSE(window.busyCursor);
        EXPECT_FALSE(Busy);
        EXPECT_FALSE(StopRequested);
        EXPECT_NE(job->LastFailure().find("Unexpected failure: std::bad_alloc"), std::string::npos)
            << job->LastFailure();
        window.answers.clear();
        ExpectANormalJobWorks("after-" + name);
    }
}

// What is logged under vantrel.jobs while it lives, with the category turned on.
class JobLogCapture {
public:
    JobLogCapture() {
        s_messages.clear();
        QLoggingCategory::setFilterRules(QStringLiteral("vantrel.jobs.info=true"));
        m_previous =
            qInstallMessageHandler([](QtMsgType, const QMessageLogContext& context, const QString& text) {
                if (context.category && std::string(context.category) == "vantrel.jobs")
                    s_messages.push_back(text.toStdString());
            });
    }
    ~JobLogCapture() {
        qInstallMessageHandler(m_previous);
        QLoggingCategory::setFilterRules(QString());
    }
    JobLogCapture(const JobLogCapture&) = delete;
    JobLogCapture& operator=(const JobLogCapture&) = delete;
    const std::vector<std::string>& messages() const { return s_messages; }

private:
    static inline std::vector<std::string> s_messages; // UI thread: job control logs there
    QtMessageHandler m_previous = nullptr;
};

// The proxy's user and password go in one header to the proxy and nowhere else: not in the request line,
// not in the page fetch, not in "youtube.0", not in a reason logged under vantrel.jobs, where a reason that
// names the proxy names it without them.
TEST_F(JobSpine, ProxyCredentialsGoOnlyInTheHeaderToTheProxy) {
    const std::string authorization = "Basic cHJveHl1c2VyNzpzM2NyQHQhOQ=="; // proxyuser7:s3cr@t!9
    const std::string secrets[] = {"proxyuser7", "s3cr", "cHJveHl1c2VyNzpzM2NyQHQhOQ"};
    const auto holdsASecret = [&](const std::string& text) {
        return std::any_of(std::begin(secrets), std::end(secrets),
                           [&](const std::string& secret) { return text.find(secret) != std::string::npos; });
    };
    FixtureServer proxy;
    test::RefusingPort refusing;
    proxy.route("/media/p.flv", Response::generated(1234));
    proxy.route("/media/q.flv", Response::text("who are you?", 407, "Proxy Authentication Required"));
    struct Case {
        const char* name;
        std::uint16_t proxyPort;
        std::string video;
        std::string failure; // what the logged reason holds; empty: the video arrives
    } cases[] = {
        {"arrives", proxy.port(), "p", ""},
        {"refused by the proxy", proxy.port(), "q", "HTTP/1.1 407 Proxy Authentication Required"},
        {"proxy not there", refusing.port(), "r",
         "Could not connect to 127.0.0.1:" + std::to_string(refusing.port())},
    };
    JobLogCapture log;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string setting =
            "http://proxyuser7:s3cr%40t%219@127.0.0.1:" + std::to_string(c.proxyPort) + "/";
        setenv("http_proxy", setting.c_str(), 1);
        window.shown.clear();
        const auto before = log.messages().size();
        site.route("/index/" + c.video + ".html",
                   Response::text(VideoPage(site.url("/media/" + c.video + ".jpg"))));
        Drop(site.url("/index/" + c.video + ".html"));
        EXPECT_FALSE(holdsASecret(ReadFile("youtube.0")));
        if (c.failure.empty()) {
            EXPECT_EQ(ReadFile(VideoFolder() / ".flv"), FixtureServer::patternBytes(1234));
            EXPECT_EQ(log.messages().size(), before);
        } else {
            EXPECT_EQ(window.shown, std::vector<std::string>{kError});
            ASSERT_EQ(log.messages().size(), before + 1);
            const std::string& logged = log.messages().back();
            EXPECT_NE(logged.find(c.failure), std::string::npos) << logged;
            EXPECT_FALSE(holdsASecret(logged)) << logged;
            EXPECT_FALSE(holdsASecret(job->LastFailure())) << job->LastFailure();
        }
    }
    const auto toProxy = proxy.requests();
    ASSERT_EQ(toProxy.size(), 2u);
    for (const auto& request : toProxy) {
        SCOPED_TRACE(request.target);
        EXPECT_EQ(request.header("Proxy-Authorization"), authorization);
        const std::string line = request.raw.substr(0, request.raw.find("\r\n"));
        EXPECT_EQ(line, "GET " + request.target + " HTTP/1.1");
        EXPECT_EQ(request.target.rfind(site.url("/media/"), 0), 0u) << "the address as given, no user in it";
        // The one header is the only place: none of the secrets in what is left of the request.
        std::string rest = request.raw;
        rest.erase(rest.find("Proxy-Authorization: " + authorization + "\r\n"),
                   std::string("Proxy-Authorization: \r\n").size() + authorization.size());
        EXPECT_FALSE(holdsASecret(rest)) << rest;
    }
    const auto toSite = site.requests();
    ASSERT_EQ(toSite.size(), 3u) << "the three page fetches, direct";
    for (const auto& request : toSite) {
        SCOPED_TRACE(request.target);
        EXPECT_EQ(request.header("Proxy-Authorization"), "");
        EXPECT_FALSE(holdsASecret(request.raw)) << request.raw;
    }
}

// The reasons are for a developer who asks for them: by default the program writes no log.
TEST(JobLog, IsSilentUnlessTurnedOn) {
    if (qEnvironmentVariableIsSet("QT_LOGGING_RULES"))
        GTEST_SKIP() << "QT_LOGGING_RULES is set here";
    EXPECT_FALSE(lcJobs().isInfoEnabled());
    EXPECT_FALSE(lcJobs().isDebugEnabled());
}

} // namespace
} // namespace vantrel
