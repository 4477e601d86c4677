/*
 * Defines the worker's log category, which shows warnings and above by default.
 */
#include "worker/WorkerLog.h"

namespace vantrel {

Q_LOGGING_CATEGORY(lcWorker, "vantrel.worker", QtWarningMsg)

} // namespace vantrel
