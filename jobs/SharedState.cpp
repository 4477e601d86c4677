/*
 * Defines the shared job flags, both cleared, and an empty dropped link.
 */
#include "jobs/SharedState.h"

namespace vantrel {

std::atomic<bool> Busy{false};
std::atomic<bool> StopRequested{false};
std::string DroppedUrl;

} // namespace vantrel
