/*
 * Defines the drop-target log category, with warnings and above enabled by default.
 */
#include "droptarget/DropTargetLog.h"

namespace vantrel {

Q_LOGGING_CATEGORY(lcDropTarget, "vantrel.droptarget", QtWarningMsg)

} // namespace vantrel
