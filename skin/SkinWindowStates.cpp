#include "skin/SkinWindowStates.h"

#include "skin/SkinForm.h"

#include <QGuiApplication>
#include <QMetaObject>

namespace vantrel {
namespace {

// Under Wayland a client neither places its window nor learns where it is: maximising is a window state the
// compositor carries out. Under X11 the frame sets its bounds itself, with or without a window manager.
bool compositorOwnsStates() {
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

} // namespace

void SkinWindowStates::maximize() {
    if (m_maximized && !m_rolledUp)
        return;
    unrollInPlace();
    if (!m_maximized) {
        m_restoreBounds = m_form.geometry();
        m_maximized = true;
        applyMaximized();
    }
    m_form.frameStateChange();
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
    m_form.frameStateChange();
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
        m_form.updateSizeLimits();
        m_form.resize(m_restoreBounds.size());
        m_form.clientArea()->show();
        m_form.frameStateChange();
        return;
    }
    unrollInPlace();
    m_maximized = false;
    applyRestored();
    m_form.frameStateChange();
}

void SkinWindowStates::rollUp() {
    if (m_rolledUp)
        return;
    const int captionHeight = m_form.skin().clientInsets.top();
    m_unrolledHeight = m_form.height();
    m_rolledUp = true;
    m_form.clientArea()->hide();
    if (m_maximized && compositorOwnsStates()) {
        // A compositor holds a maximised window at its own size: the caption band alone is a normal window.
        leaveCompositorMaximized(QSize(m_form.width(), captionHeight));
    } else {
        m_form.updateSizeLimits();
        m_form.resize(m_form.width(), captionHeight);
    }
    m_form.frameStateChange();
}

void SkinWindowStates::unroll() {
    if (!m_rolledUp)
        return;
    unrollInPlace();
    m_form.frameStateChange();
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
    m_form.updateSizeLimits();
    if (m_maximized && compositorOwnsStates())
        m_form.setWindowState(m_form.windowState() | Qt::WindowMaximized);
    else
        m_form.resize(m_form.width(), m_unrolledHeight);
    m_form.clientArea()->show();
}

void SkinWindowStates::applyMaximized() {
    if (compositorOwnsStates())
        m_form.setWindowState(m_form.windowState() | Qt::WindowMaximized);
    else
        m_form.setGeometry(m_form.availableArea());
}

void SkinWindowStates::applyRestored() {
    if (compositorOwnsStates())
        leaveCompositorMaximized(m_restoreBounds.size());
    else
        m_form.setGeometry(m_restoreBounds);
}

// Until the compositor's next configure the surface must keep the maximised size; the size is set after it.
void SkinWindowStates::leaveCompositorMaximized(QSize then) {
    m_sizeAfterConfigure = then;
    m_awaitingConfigure = true;
    m_form.setWindowState(m_form.windowState() & ~Qt::WindowMaximized);
}

void SkinWindowStates::resized(bool spontaneous) {
    // The compositor's configure after leaving maximised: now the frame's own size may follow.
    if (!m_awaitingConfigure || !spontaneous)
        return;
    m_awaitingConfigure = false;
    QMetaObject::invokeMethod(
        &m_form,
        [this] {
            try {
                applySizeAfterConfigure();
            } catch (...) {
                // The window keeps the compositor's size.
            }
        },
        Qt::QueuedConnection);
}

void SkinWindowStates::applySizeAfterConfigure() {
    // Maximised again meanwhile: the compositor's size stands.
    if (m_maximized && !m_rolledUp)
        return;
    m_form.updateSizeLimits();
    m_form.resize(m_sizeAfterConfigure);
}

void SkinWindowStates::windowStateChanged() {
    // Only a compositor changes the state behind the frame's back (its own maximise or restore); a
    // rolled-up window has left the compositor's maximised state on purpose.
    if (!compositorOwnsStates() || m_rolledUp)
        return;
    const bool maximized = m_form.windowState().testFlag(Qt::WindowMaximized);
    if (maximized == m_maximized)
        return;
    if (maximized)
        m_restoreBounds = m_form.normalGeometry();
    m_maximized = maximized;
    m_form.frameStateChange();
}

} // namespace vantrel
