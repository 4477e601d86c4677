#include "droptarget/DropTargetAdapter.h"

#include "base/BoundaryLog.h"
#include "droptarget/DropTargetLog.h"
#include "droptarget/IDropTarget.h"
#include "droptarget/MimeDataObject.h"

#include <QDropEvent>
#include <QEvent>

namespace vantrel {

namespace {

DropEffect ToEffect(Qt::DropActions actions) {
    DropEffect effect = DROPEFFECT_NONE;
    if (actions & Qt::CopyAction)
        effect |= DROPEFFECT_COPY;
    if (actions & Qt::MoveAction)
        effect |= DROPEFFECT_MOVE;
    if (actions & Qt::LinkAction)
        effect |= DROPEFFECT_LINK;
    return effect;
}

std::uint32_t KeyState(const QDropEvent* event) {
    std::uint32_t state = 0;
    const Qt::MouseButtons buttons = event->buttons();
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    if (buttons & Qt::LeftButton)
        state |= MK_LBUTTON;
    if (buttons & Qt::RightButton)
        state |= MK_RBUTTON;
    if (buttons & Qt::MiddleButton)
        state |= MK_MBUTTON;
    if (modifiers & Qt::ShiftModifier)
        state |= MK_SHIFT;
    if (modifiers & Qt::ControlModifier)
        state |= MK_CONTROL;
    if (modifiers & Qt::AltModifier)
        state |= MK_ALT;
    return state;
}

PointL ScreenPoint(const QWidget* widget, const QDropEvent* event) {
    const QPoint global = widget->mapToGlobal(event->position().toPoint());
    return {global.x(), global.y()};
}

// Copy wins whenever the effect allows it, so a move never takes the text away from its source.
void Answer(QDropEvent* event, DropEffect effect) {
    if (effect & DROPEFFECT_COPY)
        event->setDropAction(Qt::CopyAction);
    else if (effect & DROPEFFECT_MOVE)
        event->setDropAction(Qt::MoveAction);
    else if (effect & DROPEFFECT_LINK)
        event->setDropAction(Qt::LinkAction);
    if (effect == DROPEFFECT_NONE)
        event->ignore();
    else
        event->accept();
}

} // namespace

DropTargetAdapter::DropTargetAdapter(QWidget* panel, IDropTarget* target) : m_panel(panel), m_target(target) {
    if (!m_panel)
        return;
    // Widgets inside the panel do not accept drops themselves: real drags go to the panel; events sent to
    // them directly are caught here all the same.
    m_panel->setAcceptDrops(true);
    m_panel->installEventFilter(this);
    for (QWidget* child : m_panel->findChildren<QWidget*>())
        child->installEventFilter(this);
}

DropTargetAdapter::~DropTargetAdapter() {
    if (!m_panel)
        return;
    for (QWidget* child : m_panel->findChildren<QWidget*>())
        child->removeEventFilter(this);
    m_panel->removeEventFilter(this);
    m_panel->setAcceptDrops(false);
}

bool DropTargetAdapter::eventFilter(QObject* watched, QEvent* event) {
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget)
        return false;
    const QEvent::Type type = event->type();
    if (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::DragLeave &&
        type != QEvent::Drop)
        return false;
    const bool handled = Guarded(
        lcDropTarget(), "a drag event",
        [&] {
            if (type == QEvent::DragEnter)
                dragEnter(widget, static_cast<QDropEvent*>(event));
            else if (type == QEvent::DragMove)
                dragMove(widget, static_cast<QDropEvent*>(event));
            else if (type == QEvent::Drop)
                drop(widget, static_cast<QDropEvent*>(event));
            else
                dragLeave();
            return true;
        },
        false);
    // Nothing gets out into the event loop: the drag just finds no target here.
    if (!handled)
        event->ignore();
    return true;
}

void DropTargetAdapter::dragEnter(QWidget* widget, QDropEvent* event) {
    // A drag that moves from the panel onto a widget inside it is still the same drag.
    if (m_entered)
        m_target->DragLeave();
    MimeDataObject data(event->mimeData());
    DropEffect effect = ToEffect(event->possibleActions());
    const HResult result = m_target->DragEnter(event->mimeData() ? &data : nullptr, KeyState(event),
                                               ScreenPoint(widget, event), &effect);
    m_entered = Succeeded(result);
    m_lastEffect = m_entered ? effect : DROPEFFECT_NONE;
    Answer(event, m_lastEffect);
}

void DropTargetAdapter::dragMove(QWidget* widget, QDropEvent* event) {
    if (!m_entered) {
        event->ignore();
        return;
    }
    DropEffect effect = ToEffect(event->possibleActions());
    const HResult result = m_target->DragOver(KeyState(event), ScreenPoint(widget, event), &effect);
    m_lastEffect = Succeeded(result) ? effect : DROPEFFECT_NONE;
    Answer(event, m_lastEffect);
}

void DropTargetAdapter::dragLeave() {
    if (!m_entered)
        return;
    m_entered = false;
    m_target->DragLeave();
}

void DropTargetAdapter::drop(QWidget* widget, QDropEvent* event) {
    // As with a release over a window that offered no effect: the target hears a leave, not a drop.
    if (!m_entered || m_lastEffect == DROPEFFECT_NONE) {
        dragLeave();
        event->ignore();
        return;
    }
    m_entered = false;
    MimeDataObject data(event->mimeData());
    DropEffect effect = ToEffect(event->possibleActions());
    // The drop may run a whole job start with message boxes; this adapter may be gone when it returns.
    const QPointer<DropTargetAdapter> alive(this);
    const HResult result = m_target->Drop(event->mimeData() ? &data : nullptr, KeyState(event),
                                          ScreenPoint(widget, event), &effect);
    if (!alive)
        return;
    Answer(event, Succeeded(result) ? effect : DROPEFFECT_NONE);
}

} // namespace vantrel
