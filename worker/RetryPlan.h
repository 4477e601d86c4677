#pragma once

#include "http/HttpResult.h"

#include <chrono>
#include <cstdint>
#include <optional>

namespace vantrel {

// Whether a failed try of the video's fetch is tried again, and after how long. A try that brought new
// bytes resets the count and the wait, and the next comes at once; after a try without, the wait grows
// from the base (1 s) by doubling, to 30 s at most, and an answer's Retry-After is honoured up to 30 s. At
// most kTriesWithoutBytes tries in a row may bring none.
class RetryPlan {
public:
    static constexpr int kTriesWithoutBytes = 5;
    static constexpr std::chrono::milliseconds kLongestWait{30000};

    explicit RetryPlan(std::chrono::milliseconds base) : m_base(base) {}

    // The kinds worth another try: a lost connection, a time-out while reading the body, no connection, and
    // the statuses 408, 429, 500, 502, 503 and 504.
    static bool isTransient(const HttpResult& failure);
    // After a failed transient try, with the bytes the file held at its end: the wait before the next, or
    // nothing when the tries are spent.
    std::optional<std::chrono::milliseconds> next(const HttpResult& failure, std::int64_t kept);
    // Whether the last try counted by next() brought new bytes.
    bool broughtBytes() const { return m_dry == 0; }

private:
    std::chrono::milliseconds m_base;
    std::int64_t m_reached = 0; // the most bytes the file has held
    int m_dry = 0;              // tries in a row that brought none
};

} // namespace vantrel
