#pragma once

#include "http/HttpResult.h"

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>

namespace vantrel {

// Whether a failed try of the video's fetch is tried again, and after how long, so that a server that cuts
// every connection is never hammered. A try counts as progress when the file has grown by kProgressBytes, or
// by kProgressPercent of its whole length, since the last try that counted (bytes past the most the file has
// held); the next try then comes at once. After a try without progress the wait grows from the base (1 s) by
// doubling, to 30 s at most, and an answer's Retry-After is honoured up to 30 s; at most
// kTriesWithoutProgress tries in a row may make none. Whatever the waits, no more than kTriesPerSpan tries
// start in any span of kSpanInBases base waits (10 s): each try opens a connection.
//
// The plan keeps no clock of its own: the times come from the caller, so that its rules can be checked
// without waiting.
class RetryPlan {
public:
    using Clock = std::chrono::steady_clock;

    static constexpr int kTriesWithoutProgress = 5;
    static constexpr std::chrono::milliseconds kLongestWait{30000};
    static constexpr std::int64_t kProgressBytes = 1 << 20;
    static constexpr std::int64_t kProgressPercent = 5;
    static constexpr int kTriesPerSpan = 10;
    static constexpr int kSpanInBases = 10;

    explicit RetryPlan(std::chrono::milliseconds base) : m_base(base) {}

    // The kinds worth another try: a lost connection, a time-out while reading the body, no connection, and
    // the statuses 408, 429, 500, 502, 503 and 504.
    static bool isTransient(const HttpResult& failure);
    // A try starts at `now`.
    void started(Clock::time_point now);
    // After a failed transient try, with the bytes the file held at its end and the file's whole length (0:
    // unknown): the wait that the rules of progress ask before the next, or nothing when the tries are spent.
    std::optional<std::chrono::milliseconds> next(const HttpResult& failure, std::int64_t kept,
                                                  std::int64_t total);
    // How long from `now` until another try may start within the span's limit; 0 when it may at once.
    std::chrono::milliseconds spanWait(Clock::time_point now) const;

private:
    std::chrono::milliseconds m_base;
    std::int64_t m_reached = 0;             // the most bytes the file has held
    std::int64_t m_counted = 0;             // what it held at the last try that counted as progress
    int m_dry = 0;                          // tries in a row without progress
    std::deque<Clock::time_point> m_starts; // of the last kTriesPerSpan tries
};

} // namespace vantrel
