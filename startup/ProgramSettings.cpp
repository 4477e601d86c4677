/*
 * Reads the INI file under the user's writable generic config location; its notifications key
 * falls back to the field's own default, true.
 */
#include "startup/ProgramSettings.h"

#include <QSettings>
#include <QStandardPaths>

namespace vantrel {

QString ProgramSettings::filePath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/vantrel/vantrel.conf");
}

ProgramSettings ProgramSettings::read() {
    const QSettings file(filePath(), QSettings::IniFormat);
    ProgramSettings settings;
    settings.notifications = file.value(QStringLiteral("notifications"), settings.notifications).toBool();
    return settings;
}

} // namespace vantrel
