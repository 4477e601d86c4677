#pragma once

#include <QLoggingCategory>

namespace vantrel {

// What the frame's handlers could not do, for the developer: warnings, shown unless turned off, e.g.
// QT_LOGGING_RULES="vantrel.skin.warning=false".
Q_DECLARE_LOGGING_CATEGORY(lcSkin)

// Called in a catch block at a boundary (an event handler, a queued call): logs to `category` that `what`
// failed, and why, where the exception says.
void logUnexpected(const QLoggingCategory& category, const char* what) noexcept;

} // namespace vantrel
