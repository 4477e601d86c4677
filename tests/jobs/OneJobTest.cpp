// One job from its first hand-over to its end: a second start is refused, and an end message from any worker
// but the current job's ends nothing.
#include "JobHarness.h"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>

namespace vantrel {
namespace {

using namespace test;
using namespace std::chrono_literals;

class OneJob : public JobHarness {
public:
    void SetUp() override {
        JobHarness::SetUp();
        beforeMessage = [this](unsigned message, std::uint64_t wParam) {
            if (message == WM_DOWNLOAD_DONE || message == WM_DOWNLOAD_FAILED)
                ends.push_back({message, wParam});
        };
    }

    // A video slow enough that an end message posted as it starts is handled long before its own: the
    // order of the two is checked, so a run where it came first anyway fails rather than passes.
    std::string SlowVideo(const std::string& name) {
        auto video = Response::generated(kSlowSize);
        video.blockDelay = 20ms;
        return ServeVideo(name, video);
    }
    static constexpr std::int64_t kSlowSize = 300'000;

    struct End {
        unsigned message;
        std::uint64_t wParam;
        bool operator==(const End&) const = default;
    };
    bool Seen(const End& end) const { return std::find(ends.begin(), ends.end(), end) != ends.end(); }

    std::vector<End> ends;   // every end message handled, in order
    End previous{};          // the end of the job before
    FixtureServer strangers; // serves the other workers
};

TEST_F(OneJob, AnEndMessageFromAnotherWorkerEndsNothing) {
    strangers.route("/stranger.flv", Response::generated(5000));
    struct Case {
        const char* name;
        // Posts the end message of someone else's worker while the job runs; the end it posted.
        std::function<End(OneJob&)> postStale;
    };
    const Case cases[] = {
        {"another worker that saved its video",
         [](OneJob& t) {
             auto stranger = TGetPage::Create(t.channel);
             stranger->SourceUrl = t.strangers.url("/stranger.flv");
             stranger->TargetPath = t.root.filePath("stranger.flv").toStdString();
             EXPECT_TRUE(stranger->Resume());
             return End{WM_DOWNLOAD_DONE, stranger->Id()};
         }},
        {"another worker that failed",
         [](OneJob& t) {
             auto stranger = TGetPage::Create(t.channel);
             stranger->SourceUrl = t.strangers.url("/nowhere.flv");
             stranger->TargetPath = t.root.filePath("nowhere.flv").toStdString();
             EXPECT_TRUE(stranger->Resume());
             return End{WM_DOWNLOAD_FAILED, stranger->Id()};
         }},
        {"an end message that names no worker",
         [](OneJob& t) {
             t.channel->postMessage(WM_DOWNLOAD_DONE);
             return End{WM_DOWNLOAD_DONE, 0};
         }},
        {"the end message of the job before, once more",
         [](OneJob& t) {
             t.channel->postMessage(WM_DOWNLOAD_FAILED, t.previous.wParam);
             return End{WM_DOWNLOAD_FAILED, t.previous.wParam};
         }},
    };
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = "held-" + std::to_string(++round);
        const auto link = SlowVideo(name);
        const auto saved = VideoFolder() / (name + ".flv");
        ends.clear();
        window.shown.clear();
        End stale{};

        Drop(link, [&] {
            stale = c.postStale(*this);
            ASSERT_TRUE(WaitUntil([&] { return Seen(stale); }, 20000)) << "the stale end message never came";
            EXPECT_TRUE(Busy) << "the job goes on";
            EXPECT_TRUE(window.stripVisible);
            EXPECT_TRUE(window.shown.empty()) << "no box for an end that is not the job's";
        });

        EXPECT_EQ(window.shown, std::vector<std::string>{Finished(saved.string())})
            << "one end box, the job's";
        EXPECT_TRUE(ReadFile(saved) == FixtureServer::patternBytes(kSlowSize)) << "the job's video, whole";
        ASSERT_EQ(ends.size(), 2u) << "the stale end and the job's own";
        EXPECT_EQ(ends.front(), stale);
        EXPECT_NE(ends.back().wParam, stale.wParam);
        EXPECT_EQ(ends.back().message, WM_DOWNLOAD_DONE);
        EXPECT_FALSE(window.stripVisible);
        ASSERT_TRUE(WaitUntil([] { return test::RunningWorkers() == 0; }, 20000));
        // The job's end is taken once: nothing later shows a second box.
        WaitUntil([] { return false; }, 50);
        EXPECT_EQ(window.shown.size(), 1u);
        previous = ends.back();
        if (HasFatalFailure())
            return;
    }
    ExpectANormalJobWorks("after-the-stale-ends");
}

TEST_F(OneJob, AHandOverDuringTheStartsOwnMessageProcessingIsRefused) {
    const auto link = ServeVideo("first", Response::generated(70'000));
    FixtureServer other;
    const std::string second = other.url(PagePath("second"));
    int handedOver = 0;
    window.beforePendingMessages = [&] {
        // As a second paste waiting in the queue would: the drop target has taken its text and sends it.
        if (handedOver++ > 0)
            return;
        DroppedUrl = second;
        channel->sendMessage(WM_LINK_DROPPED);
    };
    window.answers = {false};

    Drop(link);

    const auto saved = VideoFolder() / "first.flv";
    EXPECT_EQ(window.shown, std::vector<std::string>{Finished(saved.string())}) << "one job, one end box";
    EXPECT_TRUE(ReadFile(saved) == FixtureServer::patternBytes(70'000)) << "the first link's video, whole";
    EXPECT_EQ(other.requestCount(), 0u) << "the second link is never fetched";
    EXPECT_EQ(handedOver, 1) << "no second start ran";
    EXPECT_EQ(ReadFile("youtube.0"), VideoPage(site.url("/media/first.jpg"))) << "the first link's page";
    window.beforePendingMessages = nullptr;
    ExpectANormalJobWorks("after-the-refused-start");
}

TEST_F(OneJob, EachMessageTellsTheWindowWhatItSays) {
    struct Case {
        const char* name;
        std::function<std::string(OneJob&)> link;
        std::vector<JobMessage> kinds;
    };
    const Case cases[] = {
        {"text without http whose fetch fails",
         [](OneJob& t) { return "127.0.0.1:" + std::to_string(t.site.port()) + "/x"; },
         {JobMessage::UrlWarning, JobMessage::DownloadError}},
        {"a page without a video",
         [](OneJob& t) {
             t.site.route(PagePath("none"), Response::text("<html>none</html>"));
             return t.site.url(PagePath("none"));
         },
         {JobMessage::NoVideo}},
        {"a video that is missing",
         [](OneJob& t) { return t.ServeVideo("gone", Response::text("gone", 404, "Not Found")); },
         {JobMessage::DownloadError}},
        {"a video that arrives",
         [](OneJob& t) { return t.ServeVideo("fine", Response::generated(1000)); },
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        window.messageKinds.clear();
        Drop(c.link(*this));
        EXPECT_EQ(window.messageKinds, c.kinds);
    }
}

} // namespace
} // namespace vantrel
