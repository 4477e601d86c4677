#pragma once

#include <QString>

namespace vantrel {

// Texts the program shows about itself, from the build (the generated desktop/Version.h).
struct ApplicationInfo {
    // The application title: the window's, the taskbar entry's and the caption of the plain message dialogs.
    static QString title();
    // The desktop entry's id (its file name without ".desktop"), which the window system and docks know the
    // program by.
    static QString appId();
    // The file version.
    static QString fileVersion();
};

} // namespace vantrel
