/*
 * Installs Qt's qtbase catalogue from Qt's translations directory and the program's own from its
 * resources, each for the current locale; a catalogue that fails to load is simply not installed.
 */
#include "startup/Translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace vantrel {

void InstallTranslations(QCoreApplication& app) {
    const QLocale locale;
    // Owned by the application: they stay as long as it runs.
    auto* qt = new QTranslator(&app);
    if (qt->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                 QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(qt);
    auto* own = new QTranslator(&app);
    if (own->load(locale, QStringLiteral("vantrel"), QStringLiteral("_"), QStringLiteral(":/vantrel/i18n")))
        QCoreApplication::installTranslator(own);
}

} // namespace vantrel
