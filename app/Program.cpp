#include "app/Program.h"

#include "app/Dialogs.h"
#include "app/TForm1.h"
#include "desktop/ApplicationInfo.h"
#include "desktop/ProgramIcon.h"
#include "jobs/LinkResolution.h"
#include "startup/CommandLine.h"
#include "startup/FontWarmUp.h"
#include "startup/ProgramSettings.h"
#include "startup/RendererChoice.h"
#include "startup/Translations.h"
#include "startup/WebEngineEnvironment.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QImage>
#include <QTimer>
#include <QWebEngineView>
#include <cstdio>
#include <memory>
#include <optional>

namespace vantrel {

namespace {

// Whether the picture shows something in `area`: a browser that has not painted yet is one flat colour.
bool ShowsSomething(const QImage& image, const QRect& area) {
    const QRect inside = area.intersected(image.rect());
    if (inside.isEmpty())
        return false;
    const QRgb first = image.pixel(inside.topLeft());
    for (int y = inside.top(); y <= inside.bottom(); y += 4)
        for (int x = inside.left(); x <= inside.right(); x += 4)
            if (image.pixel(x, y) != first)
                return true;
    return false;
}

// Saves a picture of the window once wb1 has loaded the start page. The browser paints some time after
// loadFinished, so the window is grabbed again until the browser's area shows the page, within bounds.
class StartPageScreenshot : public QObject {
public:
    static constexpr int kLoadTimeoutMs = 60000;
    static constexpr int kPaintTimeoutMs = 10000;
    static constexpr int kPollMs = 200;

    StartPageScreenshot(TForm1& form, QString path, bool quitAfter)
        : m_form(form), m_path(std::move(path)), m_quitAfter(quitAfter) {
        m_browser = form.findChild<QWebEngineView*>(QStringLiteral("wb1"));
        if (m_browser)
            connect(m_browser, &QWebEngineView::loadFinished, this, [this](bool ok) { OnLoadFinished(ok); });
        m_poll.setInterval(kPollMs);
        connect(&m_poll, &QTimer::timeout, this, [this] { Attempt(); });
        // A start page that never arrives must not keep a headless run waiting for ever.
        QTimer::singleShot(kLoadTimeoutMs, this, [this] {
            if (!m_loaded && !m_done)
                Finish(false, "the start page did not load");
        });
    }

private:
    void OnLoadFinished(bool ok) {
        if (!ok || m_loaded || m_done)
            return;
        m_loaded = true;
        m_paintDeadline.setRemainingTime(kPaintTimeoutMs);
        m_poll.start();
    }

    void Attempt() {
        if (m_done)
            return;
        QWidget* window = m_form.window();
        const QImage image = window->grab().toImage();
        const QRect browserArea(m_browser->mapTo(window, QPoint(0, 0)), m_browser->size());
        // Past the deadline the picture is taken as it is.
        if (!ShowsSomething(image, browserArea) && !m_paintDeadline.hasExpired())
            return;
        if (image.save(m_path, "PNG"))
            Finish(true, {});
        else
            Finish(false, "cannot write " + m_path.toStdString());
    }

    void Finish(bool saved, const std::string& problem) {
        m_done = true;
        m_poll.stop();
        if (saved)
            std::printf("screenshot: %s\n", QFileInfo(m_path).absoluteFilePath().toLocal8Bit().constData());
        else
            std::fprintf(stderr, "screenshot not taken: %s\n", problem.c_str());
        std::fflush(nullptr);
        if (m_quitAfter)
            QCoreApplication::exit(saved ? 0 : 1);
    }

    TForm1& m_form;
    QString m_path;
    bool m_quitAfter;
    QWebEngineView* m_browser = nullptr;
    QTimer m_poll;
    QDeadlineTimer m_paintDeadline;
    bool m_loaded = false;
    bool m_done = false;
};

// The text that --help or --version asks for, or nothing. Worked out by a core application, which needs no
// display, so that both answer in a terminal without one too.
std::optional<QString> CommandLineAnswer(int argc, char** argv) {
    QCoreApplication core(argc, argv);
    QCoreApplication::setApplicationName(ApplicationInfo::title());
    QCoreApplication::setApplicationVersion(ApplicationInfo::fileVersion());
    InstallTranslations(core);
    const CommandLine options = ParseCommandLine(QCoreApplication::arguments());
    if (options.help)
        return options.helpText;
    if (options.version)
        return ApplicationInfo::title() + QLatin1Char(' ') + ApplicationInfo::fileVersion() +
               QLatin1Char('\n');
    return std::nullopt;
}

} // namespace

int RunProgram(int argc, char** argv, Dialogs& dialogs, const ProgramSetup& setup) {
    if (const auto answer = CommandLineAnswer(argc, argv)) {
        std::fputs(answer->toLocal8Bit().constData(), stdout);
        return 0;
    }
    WebEngineEnvironment::Prepare();
    int result = 0;
    {
        // Meanwhile the application connects to the display and loads OpenGL.
        const FontWarmUp fonts;
        QApplication app(argc, argv);
        // The title is the application's name, not its display name: Qt adds a display name to every
        // window title the window system sees, and each window's title is exactly its own.
        QApplication::setApplicationName(ApplicationInfo::title());
        QApplication::setApplicationVersion(ApplicationInfo::fileVersion());
        QGuiApplication::setDesktopFileName(ApplicationInfo::appId());
        QApplication::setWindowIcon(ProgramIcon());
        InstallTranslations(app);
        const CommandLine options = ParseCommandLine(QCoreApplication::arguments());

        // Before the browser's view, the first Qt Quick window, exists.
        ApplyRendererChoice();
        TForm1 form(dialogs, setup.makerSite.isEmpty() ? TForm1::DefaultMakerSite() : setup.makerSite,
                    setup.programFolder.empty() ? ProgramFolder() : setup.programFolder);
        form.SetNotificationsEnabled(options.notifications && ProgramSettings::read().notifications);
        // Set up before the window is shown, since showing it starts loading the start page.
        std::unique_ptr<StartPageScreenshot> screenshot;
        if (!options.screenshotPath.isEmpty())
            screenshot = std::make_unique<StartPageScreenshot>(form, options.screenshotPath,
                                                               options.quitAfterScreenshot);
        form.show();
        if (setup.shown)
            setup.shown(form);
        result = app.exec();
    }
    // The window's close has stopped a running download and joined its thread.
    return result;
}

} // namespace vantrel
