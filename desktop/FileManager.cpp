/*
 * Hands files and folders to the desktop. showInFolder asks the file manager over the session bus
 * to select the file, without waiting for it. With no bus, or when the reply is an error, it falls
 * back to openFolder, which, like openFile, goes through QDesktopServices.
 */
#include "desktop/FileManager.h"

#include "desktop/SessionBus.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDesktopServices>
#include <QLoggingCategory>
#include <QUrl>

namespace vantrel {
namespace {

Q_LOGGING_CATEGORY(lcFileManager, "vantrel.filemanager", QtWarningMsg)

} // namespace

void FileManager::showInFolder(const QString& folder, const QString& file) {
    std::unique_ptr<QDBusConnection> bus = ConnectToSessionBus();
    if (!bus) {
        openFolder(folder);
        return;
    }
    // File managers are started on demand by the bus: the call may start one.
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    // ShowItems takes a list of file URIs and a startup id; the empty string passes none.
    call << QStringList{QUrl::fromLocalFile(file).toString(QUrl::FullyEncoded)} << QString();
    // The watcher is parented to the application because this static method returns before the
    // reply arrives. A timeout also ends as an error reply, so it takes the fallback too.
    auto* watcher =
        new QDBusPendingCallWatcher(bus->asyncCall(call, kShowItemsTimeoutMs), QCoreApplication::instance());
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, QCoreApplication::instance(),
                     [folder](QDBusPendingCallWatcher* w) {
                         // deleteLater, not delete, because the watcher is still emitting
                         // finished.
                         w->deleteLater();
                         const QDBusPendingReply<> reply = *w;
                         if (!reply.isError())
                             return;
                         qCInfo(lcFileManager, "ShowItems: %s; the folder is opened instead",
                                qUtf8Printable(reply.error().message()));
                         // folder was captured by value, so it is still valid long after
                         // showInFolder has returned.
                         openFolder(folder);
                     });
}

void FileManager::openFile(const QString& file) {
    QDesktopServices::openUrl(QUrl::fromLocalFile(file));
}

void FileManager::openFolder(const QString& folder) {
    QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
}

} // namespace vantrel
