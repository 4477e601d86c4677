#pragma once

#include <QString>
#include <functional>
#include <string>

namespace vantrel {

class Dialogs;
class TForm1;

// What the start-up takes besides the command line. The defaults are the program's own; a test points the
// window at another maker site and program folder and drives the window once it is shown.
struct ProgramSetup {
    // Scheme and host of the maker's pages; empty: the built-in one.
    QString makerSite;
    // Folder that holds "My Videos", ending in "/"; empty: the folder of the program file.
    std::string programFolder;
    // Called once the window is shown, before the event loop runs.
    std::function<void(TForm1&)> shown;
};

// The program's start: the browser's environment, the application and its title, the window, the event
// loop until the window closes. Returns the exit code. The command-line options are in startup/CommandLine.h.
int RunProgram(int argc, char** argv, Dialogs& dialogs, const ProgramSetup& setup = {});

} // namespace vantrel
