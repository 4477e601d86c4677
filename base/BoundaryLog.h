#pragma once

#include <QLoggingCategory>
#include <string>
#include <string_view>
#include <type_traits>

namespace vantrel {

// A boundary is where an exception must go no further: a thread's entry, an event handler, a slot, a queued
// call. There it is logged once, as a warning under the layer's category: "<step> failed: <reason>".

// Inside a catch block: the reason of the exception being handled, its what() or "an exception of no known
// type"; empty where not even that could be had.
std::string UnexpectedReason() noexcept;

// Inside a catch block at a boundary: logs that `step` failed, and why, and returns the reason, for a caller
// that keeps it as a result too.
std::string LogUnexpected(const QLoggingCategory& category, std::string_view step) noexcept;

// Runs `step` at a boundary: an exception it throws is logged as `what`'s failure and goes no further. A step
// that returns a value answers `failed` after an exception.
template <class Step, class... Failed>
auto Guarded(const QLoggingCategory& category, std::string_view what, Step&& step,
             Failed&&... failed) noexcept {
    using Result = std::invoke_result_t<Step&>;
    static_assert(sizeof...(Failed) == (std::is_void_v<Result> ? 0 : 1),
                  "a step that returns a value needs the value it answers after a failure");
    try {
        return step();
    } catch (...) {
        LogUnexpected(category, what);
        if constexpr (!std::is_void_v<Result>)
            return Result(std::forward<Failed>(failed)...);
    }
}

} // namespace vantrel
