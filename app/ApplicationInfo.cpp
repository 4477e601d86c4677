/*
 * Returns the program's fixed title and desktop id as literals, and turns the build's Latin-1
 * version strings into QStrings.
 */
#include "app/ApplicationInfo.h"

#include "app/Version.h"

namespace vantrel {

QString ApplicationInfo::title() {
    return QStringLiteral("Vantrel 1.2");
}

QString ApplicationInfo::appId() {
    return QStringLiteral("com.vantrel_soft.Vantrel");
}

QString ApplicationInfo::fileVersion() {
    return QString::fromLatin1(kFileVersion);
}

QString ApplicationInfo::productVersion() {
    return QString::fromLatin1(kProductVersion);
}

} // namespace vantrel
