#include "skin/SkinGestures.h"

#include "skin/SkinGeometry.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QStyleHints>

namespace vantrel {

Qt::Edges SkinGestures::edgesAt(QPoint pos) const {
    if (m_window.frameMaximized() || m_window.rolledUp())
        return {};
    return resizeEdgesAt(pos, m_window.bounds().size(), m_window.clientInsets());
}

// A rolled-up window is all caption.
bool SkinGestures::onCaption(QPoint pos) const {
    return m_window.captionRect().contains(pos) || m_window.rolledUp();
}

bool SkinGestures::press(QMouseEvent& event) {
    if (event.button() != Qt::LeftButton)
        return false;
    const QPoint pos = event.position().toPoint();
    m_edges = edgesAt(pos);
    const QPoint global = event.globalPosition().toPoint();
    // The second press of a double click stays with the frame, which then gets the double click.
    const QStyleHints* hints = QGuiApplication::styleHints();
    const bool secondClick =
        m_lastPressTime &&
        event.timestamp() - *m_lastPressTime < static_cast<quint64>(hints->mouseDoubleClickInterval()) &&
        (global - m_pressGlobal).manhattanLength() <= hints->mouseDoubleClickDistance();
    m_lastPressTime = secondClick ? std::nullopt : std::optional<quint64>(event.timestamp());
    m_pressGlobal = global;
    m_pressGeometry = m_window.bounds();
    if (m_edges)
        m_drag = Drag::ResizePending;
    else if (onCaption(pos) && !m_window.frameMaximized()) // a maximised window stays where it is
        m_drag = Drag::MovePending;
    else
        m_drag = Drag::None;
    // A window system that starts its move or resize where the pointer is gets it here: from the press,
    // the window follows the pointer by its whole offset. One that can be told where it starts gets it
    // past the drag distance, and a click never leaves the program.
    if (m_drag != Drag::None && !secondClick && !m_window.systemDragTakesAnchor() && handOver(global))
        m_drag = Drag::None;
    event.accept();
    return true;
}

bool SkinGestures::move(QMouseEvent& event) {
    if (m_drag == Drag::None || !(event.buttons() & Qt::LeftButton)) {
        m_drag = Drag::None;
        showCursorFor(edgesAt(event.position().toPoint()));
        return true;
    }
    const QPoint delta = event.globalPosition().toPoint() - m_pressGlobal;
    if ((m_drag == Drag::MovePending || m_drag == Drag::ResizePending) &&
        delta.manhattanLength() < QApplication::startDragDistance())
        return true;
    // Past the drag distance after a press the window system did not take (one that is told where its drag
    // starts, a double click's second, or no window manager): the frame puts the window where the offset so
    // far puts it, and the window system goes on from this pointer position where it can, else the frame
    // itself follows the pointer from the press.
    if (m_drag == Drag::MovePending || m_drag == Drag::ResizePending) {
        m_drag = m_drag == Drag::MovePending ? Drag::Moving : Drag::Resizing;
        follow(delta);
        if (handOver(event.globalPosition().toPoint()))
            m_drag = Drag::None;
        event.accept();
        return true;
    }
    follow(delta);
    event.accept();
    return true;
}

void SkinGestures::follow(QPoint delta) {
    if (m_drag == Drag::Moving) {
        QRect target = m_pressGeometry.translated(delta);
        if (const std::optional<int> distance = m_window.snapDistance())
            target = snapToArea(target, m_window.availableArea(), *distance);
        m_window.moveTo(target.topLeft());
    } else if (m_drag == Drag::Resizing) {
        m_window.setBounds(resizedGeometry(m_pressGeometry, m_edges, delta, m_window.minimumSize()));
    }
}

bool SkinGestures::handOver(QPoint anchorGlobal) {
    const bool moving = m_drag == Drag::MovePending || m_drag == Drag::Moving;
    return moving ? m_window.startSystemMove(anchorGlobal)
                  : m_window.startSystemResize(m_edges, anchorGlobal);
}

void SkinGestures::release() {
    m_drag = Drag::None;
}

bool SkinGestures::doubleClick(QMouseEvent& event) {
    const QPoint pos = event.position().toPoint();
    if (event.button() != Qt::LeftButton || edgesAt(pos) || !onCaption(pos))
        return false;
    m_drag = Drag::None;
    m_window.captionDoubleClicked();
    event.accept();
    return true;
}

void SkinGestures::showCursorFor(Qt::Edges edges) {
    if (edges == (Qt::LeftEdge | Qt::TopEdge) || edges == (Qt::RightEdge | Qt::BottomEdge))
        m_window.setFrameCursor(Qt::SizeFDiagCursor);
    else if (edges == (Qt::RightEdge | Qt::TopEdge) || edges == (Qt::LeftEdge | Qt::BottomEdge))
        m_window.setFrameCursor(Qt::SizeBDiagCursor);
    else if (edges & (Qt::LeftEdge | Qt::RightEdge))
        m_window.setFrameCursor(Qt::SizeHorCursor);
    else if (edges)
        m_window.setFrameCursor(Qt::SizeVerCursor);
    else
        m_window.unsetFrameCursor();
}

} // namespace vantrel
