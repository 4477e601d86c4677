#include "startup/CommandLine.h"

#include <QCommandLineParser>
#include <QCoreApplication>

namespace vantrel {

CommandLine ParseCommandLine(const QStringList& arguments) {
    QCommandLineParser parser;
    parser.setApplicationDescription(QCoreApplication::translate(
        "CommandLine", "Downloads the video behind a video page's link dropped on "
                       "the logo."));
    // "-abc" is one unknown option, not the letters a, b and c: a browser flag must not read as -h or -v.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    const QCommandLineOption screenshot(
        QStringLiteral("screenshot"),
        QCoreApplication::translate(
            "CommandLine",
            "Once the start page has loaded, save a PNG of the window at <path> and print its path."),
        QStringLiteral("path"));
    const QCommandLineOption quitAfter(
        QStringLiteral("quit-after-screenshot"),
        QCoreApplication::translate("CommandLine", "End the program once the screenshot is saved."));
    const QCommandLineOption noNotifications(
        QStringLiteral("no-notifications"),
        QCoreApplication::translate("CommandLine", "Show no desktop notification when a download ends."));
    parser.addOption(screenshot);
    parser.addOption(quitAfter);
    parser.addOption(noNotifications);
    // parse(), not process(): an unknown option or a missing value is no error here, and the options found
    // are kept all the same.
    parser.parse(arguments);

    CommandLine options;
    options.screenshotPath = parser.value(screenshot);
    options.quitAfterScreenshot = parser.isSet(quitAfter);
    options.notifications = !parser.isSet(noNotifications);
    // --help-all, which addHelpOption() adds too, prints the same: Qt's own options are not listed.
    options.help = parser.isSet(help) || parser.isSet(QStringLiteral("help-all"));
    options.version = parser.isSet(version);
    if (options.help)
        options.helpText = parser.helpText();
    return options;
}

} // namespace vantrel
