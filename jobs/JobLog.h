#pragma once

#include <QLoggingCategory>

namespace vantrel {

// Why jobs fail, for the developer. Off unless turned on, e.g. QT_LOGGING_RULES="vantrel.jobs.info=true":
// the program has no log of its own.
Q_DECLARE_LOGGING_CATEGORY(lcJobs)

} // namespace vantrel
