#include "desktop/WindowAttention.h"

#include "desktop/WaylandAttention.h"
#include "desktop/WindowSystem.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMetaObject>
#include <QWidget>
#include <QWindow>

namespace vantrel {

WindowAttention::WindowAttention(QWidget& window) : m_window(&window) {
    connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, &WindowAttention::focusWindowChanged);
}

void WindowAttention::ask(const JobNotification::Notice* notice) {
    if (!m_window || m_window->isActiveWindow())
        return;
    QApplication::alert(m_window);
    // Qt queues the request on its X11 connection and sends it only with whatever comes next.
    FlushToWindowSystem();
    if (QWindow* window = m_window->windowHandle())
        AskWaylandAttention(*window);
    if (notice)
        m_notification.show(*notice);
}

void WindowAttention::withdraw() {
    m_notification.withdraw();
    QWindow* window = m_window ? m_window->windowHandle() : nullptr;
    if (!window)
        return;
    // Qt has no public call that ends an alert: QWindow::alert(msec) ends a timed one through this slot of
    // its own, which clears the platform's request and the state Qt keeps of it (so the next alert is sent
    // again). Under X11 that removes _NET_WM_STATE_DEMANDS_ATTENTION; Qt never sets the urgency hint.
    QMetaObject::invokeMethod(window, "_q_clearAlert", Qt::DirectConnection);
    FlushToWindowSystem();
}

void WindowAttention::focusWindowChanged(QWindow* focus) {
    QWindow* window = m_window ? m_window->windowHandle() : nullptr;
    if (!focus || !window)
        return;
    if (focus == window || focus->transientParent() == window)
        withdraw();
}

} // namespace vantrel
