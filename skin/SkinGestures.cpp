#include "skin/SkinGestures.h"

#include "skin/SkinGeometry.h"

#include <QApplication>
#include <QMouseEvent>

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
    m_pressGlobal = event.globalPosition().toPoint();
    m_pressGeometry = m_window.bounds();
    if (m_edges)
        m_drag = Drag::ResizePending;
    else if (onCaption(pos) && !m_window.frameMaximized()) // a maximised window stays where it is
        m_drag = Drag::MovePending;
    else
        m_drag = Drag::None;
    // Where the window cannot carry itself over the distance before the drag begins (Wayland), the window
    // system takes over at the press, which loses nothing either.
    if (m_drag != Drag::None && !m_window.placesItself() &&
        (m_drag == Drag::MovePending ? m_window.startSystemMove() : m_window.startSystemResize(m_edges)))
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
    const bool starting = m_drag == Drag::MovePending || m_drag == Drag::ResizePending;
    if (m_drag == Drag::MovePending)
        m_drag = Drag::Moving;
    else if (m_drag == Drag::ResizePending)
        m_drag = Drag::Resizing;
    follow(delta);
    // The window system anchors its move or resize where the pointer is now: the window has just been
    // carried over the distance the pointer went before the drag began, and the window system goes on from
    // there.
    if (starting && handOver()) {
        m_drag = Drag::None;
        return true;
    }
    event.accept();
    return true;
}

bool SkinGestures::handOver() {
    return m_drag == Drag::Moving ? m_window.startSystemMove() : m_window.startSystemResize(m_edges);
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
