#pragma once

#include <QString>

namespace vantrel {

// Texts the program shows about itself, from the build.
struct ApplicationInfo {
    // The application title: the window's, the taskbar entry's and the caption of the plain message dialogs.
    static QString title();
    // The file version.
    static QString fileVersion();
    // The desktop id: the name of the desktop entry and of the icons.
    static QString appId();
};

} // namespace vantrel
