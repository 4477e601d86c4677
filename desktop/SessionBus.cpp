/*
 * Returns the session bus only when one is named or its socket is found, and only once it is
 * connected; null otherwise.
 */
#include "desktop/SessionBus.h"

#include <QDBusConnection>
#include <QDir>
#include <QFileInfo>

namespace vantrel {

std::unique_ptr<QDBusConnection> ConnectToSessionBus() {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    const bool named = !qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS");
    if (!named && (runtime.isEmpty() || !QFileInfo::exists(QDir(runtime).filePath(QStringLiteral("bus")))))
        return nullptr;
    auto bus = std::make_unique<QDBusConnection>(QDBusConnection::sessionBus());
    // A bus that is found but cannot be reached gives null too.
    if (!bus->isConnected())
        return nullptr;
    return bus;
}

} // namespace vantrel
