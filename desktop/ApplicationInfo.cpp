/*
 * Converts the build's Latin-1 constants for title, desktop entry id and file version into
 * QStrings.
 */
#include "desktop/ApplicationInfo.h"

#include "desktop/Version.h"

namespace vantrel {

QString ApplicationInfo::title() {
    return QString::fromLatin1(kTitle);
}

QString ApplicationInfo::appId() {
    return QString::fromLatin1(kAppId);
}

QString ApplicationInfo::fileVersion() {
    return QString::fromLatin1(kFileVersion);
}

} // namespace vantrel
