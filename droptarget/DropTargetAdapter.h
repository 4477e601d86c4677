#pragma once

#include "droptarget/DragDropTypes.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

class QDropEvent;

namespace vantrel {

class IDropTarget;

// The drag-and-drop service for one registered panel: turns Qt's drag events on the panel and on every
// widget inside it into calls of an IDropTarget, and the effect it answers into the action Qt accepts
// (and so the cursor the user sees). Existing means registered; destroying it revokes the registration.
class DropTargetAdapter : public QObject {
public:
    // `target` must outlive this object; it is not reference-counted here.
    DropTargetAdapter(QWidget* panel, IDropTarget* target);
    ~DropTargetAdapter() override;
    DropTargetAdapter(const DropTargetAdapter&) = delete;
    DropTargetAdapter& operator=(const DropTargetAdapter&) = delete;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void dragEnter(QWidget* widget, QDropEvent* event);
    void dragMove(QWidget* widget, QDropEvent* event);
    void dragLeave();
    void drop(QWidget* widget, QDropEvent* event);

    QPointer<QWidget> m_panel;
    IDropTarget* m_target;
    bool m_entered = false;                    // DragEnter succeeded and no leave or drop came since
    DropEffect m_lastEffect = DROPEFFECT_NONE; // what the target answered last in this drag
};

} // namespace vantrel
