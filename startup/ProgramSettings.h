#pragma once

#include <QString>

namespace vantrel {

// The user's settings file: $XDG_CONFIG_HOME/vantrel/vantrel.conf (~/.config/vantrel/vantrel.conf), an INI
// file the user writes; the program only reads it. A missing file or key keeps the default.
struct ProgramSettings {
    // [General] notifications=false: no desktop notification at a job's end.
    bool notifications = true;

    static QString filePath();
    static ProgramSettings read();
};

} // namespace vantrel
