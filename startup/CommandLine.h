#pragma once

#include <QString>
#include <QStringList>

namespace vantrel {

// The program's options. Anything else on the command line, such as the browser engine's own flags, is
// left alone.
struct CommandLine {
    // --screenshot PATH (or --screenshot=PATH): once the start page has loaded, save a PNG of the window and
    // print "screenshot: PATH".
    QString screenshotPath;
    // --quit-after-screenshot: then end the program (for a virtual display nobody looks at).
    bool quitAfterScreenshot = false;
    // --no-notifications: no desktop notification at a job's end (as "notifications=false" in the settings
    // file).
    bool notifications = true;
    // --help, -h (--help-all too): print the options and end. --version, -v: print the title and the file
    // version and end.
    bool help = false;
    bool version = false;
    // What --help prints.
    QString helpText;
};

// Reads the options from `arguments` (the program's name first). Needs the application object, for the
// name that the help text shows.
CommandLine ParseCommandLine(const QStringList& arguments);

} // namespace vantrel
