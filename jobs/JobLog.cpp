#include "jobs/JobLog.h"

namespace vantrel {

// Warnings and above only by default; failures are logged as info.
Q_LOGGING_CATEGORY(lcJobs, "vantrel.jobs", QtWarningMsg)

} // namespace vantrel
