#pragma once

#include <QLoggingCategory>

namespace vantrel {

// Why jobs fail, for the developer, as info: off unless turned on, e.g.
// QT_LOGGING_RULES="vantrel.jobs.info=true": the program has no log of its own. An exception at one of job
// control's boundaries is a warning, shown unless turned off.
Q_DECLARE_LOGGING_CATEGORY(lcJobs)

} // namespace vantrel
