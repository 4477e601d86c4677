// The least a program can do to show the start page: one QWebEngineView, with the program's browser
// environment and its choice of renderer, nothing else. Prints "painted NS" once the view shows the page and,
// with --close-after, closes the window that long after ("closing NS"), which ends the program. NS: monotonic
// nanoseconds.
//   vantrel-bare-view URL [--close-after MS]
#include "PaintWatch.h"
#include "startup/RendererChoice.h"
#include "startup/WebEngineEnvironment.h"

#include <QApplication>
#include <QTimer>
#include <QUrl>
#include <QWebEngineView>
#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
    if (argc != 2 && !(argc == 4 && std::strcmp(argv[2], "--close-after") == 0)) {
        std::fprintf(stderr, "usage: vantrel-bare-view URL [--close-after MS]\n");
        return 2;
    }
    const int closeAfterMs = argc == 4 ? std::atoi(argv[3]) : -1;
    vantrel::WebEngineEnvironment::Prepare();
    int appArgc = 1;
    QApplication app(appArgc, argv);
    vantrel::ApplyRendererChoice();
    QWebEngineView view;
    // The size of the program's browser area.
    view.resize(826, 592 - 161);
    vantrel::bench::PaintWatch watch(view, [&](long long ns) {
        std::printf("painted %lld\n", ns);
        std::fflush(stdout);
        if (closeAfterMs >= 0)
            QTimer::singleShot(closeAfterMs, &view, [&] {
                std::printf("closing %lld\n", vantrel::bench::MonotonicNs());
                std::fflush(stdout);
                view.close();
            });
    });
    view.load(QUrl(QString::fromLocal8Bit(argv[1])));
    view.show();
    return app.exec();
}
