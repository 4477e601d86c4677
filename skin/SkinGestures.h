#pragma once

#include <QPoint>
#include <QRect>
#include <Qt>

class QMouseEvent;

namespace vantrel {

class SkinForm;

// The mouse on the frame itself: dragging the caption moves the window (not while maximised), dragging
// the thin borders resizes it (only in the normal state), a double click on the caption runs the
// caption's double-click action, and the cursor shows the resize edges. Moving and resizing go through
// the window system where it offers that (QWindow::startSystemMove/Resize), else the frame does them.
class SkinGestures {
public:
    explicit SkinGestures(SkinForm& form) : m_form(form) {}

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

    SkinForm& m_form;
    Drag m_drag = Drag::None;
    Qt::Edges m_edges;
    QPoint m_pressGlobal;
    QRect m_pressGeometry;
};

} // namespace vantrel
