#pragma once

#include <QString>

namespace vantrel {

// Texts the program shows about itself.
struct ApplicationInfo {
    // The application title: the taskbar entry and the caption of the plain message dialogs.
    static QString title();
    // File and product version, from the build.
    static QString fileVersion();
    static QString productVersion();
};

} // namespace vantrel
