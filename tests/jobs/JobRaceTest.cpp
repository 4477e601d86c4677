// Stop landing at every phase of a job, and the window closing mid-download, many times in a row. Meant to
// run under ThreadSanitizer and AddressSanitizer as well: each round is a real worker against a real client.
#include "JobHarness.h"

#include <chrono>
#include <gtest/gtest.h>
#include <thread>

namespace vantrel {
namespace {

using namespace test;
using namespace std::chrono_literals;

constexpr int kRounds = 8;

// Spins on the UI thread, without handling messages, until `done` holds; bounded.
bool SpinUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 10s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::yield();
    }
    return true;
}

// A different moment each round, so a phase that cannot be hit exactly is crossed at many points.
std::chrono::microseconds DelayForRound(int round) {
    return std::chrono::microseconds(round * round * 40);
}

enum class Phase {
    BeforeTheWorkerStarts,      // a Stop click is already queued when the drop arrives
    WhileItsClientIsMade,       // the scratch file exists; the connection is being made
    MidBody,                    // progress has been shown
    AfterTheBody,               // the last progress value, 100, has arrived
    WhileTheFileIsPutInPlace,   // the scratch file has just gone
    AfterTheEndMessageIsPosted, // the worker has reported; its message is not handled yet
};

struct PhaseCase {
    const char* name;
    Phase phase;
    bool transferFinished; // Stop lands after the whole body arrived: "finished" is a right end too
    bool mustFinish;       // the file was already in place when Stop landed
};

void PrintTo(const PhaseCase& c, std::ostream* out) {
    *out << c.name;
}

Response SlowVideo() {
    auto video = Response::generated(2'000'000);
    video.blockDelay = 10ms;
    return video;
}

constexpr std::int64_t kQuickSize = 300'000;

class StopAtEveryPhase : public JobHarness, public testing::WithParamInterface<PhaseCase> {
public:
    fs::path Target() const { return VideoFolder() / "clip.flv"; }
    std::string Scratch() const { return Target().string() + ".down"; }

    // Arranges the Stop of one round; returns what runs while the job runs, if anything. A hook fires once:
    // it clears `armed` rather than itself, as a function must not be replaced while it runs.
    std::function<void()> ArrangeStop(Phase phase, std::chrono::microseconds delay) {
        armed = true;
        const auto stopOnce = [this, delay] {
            if (!armed)
                return;
            armed = false;
            std::this_thread::sleep_for(delay);
            job->Button1Click();
        };
        switch (phase) {
        case Phase::BeforeTheWorkerStarts:
            window.beforePendingMessages = stopOnce;
            return nullptr;
        case Phase::WhileItsClientIsMade:
            return [this, stopOnce] {
                ASSERT_TRUE(SpinUntil([this] { return fs::exists(Scratch()); }));
                stopOnce();
            };
        case Phase::MidBody:
            return [this, stopOnce] {
                ASSERT_TRUE(WaitUntil([this] { return !progress.empty() && progress.back() > 0; }));
                stopOnce();
            };
        case Phase::AfterTheBody:
            onProgress = [stopOnce](int percent) {
                if (percent == 100)
                    stopOnce();
            };
            return nullptr;
        case Phase::WhileTheFileIsPutInPlace:
            return [this, stopOnce] {
                ASSERT_TRUE(SpinUntil([this] { return fs::exists(Scratch()) || fs::exists(Target()); }));
                ASSERT_TRUE(SpinUntil([this] { return !fs::exists(Scratch()); }));
                stopOnce();
            };
        case Phase::AfterTheEndMessageIsPosted:
            beforeMessage = [stopOnce](unsigned message, std::uint64_t) {
                if (message == WM_DOWNLOAD_DONE || message == WM_DOWNLOAD_FAILED)
                    stopOnce();
            };
            return nullptr;
        }
        return nullptr;
    }

    bool armed = false;
};

