#pragma once

namespace vantrel {

// Sends what the program has asked of the window system so far and waits until the window system has
// taken it, without handling any event: for a change that must be on screen before the UI thread blocks.
// Does nothing where the platform gives no handle to do it with.
void FlushToWindowSystem();

} // namespace vantrel
