// The program's own start-up (RunProgram, as main runs it) with a watch on the window for the start and
// close bench: prints "painted NS" once wb1 shows the start page, optionally drops a link on the logo
// ("dropped NS RUNNING"), then closes the window after a delay ("closing NS"). NS is the
// monotonic clock in nanoseconds. Message boxes become lines on standard output, questions answered No.
//   vantrel-window-probe --site http://HOST:PORT --program-dir DIR [--drop URL] [--close-after MS]
#include "PaintWatch.h"
#include "app/Dialogs.h"
#include "app/Program.h"
#include "app/TForm1.h"
#include "support/LinkDrop.h"
#include "support/RunningWorkers.h"

#include <QCoreApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QTimer>
#include <QUrl>
#include <QWebEngineView>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

using namespace vantrel;

namespace {

class ConsoleDialogs : public Dialogs {
public:
    void showMessage(const QString& text, const QString&) override {
        std::printf("message: %s\n", qPrintable(text));
    }
    bool askYesNo(const QString& text, const QString&) override {
        std::printf("question: %s\n", qPrintable(text));
        return false;
    }
    void openFolder(const QString&, const QString&) override {}
};

// The link dropped on the logo as a drag from another program ends there: through the window's drop target,
// which starts the job before it returns.
void DropOnLogo(TForm1& form, const std::string& link) {
    auto* logo = form.findChild<QWidget*>(QStringLiteral("img1"));
    if (!logo)
        return;
    QMimeData mime;
    mime.setText(QString::fromStdString(link));
    mime.setUrls({QUrl(QString::fromStdString(link))});
    test::DropOn(logo, mime, QPoint(30, 30));
}

void Say(const char* what, long long ns, const std::string& extra = {}) {
    std::printf("%s %lld%s\n", what, ns, extra.c_str());
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    ProgramSetup setup;
    std::string drop;
    int closeAfterMs = -1;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--site")
            setup.makerSite = QString::fromLocal8Bit(argv[i + 1]);
        else if (option == "--program-dir")
            setup.programFolder = std::string(argv[i + 1]) + "/";
        else if (option == "--drop")
            drop = argv[i + 1];
        else if (option == "--close-after")
            closeAfterMs = std::atoi(argv[i + 1]);
    }
    if (argc % 2 == 0 || setup.makerSite.isEmpty() || setup.programFolder.empty()) {
        std::fprintf(stderr, "usage: vantrel-window-probe --site http://HOST:PORT --program-dir DIR "
                             "[--drop URL] [--close-after MS]\n");
        return 2;
    }

    std::unique_ptr<bench::PaintWatch> watch;
    setup.shown = [&](TForm1& form) {
        auto* browser = form.findChild<QWebEngineView*>(QStringLiteral("wb1"));
        if (!browser)
            return;
        watch = std::make_unique<bench::PaintWatch>(*browser, [&form, drop, closeAfterMs](long long ns) {
            Say("painted", ns);
            // Later, so the watch's own timer call has ended before anything here runs an event loop.
            QTimer::singleShot(0, &form, [&form, drop, closeAfterMs] {
                if (!drop.empty()) {
                    DropOnLogo(form, drop);
                    Say("dropped", bench::MonotonicNs(), " " + std::to_string(test::RunningWorkers()));
                }
                if (closeAfterMs >= 0)
                    QTimer::singleShot(closeAfterMs, &form, [&form] {
                        Say("closing", bench::MonotonicNs());
                        form.close();
                    });
            });
        });
    };
    int programArgc = 1;
    ConsoleDialogs dialogs;
    return RunProgram(programArgc, argv, dialogs, setup);
}
