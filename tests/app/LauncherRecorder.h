#pragma once

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <optional>
#include <vector>

namespace vantrel::test {

// The launcher-entry signals (com.canonical.Unity.LauncherEntry.Update) on the session bus, recorded as a
// dock receives them: through a bus connection of its own, in the order the bus delivers them.
class LauncherRecorder : public QObject {
    Q_OBJECT

public:
    struct Update {
        QString signature;
        QString appUri;
        std::optional<double> progress;
        std::optional<bool> visible;
    };

    LauncherRecorder()
        : m_bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, QString::fromLatin1(kName))) {
        m_listening = m_bus.isConnected() &&
                      m_bus.connect(QString(), QString(), QStringLiteral("com.canonical.Unity.LauncherEntry"),
                                    QStringLiteral("Update"), this, SLOT(record(QDBusMessage)));
    }
    ~LauncherRecorder() override { QDBusConnection::disconnectFromBus(QString::fromLatin1(kName)); }

    // There is a session bus and the recorder hears the signal on it.
    bool listening() const { return m_listening; }

    std::vector<Update> updates;

private slots:
    void record(const QDBusMessage& message) {
        Update update;
        update.signature = QStringLiteral("(") + message.signature() + QStringLiteral(")");
        const QList<QVariant> arguments = message.arguments();
        if (arguments.size() == 2) {
            update.appUri = arguments[0].toString();
            QVariantMap properties;
            arguments[1].value<QDBusArgument>() >> properties;
            if (properties.contains(QStringLiteral("progress")))
                update.progress = properties.value(QStringLiteral("progress")).toDouble();
            if (properties.contains(QStringLiteral("progress-visible")))
                update.visible = properties.value(QStringLiteral("progress-visible")).toBool();
        }
        updates.push_back(update);
    }

private:
    static constexpr const char* kName = "vantrel-launcher-recorder";
    QDBusConnection m_bus;
    bool m_listening = false;
};

} // namespace vantrel::test
