#include "skin/SkinWindowStates.h"

#include "skin/SkinLog.h"
#include "skin/SkinPlatform.h"
#include "skin/X11MoveResize.h"

#include <QGuiApplication>

namespace vantrel {
namespace {

// Under Wayland a client neither places its window nor learns where it is: maximising is a window state the
// compositor carries out. Under X11 so does a window manager that holds the state as its own; elsewhere
// (no window manager, or one that ignores the request) the frame sets its bounds itself.
bool compositorOwnsStates() {
    return OnWayland() || X11WindowManagerMaximizes();
}

} // namespace

void SkinWindowStates::maximize() {
    if (m_maximized && !m_rolledUp)
        return;
    unrollInPlace();
    if (!m_maximized) {
        m_restoreBounds = m_window.bounds();
        m_maximized = true;
        applyMaximized();
    }
    m_window.statesChanged();
}

void SkinWindowStates::restore() {
    if (m_rolledUp) {
        unroll();
        return;
    }
    if (!m_maximized)
        return;
    m_maximized = false;
    applyRestored();
    m_window.statesChanged();
}

void SkinWindowStates::toggleMaximized() {
    if (!m_maximized) {
        maximize();
        return;
    }
    if (m_rolledUp && compositorOwnsStates()) {
        // Rolled up, the window has already left the compositor's maximised state: back to the old bounds.
        m_rolledUp = false;
        m_maximized = false;
        m_window.sizeLimitsChanged();
        m_window.resizeTo(m_restoreBounds.size());
        m_window.setClientShown(true);
        m_window.statesChanged();
        return;
    }
    unrollInPlace();
    m_maximized = false;
    applyRestored();
    m_window.statesChanged();
}

void SkinWindowStates::rollUp() {
    if (m_rolledUp)
        return;
    const int captionHeight = m_window.captionHeight();
    m_unrolledHeight = m_window.bounds().height();
    m_rolledUp = true;
    m_window.setClientShown(false);
    if (m_maximized && compositorOwnsStates()) {
        // A compositor holds a maximised window at its own size: the caption band alone is a normal window.
        leaveCompositorMaximized(QSize(m_window.bounds().width(), captionHeight));
    } else {
        m_window.sizeLimitsChanged();
        m_window.resizeTo(QSize(m_window.bounds().width(), captionHeight));
    }
    m_window.statesChanged();
}

void SkinWindowStates::unroll() {
    if (!m_rolledUp)
        return;
    unrollInPlace();
    m_window.statesChanged();
}

void SkinWindowStates::captionDoubleClicked(bool canMaximize) {
    if (m_rolledUp)
        unroll();
    else if (m_maximized)
        restore();
    else if (canMaximize)
        maximize();
}

// Back to the remembered height, without announcing it: the callers announce the whole change.
void SkinWindowStates::unrollInPlace() {
    if (!m_rolledUp)
        return;
    m_rolledUp = false;
    m_window.sizeLimitsChanged();
    if (m_maximized && compositorOwnsStates())
        m_window.setCompositorMaximized(true);
    else
        m_window.resizeTo(QSize(m_window.bounds().width(), m_unrolledHeight));
    m_window.setClientShown(true);
}

void SkinWindowStates::applyMaximized() {
    if (compositorOwnsStates())
        m_window.setCompositorMaximized(true);
    else
        m_window.setBounds(m_window.availableArea());
}

void SkinWindowStates::applyRestored() {
    if (compositorOwnsStates())
        leaveCompositorMaximized(m_restoreBounds.size());
    else
        m_window.setBounds(m_restoreBounds);
}

// Until the compositor's next configure the surface must keep the maximised size; the size is set after it.
void SkinWindowStates::leaveCompositorMaximized(QSize then) {
    m_sizeAfterConfigure = then;
    m_awaitingConfigure = true;
    m_window.setCompositorMaximized(false);
}

void SkinWindowStates::resized(bool spontaneous) {
    // The compositor's configure after leaving maximised: now the frame's own size may follow.
    if (!m_awaitingConfigure || !spontaneous)
        return;
    m_awaitingConfigure = false;
    // After a failure the window keeps the compositor's size.
    m_window.later([this] {
        guarded("the size after the compositor's configure", [this] { applySizeAfterConfigure(); });
    });
}

void SkinWindowStates::applySizeAfterConfigure() {
    // Maximised again meanwhile: the compositor's size stands.
    if (m_maximized && !m_rolledUp)
        return;
    m_window.sizeLimitsChanged();
    m_window.resizeTo(m_sizeAfterConfigure);
}

void SkinWindowStates::windowStateChanged() {
    // Only a compositor changes the state behind the frame's back (its own maximise or restore); a
    // rolled-up window has left the compositor's maximised state on purpose.
    if (!compositorOwnsStates() || m_rolledUp)
        return;
    const bool maximized = m_window.compositorMaximized();
    if (maximized == m_maximized)
        return;
    if (maximized)
        m_restoreBounds = m_window.normalBounds();
    m_maximized = maximized;
    m_window.statesChanged();
}

} // namespace vantrel
