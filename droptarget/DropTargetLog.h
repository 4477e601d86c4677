#pragma once

#include <QLoggingCategory>

namespace vantrel {

// What the logo's handlers could not do, for the developer: warnings, shown unless turned off, e.g.
// QT_LOGGING_RULES="vantrel.droptarget.warning=false".
Q_DECLARE_LOGGING_CATEGORY(lcDropTarget)

} // namespace vantrel
