/*
 * Defines the skin logging category, showing warnings and above unless configured otherwise.
 */
#include "skin/SkinLog.h"

namespace vantrel {

Q_LOGGING_CATEGORY(lcSkin, "vantrel.skin", QtWarningMsg)

} // namespace vantrel