TEST_P(StopAtEveryPhase, EndsCleanlyEveryTime) {
    const PhaseCase& c = GetParam();
    const bool quick = c.transferFinished;
    const std::string link = ServeVideo("clip", quick ? Response::generated(kQuickSize) : SlowVideo());
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        window.shown.clear();
        progress.clear();
        const std::size_t requestsBefore = site.requestCount();

        Drop(link, ArrangeStop(c.phase, DelayForRound(round)));
        EXPECT_FALSE(armed) << "the Stop never landed";
        window.beforePendingMessages = nullptr;
        onProgress = nullptr;
        beforeMessage = nullptr;

        const bool finished = window.shown == std::vector<std::string>{Finished(Target().string())};
        if (finished) {
            EXPECT_TRUE(c.transferFinished) << "a Stop before the end of the transfer ended in success";
            EXPECT_EQ(ReadFile(Target()), FixtureServer::patternBytes(kQuickSize)) << "finished, so complete";
            EXPECT_EQ(Tree(), (std::vector<std::string>{InVideoFolder("clip.flv"), "youtube.0"}));
        } else {
            EXPECT_FALSE(c.mustFinish) << "the file was in place, yet the job did not finish";
            EXPECT_TRUE(window.shown.empty()) << "a stopped job ends without a message";
            EXPECT_EQ(Tree(), std::vector<std::string>{"youtube.0"})
                << "neither the target nor the scratch file";
        }
        if (c.phase == Phase::BeforeTheWorkerStarts) {
            EXPECT_EQ(site.requestCount(), requestsBefore + 1)
                << "only the page: the video is never asked for";
        }
        EXPECT_FALSE(Busy);
        EXPECT_FALSE(StopRequested);
        EXPECT_FALSE(window.stripVisible);
        EXPECT_TRUE(window.searchEnabled);
        fs::remove(Target());
        if (HasFatalFailure())
            return;
    }
    ExpectANormalJobWorks("next");
}

INSTANTIATE_TEST_SUITE_P(
    Phases, StopAtEveryPhase,
    testing::Values(PhaseCase{"BeforeTheWorkerStarts", Phase::BeforeTheWorkerStarts, false, false},
                    PhaseCase{"WhileItsClientIsMade", Phase::WhileItsClientIsMade, false, false},
                    PhaseCase{"MidBody", Phase::MidBody, false, false},
                    PhaseCase{"AfterTheBody", Phase::AfterTheBody, true, false},
                    PhaseCase{"WhileTheFileIsPutInPlace", Phase::WhileTheFileIsPutInPlace, true, true},
                    PhaseCase{"AfterTheEndMessageIsPosted", Phase::AfterTheEndMessageIsPosted, true, true}),
    [](const testing::TestParamInfo<PhaseCase>& info) { return std::string(info.param.name); });

using WindowClose = JobHarness;

// The window goes while its worker runs: nothing reaches the destroyed window, no scratch file stays, and a
// video that is there is whole. A Stop just before the close is tried on every other round.
TEST_F(WindowClose, MidDownloadDropsTheWorkersMessagesAndLosesNothing) {
    auto video = Response::generated(400'000);
    video.blockDelay = 5ms;
    const std::string link = ServeVideo("clip", video);
    const auto target = VideoFolder() / "clip.flv";
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        window.shown.clear();
        progress.clear();
        DroppedUrl = link;
        channel->sendMessage(WM_LINK_DROPPED);
        ASSERT_TRUE(Busy) << "the worker must be running";
        WaitUntil([] { return false; }, round * 12); // lets progress through for a while
        if (round % 2 == 1)
            job->Button1Click();
        const auto shownBefore = window.shown;
        const auto progressBefore = progress.size();

        CloseWindow();
        ASSERT_TRUE(WaitUntil([] { return test::RunningWorkers() == 0; }, 30000));
        WaitUntil([] { return false; }, 20); // whatever the worker posted would arrive now

        EXPECT_EQ(window.shown, shownBefore) << "the closed window was reached";
        EXPECT_EQ(progress.size(), progressBefore) << "progress reached the closed window";
        const auto tree = Tree();
        if (fs::exists(target)) {
            EXPECT_EQ(ReadFile(target), FixtureServer::patternBytes(400'000))
                << "a video that is there is whole";
            EXPECT_EQ(tree, (std::vector<std::string>{InVideoFolder("clip.flv"), "youtube.0"}));
        } else {
            EXPECT_EQ(tree, std::vector<std::string>{"youtube.0"});
        }
        fs::remove(target);
        OpenWindow();
    }
    ExpectANormalJobWorks("next");
}

} // namespace
} // namespace vantrel
