// Pictures of the program's window as the display shows it, for comparing the renderers: the program's own
// start-up against a site, then, each once the browser has painted and settled, the start page, the search
// results for WORDS, the results scrolled down by the mouse wheel in a window made lower than the page, the
// window made larger, and a link of the
// results dragged (the drag image in the picture). Input goes through the display server (xdotool); the
// pictures are taken from the screen, not from the widgets. Prints each file written.
//   vantrel-renderer-shots --site URL --program-dir DIR/ --out DIR [--search WORDS]
//   vantrel-renderer-shots --compare DIR_A DIR_B
// Run it once with the renderer the program chooses and once with LIBGL_ALWAYS_SOFTWARE=0 (OpenGL as
// before), at QT_SCALE_FACTOR=1 and 2; --compare prints, for each picture of DIR_A, the pixels that differ
// in DIR_B's and the largest difference in a colour channel, and writes DIR_B/diff-NAME.png (red where
// they differ).
#include "app/Dialogs.h"
#include "app/Program.h"
#include "app/TForm1.h"
#include "support/EventLoopWait.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QTimer>
#include <QVariant>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>

namespace {

using vantrel::test::WaitUntil;

constexpr int kLoadTimeoutMs = 30000;
constexpr int kSettleMs = 1500;

void Settle(int ms = kSettleMs) {
    QDeadlineTimer deadline(ms);
    WaitUntil([&] { return deadline.hasExpired(); }, ms + 1000);
}

// Runs xdotool with `arguments` to its end.
bool Xdotool(const QStringList& arguments) {
    QProcess tool;
    tool.start(QStringLiteral("xdotool"), arguments);
    return WaitUntil([&] { return tool.state() == QProcess::NotRunning; }, 10000) && tool.exitCode() == 0;
}

std::optional<QVariant> Script(QWebEngineView& view, const QString& code) {
    std::optional<QVariant> answer;
    view.page()->runJavaScript(code, [&](const QVariant& value) { answer = value; });
    if (!WaitUntil([&] { return answer.has_value(); }, 10000))
        return std::nullopt;
    return answer;
}

class Shots {
public:
    Shots(vantrel::TForm1& form, QString out) : m_form(form), m_out(std::move(out)) {
        m_view = form.findChild<QWebEngineView*>(QStringLiteral("wb1"));
        QObject::connect(m_view, &QWebEngineView::loadFinished, m_view, [this](bool ok) {
            if (ok)
                ++m_loads;
        });
    }

    int Run(const QString& searchAddress) {
        if (!WaitForLoads(1) || !Take("1-start"))
            return 1;
        m_view->load(QUrl(searchAddress));
        if (!WaitForLoads(2) || !Take("2-results"))
            return 1;
        // A browser area lower than the page, and the wheel over it, through the display server.
        m_form.setClientSize({vantrel::TForm1::kClientWidth, 161 + 140});
        Settle();
        const QPoint inside =
            Physical(m_view->mapToGlobal(QPoint(m_view->width() / 2, m_view->height() / 2)));
        if (!Xdotool({"mousemove", QString::number(inside.x()), QString::number(inside.y()), "click",
                      "--repeat", "3", "--delay", "50", "5"}) ||
            !Take("3-scrolled"))
            return 1;
        m_form.setClientSize({vantrel::TForm1::kClientWidth + 200, vantrel::TForm1::kClientHeight + 150});
        if (!Take("4-larger"))
            return 1;
        return Drag() ? 0 : 1;
    }

private:
    bool WaitForLoads(int count) {
        if (!WaitUntil([&] { return m_loads >= count; }, kLoadTimeoutMs)) {
            std::fprintf(stderr, "page %d did not load\n", count);
            return false;
        }
        return true;
    }

    QPoint Physical(QPoint logical) const { return logical * m_form.devicePixelRatioF(); }

