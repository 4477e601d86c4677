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

// Back to the state of a program that has just started: both flags clear, DroppedUrl empty. UI thread.
void ResetSharedState();

} // namespace vantrel
