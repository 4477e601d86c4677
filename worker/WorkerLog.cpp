#include "worker/WorkerLog.h"

namespace vantrel {

// Warnings and above only by default; failures are logged as info.
Q_LOGGING_CATEGORY(lcWorker, "vantrel.worker", QtWarningMsg)

} // namespace vantrel
