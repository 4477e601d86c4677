#include "app/ApplicationInfo.h"
#include "app/Dialogs.h"
#include "app/TForm1.h"
#include "app/WebEngineEnvironment.h"
#include "worker/TGetPage.h"

#include <QApplication>
#include <QIcon>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    vantrel::WebEngineEnvironment::Prepare();
    int result = 0;
    {
        QApplication app(argc, argv);
        QApplication::setApplicationName(vantrel::ApplicationInfo::title());
        QApplication::setApplicationDisplayName(vantrel::ApplicationInfo::title());
        QApplication::setApplicationVersion(vantrel::ApplicationInfo::fileVersion());
        QGuiApplication::setDesktopFileName(QStringLiteral("vantrel"));
        QApplication::setWindowIcon(QIcon(QStringLiteral(":/vantrel/vantrel.png")));

        vantrel::Dialogs dialogs;
        vantrel::TForm1 form(dialogs);
        form.show();
        result = app.exec();
    }
    // A download still running is abandoned, scratch file and all: its detached thread must not meet the
    // destructors of statics on the way out.
    if (vantrel::TGetPage::RunningCount() > 0) {
        std::fflush(nullptr);
        std::_Exit(result);
    }
    return result;
}
