#pragma once

// Numbers of the main window's messages. The worker's end messages carry the id of the worker that posted
// them in wParam (TGetPage::Id), so that an end is never taken for another job's, and so do its reconnecting
// notices; wParam is 0 otherwise.
namespace vantrel {

inline constexpr unsigned WM_USER = 0x0400;
inline constexpr unsigned WM_DOWNLOAD_DONE = WM_USER + 1;   // posted by the worker: video saved
inline constexpr unsigned WM_DOWNLOAD_FAILED = WM_USER + 2; // posted by the worker: failed or stopped
inline constexpr unsigned WM_LINK_DROPPED = WM_USER + 3;    // sent by the drop target: DroppedUrl is new
// Posted by the worker: a try of the video's fetch failed and the next is awaited, or bytes flow again.
inline constexpr unsigned WM_DOWNLOAD_RECONNECTING = WM_USER + 4;
inline constexpr unsigned WM_DOWNLOAD_RESUMED = WM_USER + 5;

} // namespace vantrel
