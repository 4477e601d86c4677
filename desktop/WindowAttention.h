#pragma once

#include "desktop/JobNotification.h"

#include <QObject>
#include <QPointer>

class QWidget;
class QWindow;

namespace vantrel {

// The main window's request for attention at a job's end, and its withdrawal.
//
// Qt asks the window system (QApplication::alert: under X11 the window manager's
// _NET_WM_STATE_DEMANDS_ATTENTION) and takes the request back only when that very window becomes the focus
// window. While a box of the window's is up the box takes the focus instead, and after it is answered the
// window manager may hand the focus elsewhere: the request would stay for good. So it is withdrawn here as
// soon as the window or a window transient for it (its boxes) is active, and once a box has been answered.
// Under Wayland the Qt of Debian 12 (6.4) makes no request at all: the request goes through
// xdg_activation_v1 (WaylandAttention), and the compositor itself takes it back once the window is active.
// The desktop's notification, when the job's end has one, comes and goes with the request.
class WindowAttention : public QObject {
public:
    explicit WindowAttention(QWidget& window);

    // Asks for attention unless the window is the active one; `notice`, when given, is shown as the desktop's
    // notification then too.
    void ask(const JobNotification::Notice* notice = nullptr);
    // No request, and no notification, stays.
    void withdraw();
    JobNotification& notification() { return m_notification; }

private:
    void focusWindowChanged(QWindow* focus);

    QPointer<QWidget> m_window;
    JobNotification m_notification;
};

} // namespace vantrel
