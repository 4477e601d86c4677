#pragma once

#include <QString>

namespace vantrel {

// Texts the program shows about itself.
struct ApplicationInfo {
    // The application title: the taskbar entry and the caption of the plain message dialogs.
    static QString title();
    // The desktop entry's id (its file name without ".desktop"), which the window system and docks know the
    // program by.
    static QString appId();
    // File and product version, from the build.
    static QString fileVersion();
    static QString productVersion();
};

} // namespace vantrel
