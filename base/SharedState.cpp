/*
 * Defines the shared flags and the dropped text; ResetSharedState clears all three.
 */
#include "base/SharedState.h"

namespace vantrel {

std::atomic<bool> Busy{false};
std::atomic<bool> StopRequested{false};
std::string DroppedUrl;

void ResetSharedState() {
    DroppedUrl.clear();
    StopRequested = false;
    Busy = false;
}

} // namespace vantrel
