#pragma once

#include <string>

namespace vantrel {

// What a job's plain message tells: a warning at its start, or the way it ended.
enum class JobMessage {
    UrlWarning,    // the handed-over text holds no "http"; the job goes on
    NoVideo,       // the job ended: its page names no video
    DownloadError, // the job ended: the page or the video could not be fetched
};

// What download job control needs of the main window. Called on the UI thread only.
class IJobWindow {
public:
    virtual ~IJobWindow() = default;

    // Handles the window messages already waiting in the UI thread's queue, without waiting for more.
    virtual void ProcessPendingMessages() = 0;
    // The percentage gauge (0 to 100; the gauge clamps other values).
    virtual void SetGauge(int percent) = 0;
    // Whether the download is waiting to reconnect after its connection broke off: the gauge says so (its
    // tooltip and accessible description) until bytes flow again. Called once when it begins and once when
    // it ends, not at every try.
    virtual void SetReconnecting(bool reconnecting) = 0;
    // The progress strip: the "Downloading... " label, the gauge and the Stop button.
    virtual void SetProgressStripVisible(bool visible) = 0;
    // The search button.
    virtual void SetSearchEnabled(bool enabled) = 0;
    // The busy cursor over the window, shown while the window cannot respond; it has reached the screen when
    // the call returns, wherever the window system lets the window make sure of it. Off restores the cursor.
    // The window keeps whether it is shown: asking for what is already shown does nothing.
    virtual void ShowBusyCursor(bool busy) = 0;
    // The plain message dialog with one "OK" button; returns when it is closed. `kind` is what the text
    // tells, for what the window does besides showing it. `details`, when not empty, is why the job failed,
    // offered on demand beside the text (the box's "Show Details..."), the text itself unchanged.
    virtual void ShowMessage(const std::string& text, JobMessage kind, const std::string& details) = 0;
    // The question with Yes and No buttons, Yes the default; true for Yes. A job asks only when its video has
    // been saved.
    virtual bool AskYesNo(const std::string& text, const std::string& caption) = 0;
    // Shows the folder in the desktop's file manager, with `file` (a file in it) selected where the file
    // manager can select it; the outcome is not looked at.
    virtual void OpenFolder(const std::string& path, const std::string& file) = 0;
};

} // namespace vantrel
