/*
 * Shows and withdraws one desktop notification at a time through org.freedesktop.Notifications,
 * without blocking. show sends Notify and keeps the id the service returns; withdraw and the
 * destructor close it. A generation counter, raised by each show and withdraw, lets a late Notify
 * reply tell whether it is still wanted. Signals from the service count only when they match the
 * kept id.
 */
#include "desktop/JobNotification.h"

#include "desktop/ApplicationInfo.h"
#include "desktop/SessionBus.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QLoggingCategory>
#include <QVariantMap>

namespace vantrel {
namespace {

Q_LOGGING_CATEGORY(lcNotification, "vantrel.notification", QtWarningMsg)

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");

QDBusMessage Call(const QString& method, const QVariantList& arguments) {
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, method);
    call.setArguments(arguments);
    // A service that is not running is not started for a notice: the window's box says it all the same.
    call.setAutoStartService(false);
    return call;
}

} // namespace

JobNotification::JobNotification() {
    // With no bus, m_bus stays null and every later call returns early.
    m_bus = ConnectToSessionBus();
    if (!m_bus)
        return;
    m_bus->connect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                   SLOT(onActionInvoked(uint, QString)));
    m_bus->connect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), this,
                   SLOT(onClosed(uint, uint)));
}

JobNotification::~JobNotification() {
    // The program's end takes its notice with it.
    withdraw();
}

void JobNotification::disable() {
    withdraw();
    m_bus.reset();
}

void JobNotification::show(const Notice& notice) {
    if (!m_bus) {
        qCInfo(lcNotification, "no notification: no session bus, or turned off");
        return;
    }
    m_wanted = true;
    // Captured by the reply handler to compare against m_generation when the answer arrives.
    const quint64 generation = ++m_generation;
    const QVariantMap hints{
        {QStringLiteral("desktop-entry"), ApplicationInfo::appId()},
        {QStringLiteral("category"), notice.category},
    };
    const QDBusMessage notify =
        Call(QStringLiteral("Notify"), {ApplicationInfo::title(), m_id, ApplicationInfo::appId(),
                                        notice.summary, notice.body, notice.actions, hints, -1});
    auto* watcher = new QDBusPendingCallWatcher(m_bus->asyncCall(notify, kCallTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, generation](QDBusPendingCallWatcher* w) {
                w->deleteLater();
                const QDBusPendingReply<uint> reply = *w;
                if (reply.isError()) {
                    qCInfo(lcNotification, "no notification: %s", qUtf8Printable(reply.error().message()));
                    return;
                }
                // Withdrawn (or shown anew) while the answer was on its way: this one is not wanted.
                if (generation != m_generation || !m_wanted) {
                    // Example: show runs at generation 1 and withdraw raises it to 2 before the
                    // reply comes. The reply still carries 1, so its id is closed instead of kept.
                    close(reply.value());
                    return;
                }
                m_id = reply.value();
            });
}

void JobNotification::withdraw() {
    ++m_generation;
    m_wanted = false;
    // std::exchange clears m_id before CloseNotification goes out, so a later NotificationClosed
    // for that id no longer matches.
    if (m_id != 0)
        close(std::exchange(m_id, 0u));
}

void JobNotification::close(uint id) {
    if (m_bus)
        m_bus->asyncCall(Call(QStringLiteral("CloseNotification"), {id}), kCallTimeoutMs);
}

void JobNotification::onActionInvoked(uint id, const QString& key) {
    // Id 0 never names a shown notification, and signals about notifications not sent from here
    // carry other ids, so both are ignored.
    if (id != 0 && id == m_id)
        emit actionInvoked(key);
}

void JobNotification::onClosed(uint id, uint /*reason*/) {
    // Once the service has closed it, withdraw has nothing left to close.
    if (id != 0 && id == m_id)
        m_id = 0;
}

} // namespace vantrel