    // The window's place on the screen as the display shows it.
    bool Take(const char* name, int settleMs = kSettleMs) {
        Settle(settleMs);
        const QRect frame = m_form.frameGeometry();
        const QPixmap picture =
            m_form.screen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height());
        const QString path = QDir(m_out).filePath(QLatin1String(name) + QStringLiteral(".png"));
        if (!picture.save(path, "PNG")) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return false;
        }
        std::printf("%s\n", qPrintable(path));
        std::fflush(stdout);
        return true;
    }

    // Presses on the first video link of the page, moves away and takes the picture during the drag.
    bool Drag() {
        const auto place = Script(
            *m_view, QStringLiteral("(() => { const a = document.querySelector('a[href*=\"/index/\"]');"
                                    " const r = a.getBoundingClientRect();"
                                    " return [r.left + 8, r.top + r.height / 2]; })()"));
        if (!place || place->toList().size() != 2) {
            std::fprintf(stderr, "no link to drag\n");
            return false;
        }
        const QVariantList xy = place->toList();
        const QPoint link = Physical(m_view->mapToGlobal(QPoint(xy[0].toInt(), xy[1].toInt())));
        // The drag runs in an event loop of its own until the button is released: one xdotool run presses,
        // moves, waits and lets go, and the picture is taken from a timer while it waits.
        QStringList steps{"mousemove", QString::number(link.x()), QString::number(link.y()), "mousedown",
                          "1"};
        for (int step = 1; step <= 6; ++step)
            steps << "sleep"
                  << "0.1"
                  << "mousemove" << QString::number(link.x() + 20 * step)
                  << QString::number(link.y() + 15 * step);
        steps << "sleep"
              << "3"
              << "key"
              << "Escape"
              << "mouseup"
              << "1";
        QProcess tool;
        tool.start(QStringLiteral("xdotool"), steps);
        bool taken = false;
        QTimer::singleShot(1000, m_view, [&] { taken = Take("5-drag", 300); });
        return WaitUntil([&] { return taken && tool.state() == QProcess::NotRunning; }, 30000) && taken;
    }

    vantrel::TForm1& m_form;
    QString m_out;
    QWebEngineView* m_view = nullptr;
    int m_loads = 0;
};

int Compare(const QString& a, const QString& b) {
    int result = 0;
    for (const QString& name : QDir(a).entryList({QStringLiteral("[0-9]*.png")}, QDir::Files, QDir::Name)) {
        const QImage left = QImage(QDir(a).filePath(name)).convertToFormat(QImage::Format_RGB32);
        const QImage right = QImage(QDir(b).filePath(name)).convertToFormat(QImage::Format_RGB32);
        if (left.isNull() || left.size() != right.size()) {
            std::printf("%-16s sizes differ: %dx%d against %dx%d\n", qPrintable(name), left.width(),
                        left.height(), right.width(), right.height());
            result = 1;
            continue;
        }
        QImage diff = left.convertToFormat(QImage::Format_Grayscale8).convertToFormat(QImage::Format_RGB32);
        long differing = 0;
        int largest = 0;
        for (int y = 0; y < left.height(); ++y)
            for (int x = 0; x < left.width(); ++x) {
                const QRgb p = left.pixel(x, y), q = right.pixel(x, y);
                const int d = std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                        std::abs(qBlue(p) - qBlue(q))});
                if (d == 0)
                    continue;
                ++differing;
                largest = std::max(largest, d);
                diff.setPixel(x, y, qRgb(255, 0, 0));
            }
        std::printf("%-16s %dx%d: %ld pixels differ (%.3f %%), largest channel difference %d\n",
                    qPrintable(name), left.width(), left.height(), differing,
                    100.0 * differing / (left.width() * left.height()), largest);
        diff.save(QDir(b).filePath(QStringLiteral("diff-") + name), "PNG");
    }
    return result;
}

const char* Option(int argc, char** argv, const char* name, const char* fallback) {
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], name) == 0)
            return argv[i + 1];
    return fallback;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "--compare") == 0) {
        QCoreApplication app(argc, argv);
        return Compare(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    }
    const char* site = Option(argc, argv, "--site", nullptr);
    const char* programDir = Option(argc, argv, "--program-dir", nullptr);
    const char* out = Option(argc, argv, "--out", nullptr);
    const QString words = QString::fromLocal8Bit(Option(argc, argv, "--search", "the"));
    if (!site || !programDir || !out) {
        std::fprintf(
            stderr,
            "usage: vantrel-renderer-shots --site URL --program-dir DIR/ --out DIR [--search WORDS]\n");
        return 2;
    }
    vantrel::Dialogs dialogs;
    vantrel::ProgramSetup setup;
    setup.makerSite = QString::fromLocal8Bit(site);
    setup.programFolder = programDir;
    int result = 1;
    setup.shown = [&](vantrel::TForm1& form) {
        QTimer::singleShot(0, &form, [&] {
            Shots shots(form, QString::fromLocal8Bit(out));
            result = shots.Run(form.SearchAddress(words));
            QCoreApplication::exit(result);
        });
    };
    int appArgc = 1;
    vantrel::RunProgram(appArgc, argv, dialogs, setup);
    return result;
}
