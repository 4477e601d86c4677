#pragma once

#include <QLoggingCategory>
#include <type_traits>

namespace vantrel {

// What the frame's handlers could not do, for the developer: warnings, shown unless turned off, e.g.
// QT_LOGGING_RULES="vantrel.skin.warning=false".
Q_DECLARE_LOGGING_CATEGORY(lcSkin)

// Called in a catch block at a boundary (an event handler, a queued call): logs to `category` that `what`
// failed, and why, where the exception says.
void logUnexpected(const QLoggingCategory& category, const char* what) noexcept;

// Runs one step of a frame's handler at a boundary (an event handler, a signal's slot, a queued call): a
// failure is logged as `what`'s and leaves the frame as it was. A step that answers whether it took an
// event answers true after a failure: the event is not handed on.
template <class Step> auto guarded(const char* what, Step&& step) noexcept {
    try {
        return step();
    } catch (...) {
        logUnexpected(lcSkin(), what);
        if constexpr (std::is_same_v<std::invoke_result_t<Step&>, bool>)
            return true;
    }
}

} // namespace vantrel
