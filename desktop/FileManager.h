#pragma once

#include <QString>

namespace vantrel {

// The desktop's file manager and the handlers of file types, as the program's "Show in folder" and "Open
// video" use them.
struct FileManager {
    // How long the file manager has to answer ShowItems, started on demand included.
    static constexpr int kShowItemsTimeoutMs = 10000;

    // Shows `folder` with `file` (a file in it) selected, through the file manager's
    // org.freedesktop.FileManager1.ShowItems; where no file manager offers it, or it fails or does not answer
    // in time, the folder is opened with the desktop's handler (xdg-open). Returns at once.
    static void showInFolder(const QString& folder, const QString& file);
    // Opens `file` with the desktop's handler for its type; the outcome is not looked at.
    static void openFile(const QString& file);
    // Opens `folder` with the desktop's handler for folders; the outcome is not looked at.
    static void openFolder(const QString& folder);
};

} // namespace vantrel
