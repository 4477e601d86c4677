#pragma once

#include <QByteArray>

namespace vantrel {

// The process environment QtWebEngine reads at its start: call Prepare() before the QApplication exists.
class WebEngineEnvironment {
public:
    // Turns Chromium's sandbox off when running as root (it refuses to start otherwise) and keeps its
    // background traffic off, on top of whatever flags the user set; lets the page's accessibility tree be
    // built for assistive technology.
    static void Prepare();

    // Chromium's flags: `userFlags` followed by those of ours it does not already hold.
    static QByteArray ChromiumFlags(const QByteArray& userFlags);
    // Whether the sandbox must be off for the effective user id.
    static bool NeedsSandboxOff(unsigned effectiveUserId) { return effectiveUserId == 0; }
};

} // namespace vantrel
