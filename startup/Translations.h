#pragma once

class QCoreApplication;

namespace vantrel {

// Puts the program's texts, and Qt's own (the boxes' buttons), in the language of the locale as Qt reads it
// (LANGUAGE, LC_ALL, LC_MESSAGES, LANG). Under English, the C locale or a language without a translation
// the texts stay English.
void InstallTranslations(QCoreApplication& app);

} // namespace vantrel
