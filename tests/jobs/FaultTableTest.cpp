// Every fault a server, the network or the disk can cause, for the page fetch and for the video fetch:
// the job ends with the error message, the flags clear, nothing but the scratch page is left, an earlier
// video under the target's name survives, and the next job works.
#include "JobHarness.h"
#include "http/CookieJar.h"
#include "support/BlockingResolver.h"
#include "support/ExternalServers.h"
#include "support/OwnNames.h"
#include "support/RefusingPort.h"
#include "support/RunningWorkers.h"
#include "support/TestPki.h"

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <memory>
#include <netinet/in.h>
#include <optional>
#include <pthread.h>
#include <sstream>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace vantrel {
namespace {

using namespace std::chrono_literals;
using namespace test;

// Bodies of error answers carry this, so a file holding it shows an error body that got through.
const std::string kErrorBody = "error body that must never reach a file";
const std::string kEarlierVideo = "an earlier video under the target's name that must survive";

// Where the faulty fetch is sent.
enum class Where {
    Served,       // the site answers `answer` on the faulty path
    Refused,      // a loopback port nobody listens on
    Unresolvable, // a host under ".invalid", which never resolves
    Tls,          // nginx over TLS with `certificate`, and `nginxLocations` in its configuration
};

// Which fetch of the job meets the fault.
enum class Leg { Page, Video };

struct Fault {
    const char* name;
    Where where = Where::Served;
    std::function<Response(const std::string& path, std::uint16_t sitePort)> answer;
    int requestsAtFault = 1; // requests that reach the faulty path (Served only)
    bool pageOnly = false;   // a fault of the page fetch alone: the video has no such bound
    // Instead of `answer`: a new answer for each request at the faulty path, counted from 0.
    std::function<Response(const std::string& path, int request)> eachRequest = nullptr;
    // The page fetch's bound on the whole for this fault, shortened from the program's 60 s; 0: kept.
    int pageFetchBoundMs = 0;
    const char* certificate = nullptr; // Tls only: the test PKI's case
    // Tls only: more of nginx's configuration; "SITE" stands for the site's "http://127.0.0.1:<port>".
    const char* nginxLocations = "";
};

// The page fetch's size bound, which youtube.0 never passes.
constexpr std::uintmax_t kPageBound = 16 << 20;

// A redirect to itself whose every answer sets many new cookies, after interim heads that set more.
Response CookieStorm(const std::string& path, int request) {
    Response response = Response::redirect(302, path);
    response.interimHeads = 10;
    for (int i = 0; i < 1000; ++i)
        response.headers.emplace_back("Set-Cookie",
                                      "s" + std::to_string(request) + "_" + std::to_string(i) + "=1; Path=/");
    return response;
}

// The cookies a request sent.
std::vector<std::string> CookiesOf(const Request& request) {
    std::vector<std::string> cookies;
    std::istringstream header(request.header("Cookie"));
    for (std::string cookie; std::getline(header, cookie, ';');)
        cookies.push_back(cookie.substr(cookie.find_first_not_of(' ')));
    return cookies;
}

Response CutAt(Response response, test::Cut how, std::int64_t at) {
    response.cut = how;
    response.cutAt = at;
    return response;
}

const std::string kPaddedHead =
    "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\nX-Padding: " + std::string(200, 'p') + "\r\n\r\n" +
    FixtureServer::patternBytes(1000);

const Fault kFaults[] = {
    {"ConnectionRefused", Where::Refused, {}},
    {"NameNotFound", Where::Unresolvable, {}},
    {"ResetBeforeTheStatusLine", Where::Served,
     [](const std::string&, std::uint16_t) { return CutAt(Response::generated(1000), Cut::Reset, -1); }},
    {"ResetInsideTheHeaders", Where::Served,
     [](const std::string&, std::uint16_t) {
         return CutAt(Response::rawBytes(kPaddedHead), Cut::Reset,
                      static_cast<std::int64_t>(kPaddedHead.find("X-Padding") + 100));
     }},
    {"ResetInsideTheBody", Where::Served,
     [](const std::string&, std::uint16_t) {
         return CutAt(Response::generated(300'000), Cut::Reset, 100'000);
     }},
    {"MalformedStatusLine", Where::Served,
     [](const std::string&, std::uint16_t) {
         return Response::rawBytes("HTTP/1.1 2x0 OK\r\nContent-Length: 5\r\n\r\nhello");
     }},
    {"HeadersOverTheParserLimit", Where::Served,
     [](const std::string&, std::uint16_t) {
         return Response::rawBytes(
             "HTTP/1.1 200 OK\r\nContent-Length: 5\r\nX-Big: " + std::string(70'000, 'h') + "\r\n\r\nhello");
     }},
    {"BadChunkSize", Where::Served,
     [](const std::string&, std::uint16_t) {
         return Response::rawBytes(
             "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\nhello\r\n0\r\n\r\n");
     }},
    {"BodyCutShort", Where::Served,
     [](const std::string&, std::uint16_t) {
         return CutAt(Response::generated(300'000), Cut::Close, 100'000);
     }},
    {"StallBeforeTheStatusLinePastReadTimeout", Where::Served,
     [](const std::string&, std::uint16_t) { return CutAt(Response::generated(1000), Cut::Stall, -1); }},
    {"StallInsideTheBodyPastReadTimeout", Where::Served,
     [](const std::string&, std::uint16_t) {
         return CutAt(Response::generated(300'000), Cut::Stall, 100'000);
     }},
    {"RedirectLoopPast15Requests", Where::Served,
     [](const std::string& path, std::uint16_t) { return Response::redirect(302, path); }, 15},
    // The site itself does not speak TLS: the handshake waits in vain for its answer.
    {"RedirectToHttpsOnAServerWithoutTls", Where::Served,
     [](const std::string& path, std::uint16_t port) {
         return Response::redirect(302, "https://127.0.0.1:" + std::to_string(port) + path);
     }},
    {"TlsExpiredCertificate", Where::Tls, {}, 1, false, nullptr, 0, "expired"},
    {"TlsSelfSignedCertificate", Where::Tls, {}, 1, false, nullptr, 0, "selfsigned"},
    {"TlsWrongHost", Where::Tls, {}, 1, false, nullptr, 0, "wronghost"},
    {"TlsMissingIntermediate", Where::Tls, {}, 1, false, nullptr, 0, "nointermediate"},
    // A fetch that went secure is not followed back into the clear.
    {"TlsRedirectToPlainHttp",
     Where::Tls,
     {},
     1,
     false,
     nullptr,
     0,
     "good",
     "location / { return 302 SITE$request_uri; }"},
    {"RedirectWithoutLocation", Where::Served,
     [](const std::string&, std::uint16_t) { return Response::text(kErrorBody, 302, "Found"); }},
    {"ServerError500WithBody", Where::Served,
     [](const std::string&, std::uint16_t) {
         return Response::text(kErrorBody, 500, "Internal Server Error");
     }},
    {"NotFound404WithBody", Where::Served,
     [](const std::string&, std::uint16_t) { return Response::text(kErrorBody, 404, "Not Found"); }},
    // One byte each 100 ms: each wait is far inside the read time-out, the whole far past the fetch's bound.
    {"TricklePastTheFetchBound", Where::Served,
     [](const std::string&, std::uint16_t) {
         Response response = Response::generated(100'000);
         response.blockSize = 1;
         response.blockDelay = 100ms;
         return response;
     },
     1, true, nullptr, 2000},
    {"EndlessInterimHeads", Where::Served,
     [](const std::string&, std::uint16_t) {
         Response response = Response::text("never reached");
         response.interimHeads = -1;
         return response;
     }},
    {"EndlessPage", Where::Served, [](const std::string&, std::uint16_t) { return Response::endless(); }, 1,
     true},
    // Each redirect body is read in part, then the redirect is followed: the loop ends at its limit.
    {"EndlessRedirectBodyLoop", Where::Served,
     [](const std::string& path, std::uint16_t) {
         Response response = Response::endless(302, "Found");
         response.headers.emplace_back("Location", path);
         return response;
     },
     15},
    {"CookieStormRedirectLoop", Where::Served, {}, 15, false, CookieStorm},
};

// The video's fetch is tried again after a passing failure, so the faults of that kind are met at each try:
// five tries that bring no bytes, or one that brings some and five more that bring none (a reset may lose
// a few bytes, so a later try can bring some more and count as new).
struct VideoTries {
    const char* fault;
    int least, most;
};
const VideoTries kVideoTries[] = {
    {"ResetBeforeTheStatusLine", 5, 5},
    {"ResetInsideTheHeaders", 5, 5},
    {"ResetInsideTheBody", 6, 12},
    {"BodyCutShort", 6, 12},
    {"StallInsideTheBodyPastReadTimeout", 6, 12},
    {"ServerError500WithBody", 5, 5},
};

// Test names and failure reports show the fault by name.
void PrintTo(const Fault& fault, std::ostream* out) {
    *out << fault.name;
}
void PrintTo(Leg leg, std::ostream* out) {
    *out << (leg == Leg::Page ? "page fetch" : "video fetch");
}

class FaultTable : public JobHarness, public testing::WithParamInterface<std::tuple<Fault, Leg>> {};

// Every fault with the fetches it applies to.
std::vector<std::tuple<Fault, Leg>> FaultCases() {
    std::vector<std::tuple<Fault, Leg>> cases;
    for (const Fault& fault : kFaults) {
        cases.emplace_back(fault, Leg::Page);
        if (!fault.pageOnly)
            cases.emplace_back(fault, Leg::Video);
    }
    return cases;
}

TEST_P(FaultTable, EndsWithTheErrorAndLosesNothing) {
    const auto& [fault, leg] = GetParam();
    // The unresolvable host is not found among names of the test's own, and no look-up leaves the machine.
    std::optional<OwnNames> names;
    if (fault.where == Where::Unresolvable)
        names.emplace();

    fs::create_directories(VideoFolder());
    WriteFile(VideoFolder() / "clip.flv", kEarlierVideo);
    if (fault.pageFetchBoundMs > 0)
        ReopenWithPageFetchBound(fault.pageFetchBoundMs);

    RefusingPort refusing;
    ASSERT_NE(refusing.port(), 0);
    std::string base = site.url("");
    if (fault.where == Where::Refused)
        base = "http://127.0.0.1:" + std::to_string(refusing.port());
    else if (fault.where == Where::Unresolvable)
        base = "http://vantrel-fault.invalid";
    std::unique_ptr<ExternalServer> tls;
    if (fault.where == Where::Tls) {
        if (ExternalServer::binary(ExternalServer::Kind::Nginx).empty())
            GTEST_SKIP() << "nginx is not installed";
        std::string why;
        const TestPki* pki = TestPki::shared(why);
        ASSERT_TRUE(pki) << why;
        pki->trust();
        std::string locations = fault.nginxLocations;
        if (const auto at = locations.find("SITE"); at != std::string::npos)
            locations.replace(at, 4, site.url(""));
        tls =
            ExternalServer::startNginxTls(root.path().toStdString(), *pki, fault.certificate, why, locations);
        ASSERT_TRUE(tls) << why;
        base = tls->url("");
    }

    const std::string faultPath = leg == Leg::Page ? PagePath("clip") : "/media/clip.flv";
    if (fault.where == Where::Served && fault.eachRequest) {
        auto count = std::make_shared<std::atomic<int>>(0);
        site.route(faultPath, [count, each = fault.eachRequest, faultPath](const Request&) {
            return each(faultPath, (*count)++);
        });
    } else if (fault.where == Where::Served) {
        site.route(faultPath, fault.answer(faultPath, site.port()));
    }
    std::string link = base + PagePath("clip");
    if (leg == Leg::Video) {
        site.route(PagePath("clip"), Response::text(VideoPage(base + "/media/clip.jpg")));
        link = site.url(PagePath("clip"));
    }

    Drop(link);

    EXPECT_EQ(window.shown, std::vector<std::string>{kErrorShown});
    EXPECT_FALSE(Busy);
    EXPECT_FALSE(StopRequested);
    EXPECT_FALSE(window.stripVisible);
    EXPECT_TRUE(window.searchEnabled);
    EXPECT_EQ(Tree(), (std::vector<std::string>{InVideoFolder("clip.flv"), "youtube.0"}));
    EXPECT_EQ(ReadFile(VideoFolder() / "clip.flv"), kEarlierVideo);
    EXPECT_EQ(ReadFile("youtube.0").find(kErrorBody), std::string::npos)
        << "an error body reached the page file";
    EXPECT_LE(fs::file_size("youtube.0"), kPageBound);

    const auto requests = site.requests();
    const auto atFault = std::count_if(requests.begin(), requests.end(),
                                       [&](const Request& r) { return r.target == faultPath; });
    const auto tries = std::find_if(std::begin(kVideoTries), std::end(kVideoTries),
                                    [&](const VideoTries& t) { return std::string(t.fault) == fault.name; });
    // The window showed that it reconnects while the tries went on, and not once the job had ended.
    const auto& reconnecting = window.reconnectingChanges;
    for (std::size_t i = 0; i < reconnecting.size(); ++i)
        EXPECT_EQ(reconnecting[i], i % 2 == 0) << "change " << i;
    EXPECT_FALSE(window.reconnecting);
    if (leg == Leg::Video && tries != std::end(kVideoTries)) {
        EXPECT_GE(atFault, tries->least) << "the video was not tried again as planned";
        EXPECT_LE(atFault, tries->most) << "the video was not tried again as planned";
        EXPECT_FALSE(reconnecting.empty()) << "the window never showed that it reconnects";
    } else {
        if (fault.where == Where::Served || fault.where == Where::Tls) {
            EXPECT_TRUE(reconnecting.empty()) << "a failure that is not tried again showed a reconnect";
        }
        EXPECT_EQ(atFault, fault.where == Where::Served ? fault.requestsAtFault : 0)
            << "the fault was not met as planned";
    }
    if (leg == Leg::Video) {
        ASSERT_FALSE(requests.empty());
        EXPECT_EQ(requests.front().target, PagePath("clip")) << "the page fetch itself must have worked";
    }
    if (tls) {
        // A certificate that does not check out sends nothing; a refused redirect was asked for once.
        const std::string log = tls->accessLog();
        EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), std::string(fault.certificate) == "good" ? 1 : 0)
            << log;
    }

    ExpectANormalJobWorks("next");
    EXPECT_EQ(ReadFile(VideoFolder() / "clip.flv"), kEarlierVideo);
    // Cookies stay bounded, and none come from interim heads; the window's client keeps them for the next
    // job.
    for (const Request& request : site.requests()) {
        const auto cookies = CookiesOf(request);
        EXPECT_LE(cookies.size(), static_cast<std::size_t>(CookieJar::kMaxCookiesPerHost)) << request.target;
        for (const std::string& cookie : cookies)
            EXPECT_NE(cookie.rfind("interim", 0), 0u) << "a cookie of an interim head was kept: " << cookie;
    }
}

INSTANTIATE_TEST_SUITE_P(Faults, FaultTable, testing::ValuesIn(FaultCases()),
                         [](const testing::TestParamInfo<FaultTable::ParamType>& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) == Leg::Page ? "_Page" : "_Video");
                         });

using TrickleVideo = JobHarness;

TEST_F(TrickleVideo, ArrivesThoughItOutlastsThePageFetchBound) {
    // Only the page fetch has a bound on the whole: the video has only the read time-out for each wait.
    ReopenWithPageFetchBound(1000);
    Response video = Response::generated(25);
    video.blockSize = 1;
    video.blockDelay = 100ms;
    const auto link = ServeVideo("clip", video);
    Drop(link);
    const auto saved = VideoFolder() / "clip.flv";
    EXPECT_EQ(window.shown, std::vector<std::string>{Finished(saved.string())});
    EXPECT_EQ(ReadFile(saved), FixtureServer::patternBytes(25));
    EXPECT_EQ(Tree(), (std::vector<std::string>{InVideoFolder("clip.flv"), "youtube.0"}));
}

// Something planted under the name of a file the job writes: the job fails before it writes a byte
// through it, leaves it as it was, and the next job works once it is gone.
class PlantedFile : public JobHarness {
public:
    enum class Kind { Symlink, Fifo, FifoWithAReader, Directory };

    // Plants `kind` at `path`; a symlink points to "victim.txt" in the temporary folder.
    void Plant(Kind kind, const fs::path& path) {
        switch (kind) {
        case Kind::Symlink:
            fs::create_symlink(Victim(), path);
            break;
        case Kind::Fifo:
        case Kind::FifoWithAReader:
            ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0) << std::strerror(errno);
            if (kind == Kind::FifoWithAReader) {
                // With a reader, a writer's open succeeds: only the type check can refuse it.
                reader = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
                ASSERT_GE(reader, 0) << std::strerror(errno);
            }
            break;
        case Kind::Directory:
            fs::create_directory(path);
            break;
        }
    }

    bool StillPlanted(Kind kind, const fs::path& path) const {
        switch (kind) {
        case Kind::Symlink:
            return fs::is_symlink(path) && fs::read_symlink(path) == Victim();
        case Kind::Fifo:
        case Kind::FifoWithAReader:
            return fs::is_fifo(fs::symlink_status(path));
        case Kind::Directory:
            return fs::is_directory(fs::symlink_status(path)) && fs::is_empty(path);
        }
        return false;
    }

    void Unplant(const fs::path& path) {
        if (reader >= 0)
            ::close(reader);
        reader = -1;
        fs::remove(path);
    }

    void TearDown() override {
        if (reader >= 0)
            ::close(reader);
        JobHarness::TearDown();
    }

    fs::path Victim() const { return fs::path(root.path().toStdString()) / "victim.txt"; }

    int reader = -1;
};

TEST_F(PlantedFile, FailsTheJobAndWritesNothingThroughIt) {
    using Kind = PlantedFile::Kind;
    struct Case {
        const char* name;
        Kind kind;
        bool atScratch; // the video's scratch file; else the scratch page youtube.0
    };
    const Case cases[] = {
        {"symlink at the scratch file", Kind::Symlink, true},
        {"FIFO at the scratch file", Kind::Fifo, true},
        {"FIFO with a reader at the scratch file", Kind::FifoWithAReader, true},
        {"directory at the scratch file", Kind::Directory, true},
        {"symlink at youtube.0", Kind::Symlink, false},
        {"FIFO at youtube.0", Kind::Fifo, false},
        {"FIFO with a reader at youtube.0", Kind::FifoWithAReader, false},
        {"directory at youtube.0", Kind::Directory, false},
    };
    const std::string victim = "the file a planted symlink points to, which must stay as it is";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        window.shown.clear();
        fs::remove_all(VideoFolder());
        fs::remove("youtube.0");
        fs::create_directories(VideoFolder());
        WriteFile(VideoFolder() / "clip.flv", kEarlierVideo);
        WriteFile(Victim(), victim);
        const fs::path planted = c.atScratch ? VideoFolder() / "clip.flv.down" : fs::path("youtube.0");
        Plant(c.kind, planted);
        const std::size_t requestsBefore = site.requestCount();

        Drop(ServeVideo("clip", Response::generated(100'000)));

        EXPECT_EQ(window.shown, std::vector<std::string>{kErrorShown});
        EXPECT_FALSE(Busy);
        EXPECT_FALSE(StopRequested);
        EXPECT_TRUE(StillPlanted(c.kind, planted));
        EXPECT_EQ(ReadFile(Victim()), victim);
        EXPECT_EQ(ReadFile(VideoFolder() / "clip.flv"), kEarlierVideo);
        // Only the planted thing, the earlier video, the victim and (after a page fetch) youtube.0.
        std::vector<std::string> expected{InVideoFolder("clip.flv"), "victim.txt"};
        if (c.kind != Kind::Directory)
            expected.push_back(c.atScratch ? InVideoFolder("clip.flv.down") : "youtube.0");
        if (c.atScratch)
            expected.push_back("youtube.0");
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(Tree(), expected);
        // A planted youtube.0 fails the job before the page is asked for; a planted scratch file before
        // the video is.
        EXPECT_EQ(site.requestCount() - requestsBefore, c.atScratch ? 1u : 0u);

        Unplant(planted);
        ExpectANormalJobWorks("next");
        fs::remove(VideoFolder() / "next.flv");
        EXPECT_EQ(ReadFile(Victim()), victim);
    }
}

// A home or a "My Videos" that is itself a symlink is the user's own: only a symlink in the last part of
// a path is refused.
using SymlinkedFolders = JobHarness;

TEST_F(SymlinkedFolders, StillTakeTheDownload) {
    const fs::path base = root.path().toStdString();
    fs::create_directories(base / "real-program");
    fs::create_directories(base / "real-videos");
    fs::create_directory_symlink(base / "real-program", base / "linked-program");
    fs::create_directory_symlink(base / "real-videos", base / "real-program" / "My Videos");
    CloseWindow();
    programFolder = (base / "linked-program").string() + "/";
    OpenWindow();

    Drop(ServeVideo("clip", Response::generated(70'000)));

    EXPECT_EQ(window.shown, std::vector<std::string>{Finished(programFolder + "My Videos/clip.flv")});
    EXPECT_EQ(ReadFile(base / "real-videos" / "clip.flv"), FixtureServer::patternBytes(70'000));
    EXPECT_EQ(Tree(), (std::vector<std::string>{"real-videos/clip.flv", "youtube.0"}));
}

// Stop and the window's close while a name look-up hangs: neither waits for it.
using HangingLookUp = JobHarness;

TEST_F(HangingLookUp, StopEndsTheDownloadAndTheWindowClosesWhileItHangs) {
    BlockingResolver resolver;
    // The page comes from the site's address; the video from a name, whose look-up hangs.
    const std::string videoBase = "http://video.vantrel-hang.test:" + std::to_string(site.port());
    const auto link = ServeVideo("clip", Response::generated(1000), videoBase);
    DroppedUrl = link;
    channel->sendMessage(WM_LINK_DROPPED);
    ASSERT_TRUE(Busy);
    ASSERT_TRUE(resolver.waitForLookUps(1));

    job->Button1Click();
    EXPECT_TRUE(WaitUntil([] { return !Busy; }, 30000)) << "the stopped job did not end";
    job->Button1Click(); // a second click, with no job left
    CloseWindow();
    EXPECT_TRUE(WaitUntil([] { return test::RunningWorkers() == 0; }, 30000));

    EXPECT_EQ(resolver.returned(), 0) << "all of it must have happened while the look-up still hung";
    EXPECT_FALSE(resolver.gaveUp());
    EXPECT_TRUE(window.shown.empty()) << "a stopped job ends without a message";
    EXPECT_EQ(Tree(), std::vector<std::string>{"youtube.0"});
}

TEST_F(HangingLookUp, TheWindowClosesAfterAPageFetchThatGaveUpOnIt) {
    BlockingResolver resolver;
    // The page fetch gives up on the look-up after its connect time-out; its client keeps nothing waiting.
    Drop("http://page.vantrel-hang.test:" + std::to_string(site.port()) + PagePath("clip"));
    EXPECT_EQ(window.shown, std::vector<std::string>{kErrorShown});
    CloseWindow();

    EXPECT_EQ(resolver.returned(), 0) << "the window must have closed while the look-up still hung";
    EXPECT_FALSE(resolver.gaveUp());
    EXPECT_EQ(site.requestCount(), 0u);
}

// The program folder on a 1 MiB tmpfs, mounted for the test when it runs as root.
class DiskFull : public JobHarness {
public:
    void SetUp() override {
        JobHarness::SetUp();
        if (::geteuid() != 0)
            GTEST_SKIP() << "mounting a small tmpfs needs root";
        if (::mount("tmpfs", programFolder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV | MS_NOEXEC,
                    "size=1m,mode=0755") != 0)
            GTEST_SKIP() << "cannot mount a tmpfs on the program folder: " << std::strerror(errno);
        mounted = true;
    }

    void TearDown() override {
        JobHarness::TearDown();
        if (!mounted)
            return;
        // Every worker has ended, so the mount is idle; a lazy unmount is the bounded fallback.
        for (int attempt = 0; attempt < 50; ++attempt) {
            if (::umount2(programFolder.c_str(), 0) == 0)
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        EXPECT_EQ(::umount2(programFolder.c_str(), MNT_DETACH), 0) << std::strerror(errno);
    }

    bool mounted = false;
};

TEST_F(DiskFull, DownloadFailsWithTheErrorAndLeavesNoHalfFile) {
    struct Case {
        const char* name;
        std::int64_t earlierSize; // an earlier video under the target's name; 0: none
        std::int64_t videoSize;
    };
    const Case cases[] = {
        {"video larger than the disk", 0, 2'000'000},
        {"video that fits only without the earlier one", 600'000, 600'000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        window.shown.clear();
        fs::remove_all(VideoFolder());
        fs::create_directories(VideoFolder());
        const std::string earlier(static_cast<std::size_t>(c.earlierSize), 'e');
        std::vector<std::string> expected{"youtube.0"};
        if (c.earlierSize > 0) {
            WriteFile(VideoFolder() / "clip.flv", earlier);
            expected.insert(expected.begin(), InVideoFolder("clip.flv"));
        }

        const auto before = site.requests().size();
        Drop(ServeVideo("clip", Response::generated(c.videoSize)));

        EXPECT_EQ(window.shown, std::vector<std::string>{kErrorShown});
        // The system's reason is kept, and a full disk is not tried again.
        EXPECT_NE(job->LastFailure().find("No space left on device"), std::string::npos)
            << job->LastFailure();
        const auto requests = site.requests();
        EXPECT_EQ(std::count_if(requests.begin() + static_cast<std::ptrdiff_t>(before), requests.end(),
                                [](const Request& r) { return r.target == "/media/clip.flv"; }),
                  1);
        EXPECT_EQ(Tree(), expected) << "neither a half file under the target's name nor the scratch file";
        if (c.earlierSize > 0) {
            EXPECT_EQ(ReadFile(VideoFolder() / "clip.flv"), earlier);
        }
        EXPECT_FALSE(Busy);
        EXPECT_FALSE(StopRequested);
        // The space the scratch file took is free again.
        ExpectANormalJobWorks("small");
        fs::remove(VideoFolder() / "small.flv");
    }
}

// While it lives, a new thread asks for a stack larger than the address space, so none can be made: the
// system's answer when it runs out of threads or memory.
class NoNewThreads {
public:
    NoNewThreads() {
        pthread_getattr_default_np(&m_saved);
        pthread_attr_t huge;
        pthread_attr_init(&huge);
        pthread_attr_setstacksize(&huge, std::size_t{1} << 62);
        m_active = pthread_setattr_default_np(&huge) == 0;
        pthread_attr_destroy(&huge);
    }
    ~NoNewThreads() {
        if (m_active)
            pthread_setattr_default_np(&m_saved);
        pthread_attr_destroy(&m_saved);
    }
    NoNewThreads(const NoNewThreads&) = delete;
    NoNewThreads& operator=(const NoNewThreads&) = delete;
    bool active() const { return m_active; }

private:
    pthread_attr_t m_saved;
    bool m_active = false;
};

using NoWorkerThread = JobHarness;

TEST_F(NoWorkerThread, EndsTheJobWithTheErrorAndTheNextJobWorks) {
    const auto link = ServeVideo("clip", Response::generated(1000));
    {
        NoNewThreads noThreads;
        ASSERT_TRUE(noThreads.active());
        DroppedUrl = link;
        channel->sendMessage(WM_LINK_DROPPED);
    }
    EXPECT_FALSE(Busy) << "a job without a worker must not stay busy: every later drop would be refused";
    EXPECT_FALSE(StopRequested);
    EXPECT_EQ(window.shown, std::vector<std::string>{kErrorShown});
    EXPECT_FALSE(window.stripVisible);
    EXPECT_TRUE(window.searchEnabled);
    EXPECT_EQ(test::RunningWorkers(), 0) << "a worker that never started is not running";
    EXPECT_EQ(Tree(), std::vector<std::string>{"youtube.0"});
    EXPECT_EQ(site.requestCount(), 1u) << "only the page";
    ExpectANormalJobWorks("next");
}

} // namespace
} // namespace vantrel
