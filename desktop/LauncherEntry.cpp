#include "desktop/LauncherEntry.h"

#include "desktop/SessionBus.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QVariant>
#include <algorithm>

namespace vantrel {
namespace {

const char* const kInterface = "com.canonical.Unity.LauncherEntry";
const char* const kPath = "/com/vantrel_soft/Vantrel/LauncherEntry";
constexpr int kFlushTimeoutMs = 1000;

} // namespace

LauncherEntry::LauncherEntry(const QString& appId)
    : m_appUri(QStringLiteral("application://") + appId + QStringLiteral(".desktop")) {
    m_bus = ConnectToSessionBus();
}

LauncherEntry::~LauncherEntry() = default;

void LauncherEntry::showProgress(int percent) {
    m_shown = true;
    // Progress is sent as a fraction: 37 sends 0.37. Values outside 0..100 are clamped first, so
    // 150 sends 1.0.
    m_percent = std::clamp(percent, 0, 100);
    send({{QStringLiteral("progress"), m_percent / 100.0}, {QStringLiteral("progress-visible"), true}});
}

void LauncherEntry::setProgress(int percent) {
    percent = std::clamp(percent, 0, 100);
    if (!m_shown || percent == m_percent)
        return;
    m_percent = percent;
    send({{QStringLiteral("progress"), m_percent / 100.0}, {QStringLiteral("progress-visible"), true}});
}

void LauncherEntry::hideProgress() {
    if (!m_shown)
        return;
    m_shown = false;
    send({{QStringLiteral("progress-visible"), false}});
}

void LauncherEntry::flush() {
    if (!m_bus)
        return;
    // The bus answers in order: once it has answered this, it has had every signal sent before.
    const QDBusMessage ping = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus.Peer"), QStringLiteral("Ping"));
    // Blocks for at most one second; the reply is not checked, so a missing answer only ends the
    // wait.
    m_bus->call(ping, QDBus::Block, kFlushTimeoutMs);
}

void LauncherEntry::send(const QVariantMap& properties) {
    if (!m_bus)
        return;
    QDBusMessage update =
        QDBusMessage::createSignal(QLatin1String(kPath), QLatin1String(kInterface), QStringLiteral("Update"));
    update << m_appUri << properties;
    m_bus->send(update);
}

} // namespace vantrel
