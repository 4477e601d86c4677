// Every fault a server, the network or the disk can cause, for the page fetch and for the video fetch:
// the job ends with the error message, the flags clear, nothing but the scratch page is left, an earlier
// video under the target's name survives, and the next job works.
#include "JobHarness.h"
#include "support/RefusingPort.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <pthread.h>
#include <sstream>
#include <sys/mount.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace vantrel {
namespace {

using namespace test;

// Bodies of error answers carry this, so a file holding it shows an error body that got through.
const std::string kErrorBody = "error body that must never reach a file";
const std::string kEarlierVideo = "an earlier video under the target's name that must survive";

bool IsLoopbackAddress(const std::string& address) {
    return address.rfind("127.", 0) == 0 || address == "::1";
}

// Empty when looking up a name under ".invalid" cannot send anything off this machine, else the reason.
// Only the hosts file and DNS servers on loopback count as local; anything else may ask the network.
std::string WhyNameLookupMayLeaveLoopback() {
    std::ifstream nsswitch("/etc/nsswitch.conf");
    std::string line;
    std::string sources = "dns files"; // glibc's default without a hosts line
    while (std::getline(nsswitch, line))
        if (line.rfind("hosts:", 0) == 0)
            sources = line.substr(6);
    std::istringstream words(sources);
    for (std::string source; words >> source;) {
        if (source.front() == '[' || source.back() == ']' || source == "files" || source == "myhostname")
            continue; // an action such as [NOTFOUND=return], or a local source
        if (source != "dns")
            return "host names are looked up through \"" + source + "\", which may ask the network";
        std::ifstream resolv("/etc/resolv.conf");
        while (std::getline(resolv, line)) {
            std::istringstream fields(line);
            std::string key, server;
            if (fields >> key >> server && key == "nameserver" && !IsLoopbackAddress(server))
                return "a look-up would ask the DNS server " + server + ", which is not on loopback";
        }
    }
    return {};
}

// Where the faulty fetch is sent.
enum class Where {
    Served,       // the site answers `answer` on the faulty path
    Refused,      // a loopback port nobody listens on
    Unresolvable, // a host under ".invalid", which never resolves
};

// Which fetch of the job meets the fault.
enum class Leg { Page, Video };

struct Fault {
    const char* name;
    Where where = Where::Served;
    std::function<Response(const std::string& path, std::uint16_t sitePort)> answer;
    int requestsAtFault = 1; // requests that reach the faulty path (Served only)
};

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
    {"RedirectToHttps", Where::Served,
     [](const std::string& path, std::uint16_t port) {
         return Response::redirect(302, "https://127.0.0.1:" + std::to_string(port) + path);
     }},
    {"RedirectWithoutLocation", Where::Served,
     [](const std::string&, std::uint16_t) { return Response::text(kErrorBody, 302, "Found"); }},
    {"ServerError500WithBody", Where::Served,
     [](const std::string&, std::uint16_t) {
         return Response::text(kErrorBody, 500, "Internal Server Error");
     }},
    {"NotFound404WithBody", Where::Served,
     [](const std::string&, std::uint16_t) { return Response::text(kErrorBody, 404, "Not Found"); }},
};

// Test names and failure reports show the fault by name.
void PrintTo(const Fault& fault, std::ostream* out) {
    *out << fault.name;
}
void PrintTo(Leg leg, std::ostream* out) {
    *out << (leg == Leg::Page ? "page fetch" : "video fetch");
}

class FaultTable : public JobHarness, public testing::WithParamInterface<std::tuple<Fault, Leg>> {};

TEST_P(FaultTable, EndsWithTheErrorAndLosesNothing) {
    const auto& [fault, leg] = GetParam();
    if (fault.where == Where::Unresolvable)
        if (const auto why = WhyNameLookupMayLeaveLoopback(); !why.empty())
            GTEST_SKIP() << "name look-up is not tried: " << why;

    fs::create_directories(VideoFolder());
    WriteFile(VideoFolder() / "clip.flv", kEarlierVideo);

    RefusingPort refusing;
    ASSERT_NE(refusing.port(), 0);
    std::string base = site.url("");
    if (fault.where == Where::Refused)
        base = "http://127.0.0.1:" + std::to_string(refusing.port());
    else if (fault.where == Where::Unresolvable)
        base = "http://vantrel-fault.invalid";

    const std::string faultPath = leg == Leg::Page ? PagePath("clip") : "/media/clip.flv";
    if (fault.where == Where::Served)
        site.route(faultPath, fault.answer(faultPath, site.port()));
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

    const auto requests = site.requests();
    const auto atFault = std::count_if(requests.begin(), requests.end(),
                                       [&](const Request& r) { return r.target == faultPath; });
    EXPECT_EQ(atFault, fault.where == Where::Served ? fault.requestsAtFault : 0)
        << "the fault was not met as planned";
    if (leg == Leg::Video) {
        ASSERT_FALSE(requests.empty());
        EXPECT_EQ(requests.front().target, PagePath("clip")) << "the page fetch itself must have worked";
    }

    ExpectANormalJobWorks("next");
    EXPECT_EQ(ReadFile(VideoFolder() / "clip.flv"), kEarlierVideo);
}

INSTANTIATE_TEST_SUITE_P(Faults, FaultTable,
                         testing::Combine(testing::ValuesIn(kFaults), testing::Values(Leg::Page, Leg::Video)),
                         [](const testing::TestParamInfo<FaultTable::ParamType>& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) == Leg::Page ? "_Page" : "_Video");
                         });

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

        Drop(ServeVideo("clip", Response::generated(c.videoSize)));

        EXPECT_EQ(window.shown, std::vector<std::string>{kErrorShown});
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
    EXPECT_EQ(TGetPage::RunningCount(), 0) << "a worker that never started is not running";
    EXPECT_EQ(Tree(), std::vector<std::string>{"youtube.0"});
    EXPECT_EQ(site.requestCount(), 1u) << "only the page";
    ExpectANormalJobWorks("next");
}

} // namespace
} // namespace vantrel
