// The video's download across broken connections: each server below breaks off or answers in its own way,
// and the saved file is the server's file byte for byte, or there is none.
#include "WorkerFixture.h"
#include "support/ExternalServers.h"
#include "support/ResetRelay.h"
#include "support/RunningWorkers.h"

#include <atomic>
#include <charconv>
#include <memory>

namespace vantrel {
namespace {

using test::Cut;
using test::ExternalServer;
using test::FixtureServer;
using test::Request;
using test::Response;

constexpr std::int64_t kSize = 300'000;
constexpr std::int64_t kCutAt = 100'000;
const std::string kEtag = "\"v1\"";
const std::string kLastModified = "Tue, 15 Dec 2026 10:00:00 GMT";

// The file a server sends, whole, or (with `offset`) another file of the same length.
Response Whole(std::int64_t offset = 0) {
    Response r = Response::text(FixtureServer::patternBytes(kSize, offset));
    r.headers.emplace_back("ETag", kEtag);
    return r;
}

Response CutShort(Response r) {
    r.cut = Cut::Close;
    r.cutAt = kCutAt;
    return r;
}

// The start N of "bytes=N-", or -1.
std::int64_t RangeStart(const Request& request) {
    const std::string range = request.header("Range");
    std::int64_t start = -1;
    if (range.rfind("bytes=", 0) == 0)
        std::from_chars(range.data() + 6, range.data() + range.size(), start);
    return start;
}

// A 206 from `start` to the end, claiming `first` and `total` in its Content-Range.
Response Partial(std::int64_t start, std::int64_t first, std::int64_t total) {
    Response r = Response::text(FixtureServer::patternBytes(kSize - start, start), 206, "Partial Content");
    r.headers.emplace_back("ETag", kEtag);
    r.headers.emplace_back("Content-Range", "bytes " + std::to_string(first) + "-" +
                                                std::to_string(kSize - 1) + "/" + std::to_string(total));
    return r;
}

struct Case {
    const char* name;
    std::function<Response(const Request&, int request)> answer; // counted from 0
    bool saved;                                                  // the file is saved, as `expected`
    std::string expected;                                        // the saved file's bytes
    std::vector<std::string> ranges; // the Range header of each request, in order ("" for none)
    std::vector<std::string> ifRanges;
};

const std::string kWhole = FixtureServer::patternBytes(kSize);
const std::string kFrom = "bytes=" + std::to_string(kCutAt) + "-";

const Case kCases[] = {
    {"honours the range",
     [](const Request& q, int n) {
         return n == 0 ? CutShort(Whole()) : Partial(RangeStart(q), RangeStart(q), kSize);
     },
     true,
     kWhole,
     {"", kFrom},
     {"", kEtag}},
    {"validated by Last-Modified alone",
     [](const Request& q, int n) {
         Response r = n == 0 ? CutShort(Whole()) : Partial(RangeStart(q), RangeStart(q), kSize);
         r.headers = {{"Last-Modified", kLastModified}};
         if (n > 0)
             r.headers.emplace_back("Content-Range", "bytes " + std::to_string(RangeStart(q)) + "-" +
                                                         std::to_string(kSize - 1) + "/" +
                                                         std::to_string(kSize));
         return r;
     },
     true,
     kWhole,
     {"", kFrom},
     {"", kLastModified}},
    {"ignores the range",
     [](const Request&, int n) { return n == 0 ? CutShort(Whole()) : Whole(); },
     true,
     kWhole,
     {"", kFrom},
     {"", kEtag}},
    // The file behind the address changed: If-Range no longer matches, so the whole new file comes.
    {"its ETag changes",
     [](const Request&, int n) {
         if (n == 0)
             return CutShort(Whole());
         Response r = Whole(7);
         r.headers = {{"ETag", "\"v2\""}};
         return r;
     },
     true,
     FixtureServer::patternBytes(kSize, 7),
     {"", kFrom},
     {"", kEtag}},
    {"503 with Retry-After",
     [](const Request&, int n) {
         if (n > 0)
             return Whole();
         Response r = Response::text("busy", 503, "Service Unavailable");
         r.headers.emplace_back("Retry-After", "1");
         return r;
     },
     true,
     kWhole,
     {"", ""},
     {"", ""}},
    // A 206 that starts elsewhere is not appended: the next request starts from zero, once.
    {"206 with a wrong start",
     [](const Request& q, int n) {
         if (n == 0)
             return CutShort(Whole());
         return n == 1 ? Partial(RangeStart(q), 0, kSize) : Whole();
     },
     true,
     kWhole,
     {"", kFrom, ""},
     {"", kEtag, ""}},
    {"206 with a wrong total, twice",
     [](const Request& q, int n) {
         if (n % 2 == 0)
             return CutShort(Whole());
         return Partial(RangeStart(q), RangeStart(q), kSize + 1);
     },
     false,
     {},
     {"", kFrom, "", kFrom},
     {"", kEtag, "", kEtag}},
    {"416 to the range",
     [](const Request&, int n) {
         if (n == 0)
             return CutShort(Whole());
         return n == 1 ? Response::text("", 416, "Range Not Satisfiable") : Whole();
     },
     true,
     kWhole,
     {"", kFrom, ""},
     {"", kEtag, ""}},
    // Without ETag or Last-Modified nothing tells the same file from another: each try starts from zero.
    {"no validator",
     [](const Request&, int n) {
         Response r = n == 0 ? CutShort(Whole()) : Whole();
         r.headers.clear();
         return r;
     },
     true,
     kWhole,
     {"", ""},
     {"", ""}},
};

TEST_F(Worker, ResumesOnlyWhatTheServerShowsIsTheSameFile) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        ended = 0;
        notices.clear();
        const std::string path = "/" + std::to_string(&c - kCases) + ".flv";
        auto count = std::make_shared<std::atomic<int>>(0);
        server.route(path, [count, answer = c.answer](const Request& q) { return answer(q, (*count)++); });
        const auto target = dir.filePath(QString::fromStdString(path.substr(1))).toStdString();
        const auto before = server.requestCount();

