#pragma once

#include <QRect>
#include <QSize>
#include <functional>

namespace vantrel {

// The frame's own window states, kept apart from Qt's so that they behave the same with or without a
// window manager:
// - maximise: the screen's available geometry; restore: the bounds before it;
// - roll up: the caption band alone (the skin's top client inset high, width kept, client hidden);
//   unroll: the remembered height.
// A rolled-up window can also be maximised (it unrolls first) and a maximised one rolled up.
//
// Under Wayland the compositor places the window: maximise and restore are window states it carries out
// (the frame's size follows its configure), and a maximised window that rolls up leaves that state for the
// caption band and takes it again when unrolled.
class SkinWindowStates {
public:
    // The door through which the states work their window: all they read of it and do to it.
    class Window {
    public:
        virtual ~Window() = default;
        virtual QRect bounds() const = 0;
        // The bounds the window system keeps for the normal state (while it holds the window maximised).
        virtual QRect normalBounds() const = 0;
        virtual void setBounds(const QRect& bounds) = 0;
        virtual void resizeTo(QSize size) = 0;
        // What maximising fills.
        virtual QRect availableArea() const = 0;
        // The height of the rolled-up window: the caption band.
        virtual int captionHeight() const = 0;
        // The compositor's maximised window state (Wayland).
        virtual bool compositorMaximized() const = 0;
        virtual void setCompositorMaximized(bool maximized) = 0;
        virtual void setClientShown(bool shown) = 0;
        // The states changed in a way the size limits follow; called before the size changes.
        virtual void sizeLimitsChanged() = 0;
        // A whole change of the states is done: the window shows it and announces it.
        virtual void statesChanged() = 0;
        // Runs `step` from the window's event loop, after what is being handled now.
        virtual void later(std::function<void()> step) = 0;
    };

    explicit SkinWindowStates(Window& window) : m_window(window) {}

    bool maximized() const { return m_maximized; }
    bool rolledUp() const { return m_rolledUp; }
    // The window's height once unrolled.
    int unrolledHeight() const { return m_unrolledHeight; }

    void maximize();
    // Unrolls a rolled-up window, else restores a maximised one.
    void restore();
    // The maximise button: maximise, or back to the bounds before (unrolling on the way).
    void toggleMaximized();
    void rollUp();
    void unroll();
    // The caption's double click: unroll, else restore, else maximise (when `canMaximize`).
    void captionDoubleClicked(bool canMaximize);

    // The window's size changes from outside the states: applies once unrolled or restored.
    void setUnrolledHeight(int height) { m_unrolledHeight = height; }
    void setRestoreSize(QSize size) { m_restoreBounds.setSize(size); }

    // From the form's events: a resize (from the window system when spontaneous), a window state change.
    void resized(bool spontaneous);
    void windowStateChanged();

private:
    void unrollInPlace();
    void applyMaximized();
    void applyRestored();
    void leaveCompositorMaximized(QSize then);
    void applySizeAfterConfigure();

    Window& m_window;
    bool m_maximized = false;
    bool m_rolledUp = false;
    QRect m_restoreBounds;
    int m_unrolledHeight = 0;
    // Under Wayland: a request to leave the compositor's maximised state is out, and the size for after it.
    bool m_awaitingConfigure = false;
    QSize m_sizeAfterConfigure;
};

} // namespace vantrel
