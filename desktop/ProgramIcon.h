#pragma once

#include <QIcon>

namespace vantrel {

// The program's icon: the hicolor set that the install puts into the icon theme, 48, 128 and 256 pixels and
// the scalable one. The three pictures are what the window system is given (_NET_WM_ICON on X11), so that a
// taskbar picks a sharp one; any other size is drawn from the scalable icon.
QIcon ProgramIcon();

} // namespace vantrel
