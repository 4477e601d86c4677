#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>

class QDBusConnection;

namespace vantrel {

// The desktop's notification at a job's end (org.freedesktop.Notifications on the session bus), and its
// withdrawal. Every call is asynchronous and has a time limit: with no notification service on the bus,
// or one that does not answer, nothing waits and nothing else changes. No service is started for it.
class JobNotification : public QObject {
    Q_OBJECT

public:
    // What the notification says; `actions` are pairs of a key and its label, as the service takes them.
    struct Notice {
        QString summary;
        QString body;
        QStringList actions;
        // The category of the freedesktop list ("transfer.complete", "transfer.error").
        QString category;
    };
    static constexpr int kCallTimeoutMs = 5000;

    JobNotification();
    ~JobNotification() override;

    // Shows `notice`, in place of the one shown before.
    void show(const Notice& notice);
    // No notification of this program's stays on the desktop (CloseNotification); one whose Notify has not
    // been answered yet is closed as soon as its answer comes.
    void withdraw();
    // Off: nothing is sent from here on (the user's setting).
    void disable();
    // A notification is shown or on its way.
    bool showing() const { return m_wanted; }

signals:
    // The user chose the action with `key` on the notification shown.
    void actionInvoked(const QString& key);

private slots:
    void onActionInvoked(uint id, const QString& key);
    void onClosed(uint id, uint reason);

private:
    void close(uint id);

    std::unique_ptr<QDBusConnection> m_bus;
    uint m_id = 0;            // the service's id of the notification shown; 0 while none is
    bool m_wanted = false;    // a notification should be showing
    quint64 m_generation = 0; // counts show and withdraw, so that a late answer knows whether it is wanted
};

} // namespace vantrel
