/*
 * Decides whether a failed try is retried and when. isTransient filters out failures not worth
 * another try, and started keeps the start times of the last kTriesPerSpan tries. next turns the
 * file's growth into an immediate try, a doubling wait or an end, and spanWait delays a start
 * while the oldest kept start is still within the span. Call started as each try begins and next
 * after it fails.
 */
#include "worker/RetryPlan.h"

#include <algorithm>
#include <charconv>

namespace vantrel {

namespace {

// Retry-After as a number of seconds; the HTTP-date form is left to the plan's own wait.
std::optional<std::chrono::milliseconds> retryAfterOf(const std::string& value) {
    long long seconds = 0;
    const char* end = value.data() + value.size();
    const auto [p, ec] = std::from_chars(value.data(), end, seconds);
    // "45" gives 30000 ms, capped at kLongestWait; "5s", "-1", an empty value or a date give
    // nothing.
    if (value.empty() || ec != std::errc{} || p != end || seconds < 0)
        return std::nullopt;
    return std::chrono::milliseconds(std::min<long long>(seconds, RetryPlan::kLongestWait.count() / 1000) *
                                     1000);
}

} // namespace

bool RetryPlan::isTransient(const HttpResult& failure) {
    switch (failure.kind) {
    case Failure::ConnectionLost:
    case Failure::CouldNotConnect:
        return true;
    case Failure::TimedOut:
        return failure.wait == Wait::Body;
    case Failure::ErrorStatus:
        return failure.status == 408 || failure.status == 429 || failure.status == 500 ||
               failure.status == 502 || failure.status == 503 || failure.status == 504;
    default:
        return false;
    }
}

void RetryPlan::started(Clock::time_point now) {
    m_starts.push_back(now);
    while (m_starts.size() > static_cast<std::size_t>(kTriesPerSpan))
        m_starts.pop_front();
}

std::optional<std::chrono::milliseconds> RetryPlan::next(const HttpResult& failure, std::int64_t kept,
                                                         std::int64_t total) {
    m_reached = std::max(m_reached, kept);
    const std::int64_t grown = m_reached - m_counted;
    // With a total of 10,000,000 bytes, 500,000 new bytes is 5 %, so the try counts as progress
    // and the dry count resets.
    if (grown >= kProgressBytes || (total > 0 && grown * 100 >= total * kProgressPercent)) {
        m_counted = m_reached;
        m_dry = 0;
        return std::chrono::milliseconds(0);
    }
    if (++m_dry >= kTriesWithoutProgress)
        return std::nullopt;
    if (const auto asked = retryAfterOf(failure.retryAfter))
        return asked;
    // base, 2 base, 4 base ... for the 1st, 2nd, 3rd try without progress
    auto wait = m_base;
    // With a 1000 ms base, the third dry try waits 4000 ms; doubling stops once the cap is
    // reached.
    for (int i = 1; i < m_dry && wait < kLongestWait; ++i)
        wait *= 2;
    return std::min(wait, kLongestWait);
}

std::chrono::milliseconds RetryPlan::spanWait(Clock::time_point now) const {
    if (m_starts.size() < static_cast<std::size_t>(kTriesPerSpan))
        return std::chrono::milliseconds(0);
    // With a 1000 ms base and ten starts kept, the next start waits until the oldest start plus 10
    // s.
    const auto free = m_starts.front() + m_base * kSpanInBases;
    return free <= now ? std::chrono::milliseconds(0)
                       : std::chrono::ceil<std::chrono::milliseconds>(free - now);
}

} // namespace vantrel
