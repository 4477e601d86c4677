/*
 * Defines the HTTP layer's logging category, which its header declares.
 */
#include "http/HttpLog.h"

namespace vantrel {

// QtWarningMsg turns on warnings and worse by default, while info and debug messages need a
// logging rule.
Q_LOGGING_CATEGORY(lcHttp, "vantrel.http", QtWarningMsg)

} // namespace vantrel
