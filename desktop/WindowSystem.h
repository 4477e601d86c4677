#pragma once

namespace vantrel {

// Sends what the program has asked of the window system so far and waits until the window system has
// taken it, without handling any event: for a change that must be on screen before the UI thread blocks.
// Does nothing where the platform gives no handle to do it with.
void FlushToWindowSystem();

// The browser draws through hidden windows of its own ("Offscreen", one per view) that Qt would show to
// assistive technology as top-level frames beside the window. Marks each such window as a popup, which Qt's
// accessibility leaves out of the application's windows; nothing else looks at the type of a window that
// is never put on screen.
void HideOffscreenWindowsFromAssistiveTechnology();

} // namespace vantrel
