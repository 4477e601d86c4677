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
    else if (onCaption(pos))
        m_drag = Drag::MovePending;
    else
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
    if (m_drag == Drag::MovePending) {
        // A maximised window stays where it is; the window system moves it where it can.
        if (m_window.frameMaximized() || m_window.startSystemMove()) {
            m_drag = Drag::None;
            return true;
        }
        m_drag = Drag::Moving;
    } else if (m_drag == Drag::ResizePending) {
        if (m_window.startSystemResize(m_edges)) {
            m_drag = Drag::None;
            return true;
        }
        m_drag = Drag::Resizing;
    }
    if (m_drag == Drag::Moving) {
        QRect target = m_pressGeometry.translated(delta);
        if (const std::optional<int> distance = m_window.snapDistance())
            target = snapToArea(target, m_window.availableArea(), *distance);
        m_window.moveTo(target.topLeft());
    } else if (m_drag == Drag::Resizing) {
        m_window.setBounds(resizedGeometry(m_pressGeometry, m_edges, delta, m_window.minimumSize()));
    }
    event.accept();
    return true;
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
