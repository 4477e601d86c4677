#pragma once

#include <QString>
#include <QVariantMap>
#include <memory>

class QDBusConnection;

namespace vantrel {

// The program's entry on the dock or taskbar, as docks that follow the launcher-entry signal show it
// (com.canonical.Unity.LauncherEntry.Update on the session bus): the running download's progress. It sends
// only what changed. Without a session bus it does nothing, and says nothing.
//
// It keeps one bus connection for the program's life, made when it is made: docks drop the progress of a
// sender that leaves the bus, so a program that crashes clears its own.
class LauncherEntry {
public:
    // `appId` names the desktop entry, without ".desktop".
    explicit LauncherEntry(const QString& appId);
    ~LauncherEntry();
    LauncherEntry(const LauncherEntry&) = delete;
    LauncherEntry& operator=(const LauncherEntry&) = delete;

    // "application://" + appId + ".desktop".
    const QString& appUri() const { return m_appUri; }

    // Shows the progress at `percent` (0 to 100).
    void showProgress(int percent);
    // The progress while it shows; sent only when the value changes.
    void setProgress(int percent);
    void hideProgress();
    bool progressShown() const { return m_shown; }
    // Returns once the bus has everything sent so far (or after a second): the process may end next.
    void flush();

private:
    void send(const QVariantMap& properties);

    QString m_appUri;
    std::unique_ptr<QDBusConnection> m_bus; // null without a session bus
    bool m_shown = false;
    int m_percent = -1;
};

} // namespace vantrel
