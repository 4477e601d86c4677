// The renderer the real program chooses at its start, under the display it runs on: the program's own
// start-up against the demo site, with the choice read from its log and from the browser's Qt Quick window
// itself. VANTREL_EXPECT_RENDERER says what to expect: "software" (Xvfb's OpenGL is Mesa's llvmpipe) or
// "opengl" (QT_QUICK_BACKEND=opengl set by the user).
#include "app/Dialogs.h"
#include "app/Program.h"
#include "app/TForm1.h"
#include "support/DemoSiteProcess.h"
#include "support/EventLoopWait.h"
#include "support/ProxyEnvironment.h"

#include <QDir>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>
#include <QWebEngineView>
#include <cstdio>
#include <gtest/gtest.h>
#include <optional>

namespace vantrel {
namespace {

// Bounds the demo site's start-up; if it is exceeded, main returns 1 before the program is run.
constexpr int kSiteStartTimeoutMs = 10000;
// Bounds the wait for the browser's Qt Quick window to report a known graphics API.
constexpr int kPageTimeoutMs = 30000;

// Filled by KeepRendererLines during the program's start-up. That happens before RUN_ALL_TESTS
// runs inside the shown callback, so the tests see every renderer line logged up to then.
QStringList RendererLog;
// Set in main from VANTREL_EXPECT_RENDERER: any value other than "opengl", including an unset
// variable, means software is expected.
bool ExpectSoftware = true;

// Messages of the vantrel.renderer category are kept for the tests. Every other message is written
// to stderr in Qt's own format, so installing this handler does not silence the program's other
// logging.
void KeepRendererLines(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (context.category && QLatin1String(context.category) == QLatin1String("vantrel.renderer"))
        RendererLog.append(message);
    else
        std::fprintf(stderr, "%s\n", qUtf8Printable(qFormatLogMessage(type, context, message)));
}

// The graphics API of the scene graph that draws the browser's view, once it has drawn.
std::optional<QSGRendererInterface::GraphicsApi> BrowserGraphicsApi() {
    // Takes the first Qt Quick window whose renderer reports a known API. Windows that have not
    // drawn yet give no interface or Unknown and are skipped, so callers must poll until a value
    // appears.
    for (QWindow* window : QGuiApplication::allWindows()) {
        auto* quick = qobject_cast<QQuickWindow*>(window);
        if (!quick || !quick->rendererInterface())
            continue;
        const auto api = quick->rendererInterface()->graphicsApi();
        if (api != QSGRendererInterface::Unknown)
            return api;
    }
    return std::nullopt;
}

TEST(RendererTest, TheLogSaysWhichRendererAndWhy) {
    // Exactly one line is required: none means the choice was never logged, and two means it was
    // made or logged twice. The whole log is printed on failure.
    ASSERT_EQ(RendererLog.size(), 1) << RendererLog.join(QLatin1Char('\n')).toStdString();
    const QString line = RendererLog.first();
    if (ExpectSoftware) {
        EXPECT_TRUE(
            line.startsWith(QLatin1String("renderer: software, because OpenGL is drawn in software (")))
            << line.toStdString();
        EXPECT_TRUE(line.contains(QLatin1String("llvmpipe")) || line.contains(QLatin1String("softpipe")))
            << line.toStdString();
    } else {
        EXPECT_EQ(line.toStdString(), "renderer: OpenGL, because QT_QUICK_BACKEND=opengl is set");
    }
}

TEST(RendererTest, TheBrowsersViewDrawsWithTheChosenSceneGraph) {
    std::optional<QSGRendererInterface::GraphicsApi> api;
    // The assignment inside the predicate keeps the value seen on the last poll, so `api` holds a
    // value whenever WaitUntil succeeds.
    ASSERT_TRUE(test::WaitUntil([&] { return (api = BrowserGraphicsApi()).has_value(); }, kPageTimeoutMs));
    if (ExpectSoftware)
        EXPECT_EQ(*api, QSGRendererInterface::Software);
    else
        EXPECT_NE(*api, QSGRendererInterface::Software);
}

} // namespace
} // namespace vantrel

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    vantrel::test::ClearProxyEnvironment();
    vantrel::ExpectSoftware = qEnvironmentVariable("VANTREL_EXPECT_RENDERER") != QLatin1String("opengl");
    // Enables info messages for vantrel.renderer, so the renderer choice reaches the handler.
    QLoggingCategory::setFilterRules(QStringLiteral("vantrel.renderer.info=true"));
    // Installed before RunProgram, so the line logged while the program chooses its renderer is
    // caught.
    qInstallMessageHandler(vantrel::KeepRendererLines);

    QTemporaryDir programFolder;
    QTemporaryDir workingDirectory;
    // Both folders are temporary. Failing to create either one, or to enter the working directory,
    // ends the run with 1.
    if (!programFolder.isValid() || !workingDirectory.isValid() || !QDir::setCurrent(workingDirectory.path()))
        return 1;
    vantrel::test::DemoSiteProcess site;
    std::string error;
    if (!site.start(DEMO_SITE_PROGRAM, vantrel::kSiteStartTimeoutMs, error)) {
        std::fprintf(stderr, "demo site: %s\n", error.c_str());
        return 1;
    }

    vantrel::Dialogs dialogs;
    vantrel::ProgramSetup setup;
    setup.makerSite = QString::fromStdString(site.address());
    // The program folder is passed with a trailing "/".
    setup.programFolder = programFolder.path().toStdString() + "/";
    bool ran = false;
    int result = 1;
    // Called once the form is shown. The zero-delay timer runs the tests from the event loop,
    // after the show has finished. It then exits the loop with their result.
    setup.shown = [&](vantrel::TForm1& form) {
        QTimer::singleShot(0, &form, [&] {
            result = RUN_ALL_TESTS();
            ran = true;
            QCoreApplication::exit(result);
        });
    };
    // The program's return value is ignored; the test result, or its absence, decides the exit
    // code.
    vantrel::RunProgram(argc, argv, dialogs, setup);
    site.stop();
    // Leaves the working directory before the QTemporaryDir destructors remove it.
    QDir::setCurrent(QDir::tempPath());
    // `ran` stays false if the program ended without showing its form, and that counts as a
    // failure.
    return ran ? result : 1;
}
