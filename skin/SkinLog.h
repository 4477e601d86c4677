#pragma once

#include "base/BoundaryLog.h"

#include <QLoggingCategory>
#include <type_traits>

namespace vantrel {

// What the frame's handlers could not do, for the developer: warnings, shown unless turned off, e.g.
// QT_LOGGING_RULES="vantrel.skin.warning=false".
Q_DECLARE_LOGGING_CATEGORY(lcSkin)

// Runs one step of a frame's handler at a boundary (an event handler, a signal's slot, a queued call): a
// failure is logged as `what`'s and leaves the frame as it was. A step that answers whether it took an
// event answers true after a failure: the event is not handed on.
template <class Step> auto guarded(const char* what, Step&& step) noexcept {
    if constexpr (std::is_same_v<std::invoke_result_t<Step&>, bool>)
        return Guarded(lcSkin(), what, std::forward<Step>(step), true);
    else
        return Guarded(lcSkin(), what, std::forward<Step>(step));
}

} // namespace vantrel