        EXPECT_EQ(Run(server.url(path), target), c.saved ? WM_DOWNLOAD_DONE : WM_DOWNLOAD_FAILED)
            << last->FailureReason();

        if (c.saved)
            EXPECT_TRUE(Read(target) == c.expected) << "the saved file is not the server's";
        else
            EXPECT_FALSE(fs::exists(target));
        EXPECT_FALSE(fs::exists(target + ".down"));
        const auto requests = server.requests();
        ASSERT_EQ(requests.size() - before, c.ranges.size());
        for (std::size_t i = 0; i < c.ranges.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(requests[before + i].header("Range"), c.ranges[i]);
            EXPECT_EQ(requests[before + i].header("If-Range"), c.ifRanges[i]);
        }
        // The window heard of each reconnect once, not at every try, and that bytes flowed again.
        ASSERT_FALSE(notices.empty());
        for (std::size_t i = 0; i < notices.size(); ++i)
            EXPECT_EQ(notices[i], i % 2 == 0 ? WM_DOWNLOAD_RECONNECTING : WM_DOWNLOAD_RESUMED) << i;
        if (c.saved) {
            EXPECT_EQ(notices.back(), WM_DOWNLOAD_RESUMED);
        }
        if (c.saved && !gauge.empty()) {
            EXPECT_EQ(gauge.back(), 100);
        }
        gauge.clear();
    }
}

// The gauge keeps its place across a resumed try: no value after the break is below the one before it.
TEST_F(Worker, TheGaugeKeepsItsPlaceAcrossAResume) {
    server.route("/v.flv", [count = std::make_shared<std::atomic<int>>(0)](const Request& q) {
        return (*count)++ == 0 ? CutShort(Whole()) : Partial(RangeStart(q), RangeStart(q), kSize);
    });
    const auto target = dir.filePath("v.flv").toStdString();
    EXPECT_EQ(Run(server.url("/v.flv"), target), WM_DOWNLOAD_DONE) << last->FailureReason();
    ASSERT_FALSE(gauge.empty());
    EXPECT_TRUE(std::is_sorted(gauge.begin(), gauge.end()));
    EXPECT_EQ(gauge.back(), 100);
    EXPECT_EQ(Read(target), kWhole);
}

