#pragma once

#include <atomic>
#include <string>

// Process-wide state shared by the window, the drop target and the worker.
namespace vantrel {

// Set from the start of a job to its end; the drop target refuses drops while it is set.
extern std::atomic<bool> Busy;
// Set by Stop, cleared at every job end; the worker gives up when it sees it.
extern std::atomic<bool> StopRequested;
// The last text dropped on the logo panel, as bytes. Touched on the UI thread only.
extern std::string DroppedUrl;

// Numbers of the main window's messages (wParam and lParam are always 0).
inline constexpr unsigned WM_USER = 0x0400;
inline constexpr unsigned WM_DOWNLOAD_DONE = WM_USER + 1;   // posted by the worker: video saved
inline constexpr unsigned WM_DOWNLOAD_FAILED = WM_USER + 2; // posted by the worker: failed or stopped
inline constexpr unsigned WM_LINK_DROPPED = WM_USER + 3;    // sent by the drop target: DroppedUrl is new

} // namespace vantrel
