#pragma once

#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <Qt>
#include <optional>

class QMouseEvent;

namespace vantrel {

// The mouse on the frame itself: dragging the caption moves the window (not while maximised), dragging
// the thin borders resizes it (only in the normal state), a double click on the caption runs the
// caption's double-click action, and the cursor shows the resize edges. Moving and resizing go through
// the window system where it offers that, else the frame does them. The window follows the pointer
// exactly, by the whole distance from the press. A window system that can be told where its drag starts
// (X11) gets it once the pointer has gone past the drag distance, the frame having moved or resized the
// window that far itself, so that a click, however short, stays the frame's and a double click comes
// through; one that starts its drag where the pointer is (Wayland, where a window cannot move itself) gets
// it at the press.
class SkinGestures {
public:
    // The door through which the gestures work their window: all they read of it and do to it.
    class Window {
    public:
        virtual ~Window() = default;
        virtual QRect bounds() const = 0;
        virtual QSize minimumSize() const = 0;
        // The normal state: neither maximised nor rolled up.
        virtual bool frameMaximized() const = 0;
        virtual bool rolledUp() const = 0;
        // The band that moves the window, and the client area's distance from the window's edges.
        virtual QRect captionRect() const = 0;
        virtual QMargins clientInsets() const = 0;
        // Where moving snaps to, within snapDistance() pixels; no distance: no snapping.
        virtual QRect availableArea() const = 0;
        virtual std::optional<int> snapDistance() const = 0;
        virtual void moveTo(QPoint topLeft) = 0;
        virtual void setBounds(const QRect& bounds) = 0;
        // Whether the window system's move and resize can be told the pointer position they start from.
        virtual bool systemDragTakesAnchor() const = 0;
        // The window system's own move and resize, from `anchorGlobal` (where the pointer is, where it cannot
        // be told); false where it offers none.
        virtual bool startSystemMove(QPoint anchorGlobal) = 0;
        virtual bool startSystemResize(Qt::Edges edges, QPoint anchorGlobal) = 0;
        // The cursor over the frame, and back to the frame's own.
        virtual void setFrameCursor(Qt::CursorShape shape) = 0;
        virtual void unsetFrameCursor() = 0;
        virtual void captionDoubleClicked() = 0;
    };

    explicit SkinGestures(Window& window) : m_window(window) {}

    // Each takes the event (accepting it) when it is the frame's.
    bool press(QMouseEvent& event);
    bool move(QMouseEvent& event);
    void release();
    bool doubleClick(QMouseEvent& event);

private:
    enum class Drag { None, MovePending, Moving, ResizePending, Resizing };

    // The edges under `pos`; none unless the window is in the normal state.
    Qt::Edges edgesAt(QPoint pos) const;
    bool onCaption(QPoint pos) const;
    void showCursorFor(Qt::Edges edges);
    // Gives the pressed move or resize to the window system, from `anchorGlobal`; false where it offers none.
    bool handOver(QPoint anchorGlobal);
    // Moves or resizes the window itself by `delta` from the press.
    void follow(QPoint delta);

    Window& m_window;
    Drag m_drag = Drag::None;
    Qt::Edges m_edges;
    QPoint m_pressGlobal;
    QRect m_pressGeometry;
    // When the last press that could start a double click came.
    std::optional<quint64> m_lastPressTime;
};

} // namespace vantrel
