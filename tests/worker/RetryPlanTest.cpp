// The rules that keep the video's tries from hammering a server, with the times given to the plan: nothing
// here waits.
#include "worker/RetryPlan.h"

#include <gtest/gtest.h>
#include <optional>
#include <vector>

namespace vantrel {
namespace {

using namespace std::chrono_literals;
using Clock = RetryPlan::Clock;

// 1,048,576 bytes. The cases treat it as the gain that counts as progress when the length is
// unknown, and also when a MiB is below 5% of the file.
constexpr std::int64_t kMiB = 1 << 20;

HttpResult Lost() {
    return HttpResult::failed(Failure::ConnectionLost, "Connection error: Connection reset by peer");
}

// A 503 that carries the given Retry-After text. The cases pass a number of seconds, a number
// beyond the cap, and text that is no number.
HttpResult Busy(std::string retryAfter) {
    HttpResult busy = HttpResult::errorStatus(503, "HTTP/1.1 503 Service Unavailable");
    busy.retryAfter = std::move(retryAfter);
    return busy;
}

// Each try gives the bytes the file holds at its end and the wait the plan must return, with
// nullopt meaning give up. For example, at 200 bytes of 1,000,000 the gain never reaches 5%
// (50,000), so the waits double 1, 2, 4, 8 s, and the fifth try without progress gets nullopt.
TEST(RetryPlan, OnlyATryThatMadeProgressComesAtOnce) {
    struct Try {
        std::int64_t kept; // the file's bytes at the try's end
        std::optional<std::chrono::milliseconds> wait;
        HttpResult failure = Lost();
    };
    struct Case {
        const char* name;
        std::int64_t total; // 0: unknown
        std::chrono::milliseconds base;
        std::vector<Try> tries;
    };
    const std::nullopt_t end = std::nullopt;
    // Progress is measured from the highest count already credited. In the 300,000-byte case, 5%
    // is 15,000: 114,999 is 14,999 past 100,000 and waits, while 115,000 comes at once. A fall to
    // 50,000 counts as no progress.
    const Case cases[] = {
        {"a cutter after 200 bytes of 1 MB: five tries",
         1'000'000,
         1000ms,
         {{200, 1000ms}, {400, 2000ms}, {600, 4000ms}, {800, 8000ms}, {1000, end}}},
        {"a cutter every MiB of 30 MiB",
         30 * kMiB,
         1000ms,
         {{kMiB, 0ms}, {2 * kMiB, 0ms}, {3 * kMiB, 0ms}, {4 * kMiB, 0ms}}},
        {"5% of the file counts, less does not",
         1'000'000,
         1000ms,
         {{50'000, 0ms}, {99'999, 1000ms}, {100'000, 0ms}, {149'999, 1000ms}}},
        {"small tries count together once they reach 5%",
         1'000'000,
         1000ms,
         {{20'000, 1000ms}, {40'000, 2000ms}, {60'000, 0ms}, {80'000, 1000ms}}},
        {"unknown length: a MiB counts",
         0,
         1000ms,
         {{kMiB - 1, 1000ms}, {kMiB, 0ms}, {2 * kMiB - 1, 1000ms}, {2 * kMiB, 0ms}}},
        {"bytes the file held before count once",
         300'000,
         1000ms,
         {{100'000, 0ms}, {100'000, 1000ms}, {50'000, 2000ms}, {114'999, 4000ms}, {115'000, 0ms}}},
        {"a larger base doubles to 30 s at most",
         1'000'000,
         10'000ms,
         {{0, 10'000ms}, {0, 20'000ms}, {0, 30'000ms}, {0, 30'000ms}, {0, end}}},
        {"Retry-After up to 30 s",
         1'000'000,
         1000ms,
         {{0, 3000ms, Busy("3")}, {0, 30'000ms, Busy("120")}, {0, 4000ms, Busy("soon")}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh plan for each case, so the doubling and the credited bytes never carry over
        // between cases.
        RetryPlan plan(c.base);
        for (std::size_t i = 0; i < c.tries.size(); ++i) {
            SCOPED_TRACE(i);
            // Arguments are the failure, the bytes kept and the total, where 0 means unknown. The
            // result is the wait before the next try, or nullopt.
            EXPECT_EQ(plan.next(c.tries[i].failure, c.tries[i].kept, c.total), c.tries[i].wait);
        }
    }
}

// spanWait returns how long until fewer than ten starts fall in the last ten base waits (10 s
// here). With ten starts 100 ms apart from 0, asked at 1 s: 0 + 10 s - 1 s = 9 s. With eleven
// starts, the oldest of the last ten is at 100 ms, so at 10 s the answer is 100 ms.
TEST(RetryPlan, NoMoreThanTenTriesStartInTenBaseWaits) {
    struct Case {
        const char* name;
        std::vector<std::chrono::milliseconds> starts; // since the first
        std::chrono::milliseconds asked;               // when the next try would start
        std::chrono::milliseconds wait;
    };
    const auto every = [](std::chrono::milliseconds step, int count) {
        std::vector<std::chrono::milliseconds> starts;
        for (int i = 0; i < count; ++i)
            starts.push_back(step * i);
        return starts;
    };
    const Case cases[] = {
        {"nine tries at once", every(0ms, 9), 0ms, 0ms},
        {"ten tries at once", every(0ms, 10), 0ms, 10'000ms},
        {"ten in the first second", every(100ms, 10), 1000ms, 9000ms},
        {"the eleventh after the span", every(100ms, 11), 10'000ms, 100ms},
        {"ten spread over the span", every(1000ms, 10), 10'000ms, 0ms},
    };
    // The clock's zero time point: every start is an exact offset, and no real clock is read.
    const Clock::time_point zero{};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RetryPlan plan(1000ms);
        for (const auto start : c.starts)
            plan.started(zero + start);
        EXPECT_EQ(plan.spanWait(zero + c.asked), c.wait);
    }
}

// The plan run as the worker runs it, on a clock of the test's own: whatever the server does, every span of
// 10 s holds at most 10 tries, and a server that cuts every connection early is given up on.
TEST(RetryPlan, AServerThatCutsEveryConnectionIsNeverHammered) {
    struct Case {
        const char* name;
        std::int64_t total;
        std::int64_t perTry; // the bytes each try brings before its cut
        bool finishes;
    };
    const Case cases[] = {
        {"200 bytes of 1 MB", 1'000'000, 200, false},
        {"a MiB of 30 MiB", 30 * kMiB, kMiB, true},
        {"100 000 bytes of 1 GiB", 1024 * kMiB, 100'000, false},
        {"a MiB less a head of 30 MiB", 30 * kMiB, kMiB - 300, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RetryPlan plan(1000ms);
        Clock::time_point now{};
        std::vector<Clock::time_point> starts;
        std::int64_t kept = 0;
        bool finished = false;
        // The guard bounds the loop at 1000 tries, so a plan that never gives up still ends the
        // test.
        for (int guard = 0; guard < 1000 && !finished; ++guard) {
            plan.started(now);
            starts.push_back(now);
            now += 50ms; // the try itself
            // Each try adds perTry bytes, capped at the total so the last try can end the run
            // exactly.
            kept = std::min(c.total, kept + c.perTry);
            if (kept == c.total) {
                finished = true;
                break;
            }
            const auto wait = plan.next(Lost(), kept, c.total);
            if (!wait)
                break;
            // The next try starts after both the plan's backoff and the ten-in-ten span allow it.
            now += std::max(*wait, plan.spanWait(now));
        }
        EXPECT_EQ(finished, c.finishes);
        // A given-up run must stop within 40 starts. At 100,000 bytes a try in 1 GiB, no MiB
        // gathers within five tries, so the plan gives up before any progress is credited.
        EXPECT_LE(starts.size(), c.finishes ? 1000u : 40u);
        // Any start and the tenth before it lie at least 10 s apart, which is the span rule seen
        // over the whole run.
        for (std::size_t i = 10; i < starts.size(); ++i)
            EXPECT_GE(starts[i] - starts[i - 10], 10'000ms) << "try " << i;
        if (!c.finishes) {
            EXPECT_LE(now - starts.front(), 180'000ms) << "given up on within 3 minutes";
        }
    }
}

} // namespace
} // namespace vantrel
