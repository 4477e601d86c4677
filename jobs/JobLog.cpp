/*
 * Defines the jobs' logging category; warnings and above show by default.
 */
#include "jobs/JobLog.h"

namespace vantrel {

// QtWarningMsg is the lowest level shown by default, so info messages stay off until a logging
// rule turns them on.
Q_LOGGING_CATEGORY(lcJobs, "vantrel.jobs", QtWarningMsg)

} // namespace vantrel
