#pragma once

#include <QGuiApplication>
#include <QLatin1String>

namespace vantrel {

// The frame runs on a Wayland compositor (native, not under XWayland): the compositor places the window,
// carries out its states and commits what the frame hands it as it comes.
inline bool OnWayland() {
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

} // namespace vantrel
