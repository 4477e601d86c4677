#pragma once

#include <QString>

namespace vantrel {

// Saves a picture of a demo window with the main window's layout in the frame, on a plain desktop.
// 0 when saved, 1 when the file cannot be written, 2 when the window did not show.
int saveSkinScreenshot(const QString& path);

} // namespace vantrel
