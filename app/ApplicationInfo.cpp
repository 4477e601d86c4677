#include "app/ApplicationInfo.h"

#include "app/Version.h"

namespace vantrel {

QString ApplicationInfo::title() {
    return QStringLiteral("Vantrel 1.2");
}

QString ApplicationInfo::fileVersion() {
    return QString::fromLatin1(kFileVersion);
}

QString ApplicationInfo::productVersion() {
    return QString::fromLatin1(kProductVersion);
}

} // namespace vantrel
