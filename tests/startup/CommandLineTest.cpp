/*
 * Runs ParseCommandLine over a table of argument lists and checks the screenshot path, the quit
 * flag and the help and version flags it reports. The cases mix in flags the program does not know
 * to show that they are neither rejected nor taken as the program's own, and that a later
 * --screenshot replaces an earlier one. When help is asked for, the help text must name both
 * options.
 */
#include "startup/CommandLine.h"

#include <gtest/gtest.h>

namespace vantrel {
namespace {

// The program's options as QCommandLineParser reads them; whatever else is given is left alone.
TEST(CommandLine, ReadsTheProgramsOptionsAndLeavesTheRestAlone) {
    struct Case {
        const char* name;
        QStringList arguments; // after the program's name
        QString screenshot;
        bool quitAfter;
        bool help;
        bool version;
    };
    // In "no path at the end" a --screenshot with no value leaves the path empty, yet the quit
    // flag given before it still counts.
    const Case cases[] = {
        {"nothing", {}, {}, false, false, false},
        {"a path after the option", {"--screenshot", "/tmp/a.png"}, "/tmp/a.png", false, false, false},
        {"a path joined by =", {"--screenshot=/tmp/b.png"}, "/tmp/b.png", false, false, false},
        {"both options", {"--screenshot", "s.png", "--quit-after-screenshot"}, "s.png", true, false, false},
        {"the last path counts",
         {"--screenshot=1.png", "--screenshot", "2.png"},
         "2.png",
         false,
         false,
         false},
        {"no path at the end", {"--quit-after-screenshot", "--screenshot"}, {}, true, false, false},
        {"the browser engine's flags around them",
         {"--disable-gpu", "--remote-debugging-port=9222", "--screenshot", "c.png", "--single-process",
          "-show", "stray"},
         "c.png",
         false,
         false,
         false},
        {"a single dash word is no -h or -v", {"-hover", "-verbose"}, {}, false, false, false},
        {"--help", {"--help"}, {}, false, true, false},
        {"-h", {"-h", "--disable-gpu"}, {}, false, true, false},
        {"--help-all", {"--help-all"}, {}, false, true, false},
        {"--version", {"--version"}, {}, false, false, true},
        {"-v", {"-v"}, {}, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The program's name goes first because QCommandLineParser skips the first argument.
        const CommandLine options = ParseCommandLine(QStringList{"vantrel"} + c.arguments);
        EXPECT_EQ(options.screenshotPath.toStdString(), c.screenshot.toStdString());
        EXPECT_EQ(options.quitAfterScreenshot, c.quitAfter);
        EXPECT_EQ(options.help, c.help);
        EXPECT_EQ(options.version, c.version);
        if (c.help) {
            // indexOf gives -1 when the text is absent, so each check fails if the help text
            // leaves an option out.
            EXPECT_NE(options.helpText.indexOf("--screenshot <path>"), -1) << options.helpText.toStdString();
            EXPECT_NE(options.helpText.indexOf("--quit-after-screenshot"), -1);
        }
    }
}

} // namespace
} // namespace vantrel
