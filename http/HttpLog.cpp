#include "http/HttpLog.h"

namespace vantrel {

// Warnings and above only by default; failures are logged as info.
Q_LOGGING_CATEGORY(lcHttp, "vantrel.http", QtWarningMsg)

} // namespace vantrel
