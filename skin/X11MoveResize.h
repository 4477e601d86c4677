#pragma once

#include <QPoint>
#include <Qt>

class QWindow;

namespace vantrel {

// Whether the program draws through X11 (an X server, or XWayland).
bool OnX11();

// Whether the X11 window manager starts its move or resize from the position it is told (openbox, mutter,
// KWin), not from where the pointer happens to be when the request reaches it.
bool X11WindowManagerTakesAnchor();

// Whether the X11 window manager maximises a window on request (_NET_WM_STATE_MAXIMIZED_VERT and _HORZ
// in its _NET_SUPPORTED) and then holds it maximised as its own state (mutter, KWin, openbox): its restore,
// tiling and overview treat the window so. wlroots' (sway's) lists them but leaves a floating window as it
// is.
bool X11WindowManagerMaximizes();

// Asks the X11 window manager to move `window` (no edges) or resize it by `edges`, from `anchorGlobal`: the
// window then follows the pointer by its offset from there, whatever the pointer does before the window
// manager takes it (QWindow::startSystemMove gives the last position Qt saw instead). False where there is
// no X11 window manager that moves windows on request.
bool StartX11MoveResize(QWindow& window, QPoint anchorGlobal, Qt::Edges edges);

} // namespace vantrel