// Stop while the worker waits for its next try ends the download at once and silently, with no file left.
TEST_F(Worker, StopDuringTheWaitBeforeTheNextTryEndsAtOnce) {
    Response busy = Response::text("busy", 503, "Service Unavailable");
    busy.headers.emplace_back("Retry-After", "30");
    server.route("/v.flv", busy);
    const auto target = dir.filePath("v.flv").toStdString();
    auto worker = TGetPage::Create(channel);
    worker->SourceUrl = server.url("/v.flv");
    worker->TargetPath = target;
    worker->RetryWait = std::chrono::milliseconds(10);
    ASSERT_TRUE(worker->Resume());
    ASSERT_TRUE(test::WaitUntil([this] { return !notices.empty(); }, 10000)) << "no reconnect was announced";
    StopRequested = true;
    worker->DisconnectHttp();
    // Far less than the 30 s the server asked for: only Stop can have ended it.
    ASSERT_TRUE(test::WaitUntil([this] { return ended != 0; }, 10000));
    EXPECT_EQ(ended, WM_DOWNLOAD_FAILED);
    EXPECT_EQ(worker->FailureKind(), Failure::Stopped);
    EXPECT_EQ(server.requestCount(), 1u);
    EXPECT_FALSE(fs::exists(target));
    EXPECT_FALSE(fs::exists(target + ".down"));
    EXPECT_TRUE(test::WaitUntil([] { return test::RunningWorkers() == 0; }));
}

// How many lines of an access log hold `text`.
int LinesWith(const std::string& log, const std::string& text) {
    int count = 0;
    for (std::size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1))
        ++count;
    return count;
}

