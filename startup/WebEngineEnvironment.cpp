#include "startup/WebEngineEnvironment.h"

#include <QCoreApplication>
#include <QList>
#include <unistd.h>

namespace vantrel {

namespace {

// No update checks, no sync, no first-run work, no reporting: the browser only fetches what it shows.
const QList<QByteArray> kQuietFlags = {
    "--disable-background-networking",
    "--disable-component-update",
    "--disable-sync",
    "--no-first-run",
    "--disable-domain-reliability",
    "--no-pings",
};

} // namespace

QByteArray WebEngineEnvironment::ChromiumFlags(const QByteArray& userFlags) {
    QByteArray flags = userFlags.trimmed();
    const QList<QByteArray> present = flags.split(' ');
    for (const QByteArray& flag : kQuietFlags) {
        if (present.contains(flag))
            continue;
        if (!flags.isEmpty())
            flags += ' ';
        flags += flag;
    }
    return flags;
}

void WebEngineEnvironment::Prepare() {
    if (NeedsSandboxOff(::geteuid()) && !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    const QByteArray userFlags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", ChromiumFlags(userFlags));
    // Without it Chromium builds no accessibility tree on Linux and a screen reader finds the page empty.
    // Only its presence counts; unlike --force-renderer-accessibility, the tree is built only once assistive
    // technology is there. The user's own choice, either way, stands.
    if (!qEnvironmentVariableIsSet("QTWEBENGINE_ENABLE_LINUX_ACCESSIBILITY") &&
        !userFlags.contains("renderer-accessibility"))
        qputenv("QTWEBENGINE_ENABLE_LINUX_ACCESSIBILITY", "1");
    // The browser shares its OpenGL contexts with the widgets; this must be set before the application.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

} // namespace vantrel
