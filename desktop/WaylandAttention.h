#pragma once

class QWindow;

namespace vantrel {

// Asks the Wayland compositor for attention on `window` (xdg_activation_v1), which Qt 6.4's Wayland plugin
// does not: a token made without an input serial and handed to `activate`, which a compositor takes as a
// request for attention, not as a move of the focus (GNOME says "… is ready", KDE marks the task, sway
// marks the window urgent). The compositor takes the request back when the window is activated. False
// where the program is no native Wayland client or the compositor has no xdg_activation_v1.
bool AskWaylandAttention(QWindow& window);

} // namespace vantrel