// nginx serves Range, ETag and Last-Modified; the relay in front of it resets every connection after 1 MB,
// directly or with squid in the middle (which passes Range and If-Range on): the 5 MB video arrives whole,
// a 200 first and a 206 for each resumed try.
TEST_F(Worker, ResumesFromNginxBehindALinkThatResetsEveryMegabyte) {
    for (const auto kind : {ExternalServer::Kind::Nginx, ExternalServer::Kind::Squid})
        if (ExternalServer::binary(kind).empty())
            GTEST_SKIP() << "nginx or squid is not installed";
    constexpr std::int64_t size = 5'000'000;
    constexpr std::int64_t resetAfter = 1'000'000;
    QTemporaryDir root;
    {
        std::ofstream(root.filePath("v.flv").toStdString(), std::ios::binary)
            << FixtureServer::patternBytes(size);
    }
    std::string why;
    auto nginx = ExternalServer::start(ExternalServer::Kind::Nginx, root.path().toStdString(), why);
    ASSERT_TRUE(nginx) << why;
    ExternalServer::Options squidOptions;
    squidOptions.user = "vantrel";
    squidOptions.password = "resume";
    auto squid = ExternalServer::start(ExternalServer::Kind::Squid, squidOptions, why);
    ASSERT_TRUE(squid) << why;
    struct Case {
        const char* name;
        bool throughSquid;
    } cases[] = {{"direct", false}, {"through squid", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::ResetRelay relay(nginx->port(), resetAfter);
        ASSERT_NE(relay.port(), 0);
        if (c.throughSquid)
            setenv("http_proxy",
                   ("http://vantrel:resume@127.0.0.1:" + std::to_string(squid->port()) + "/").c_str(), 1);
        else
            unsetenv("http_proxy");
        ended = 0;
        const std::string before = nginx->accessLog();
        const auto target = dir.filePath(c.throughSquid ? "s.flv" : "d.flv").toStdString();

        EXPECT_EQ(Run("http://127.0.0.1:" + std::to_string(relay.port()) + "/v.flv", target),
                  WM_DOWNLOAD_DONE)
            << last->FailureReason();

        EXPECT_TRUE(Read(target) == FixtureServer::patternBytes(size)) << "the saved file is not nginx's";
        EXPECT_FALSE(fs::exists(target + ".down"));
        const std::string log = nginx->accessLog().substr(before.size());
        EXPECT_EQ(LinesWith(log, "\" 200 "), 1) << log;
        EXPECT_GE(LinesWith(log, "\" 206 "), 4) << log;
        EXPECT_EQ(LinesWith(log, "\" 200 ") + LinesWith(log, "\" 206 "), relay.accepted()) << log;
        EXPECT_GE(relay.resets(), 4);
        if (c.throughSquid) {
            EXPECT_GE(LinesWith(squid->accessLog(), "/206 "), 4) << squid->accessLog();
        }
    }
}

// nginx behind a relay that resets every connection after 200 bytes: no try brings enough of the file to
// count, so the download ends with its error after a few connections, and no file.
TEST_F(Worker, ALinkThatCutsEveryConnectionEarlyIsGivenUpOn) {
    if (ExternalServer::binary(ExternalServer::Kind::Nginx).empty())
        GTEST_SKIP() << "nginx is not installed";
    constexpr std::int64_t size = 1'000'000;
    QTemporaryDir root;
    {
        std::ofstream(root.filePath("v.flv").toStdString(), std::ios::binary)
            << FixtureServer::patternBytes(size);
    }
    std::string why;
    auto nginx = ExternalServer::start(ExternalServer::Kind::Nginx, root.path().toStdString(), why);
    ASSERT_TRUE(nginx) << why;
    test::ResetRelay relay(nginx->port(), 200);
    ASSERT_NE(relay.port(), 0);
    const auto target = dir.filePath("v.flv").toStdString();

    EXPECT_EQ(Run("http://127.0.0.1:" + std::to_string(relay.port()) + "/v.flv", target), WM_DOWNLOAD_FAILED);

    EXPECT_EQ(last->FailureKind(), Failure::ConnectionLost) << last->FailureReason();
    EXPECT_LE(relay.accepted(), 40);
    EXPECT_GE(relay.resets(), 1);
    EXPECT_FALSE(fs::exists(target));
    EXPECT_FALSE(fs::exists(target + ".down"));
}

// A server that ends every answer after one MiB of its body (a close, so that the client has every byte
// sent before it): each try counts, and the 30 MiB arrive whole, one MiB a try.
TEST_F(Worker, ALinkThatCutsEveryMebibyteStillBringsTheWholeFile) {
    static constexpr std::int64_t mebibyte = 1 << 20;
    static constexpr std::int64_t size = 30 * mebibyte;
    server.route("/v.flv", [](const Request& q) {
        const std::int64_t start = std::max<std::int64_t>(0, RangeStart(q));
        const std::int64_t sent = std::min(mebibyte, size - start);
        // The whole rest announced, one MiB of it sent.
        Response r = Response::text(FixtureServer::patternBytes(sent, start), start == 0 ? 200 : 206,
                                    start == 0 ? "OK" : "Partial Content");
        r.contentLength = size - start;
        r.headers.emplace_back("ETag", kEtag);
        if (start > 0)
            r.headers.emplace_back("Content-Range", "bytes " + std::to_string(start) + "-" +
                                                        std::to_string(size - 1) + "/" +
                                                        std::to_string(size));
        if (sent < size - start) {
            r.cut = Cut::Close;
            r.cutAt = sent;
        }
        return r;
    });
    const auto target = dir.filePath("v.flv").toStdString();

    // 30 tries: a bound generous enough for a sanitizer build on a loaded machine.
    EXPECT_EQ(Run(server.url("/v.flv"), target, 300000), WM_DOWNLOAD_DONE) << last->FailureReason();

    EXPECT_TRUE(Read(target) == FixtureServer::patternBytes(size)) << "the saved file is not the server's";
    EXPECT_FALSE(fs::exists(target + ".down"));
    EXPECT_EQ(server.requestCount(), 30u);
}

} // namespace
} // namespace vantrel
