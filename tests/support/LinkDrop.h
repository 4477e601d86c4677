#pragma once

// A drag dropped on a widget as Qt delivers it: header-only, for the suites and benchmarks that link Qt
// Widgets.
#include <QCoreApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QPoint>
#include <QWidget>

namespace vantrel::test {

// Sends `widget` a drag's enter at `at`, a move a pixel on and the drop there, with the actions a browser's
// link drag offers, as Qt hands a drag to the widget under the pointer; whether the drop was taken.
inline bool DropOn(QWidget* widget, const QMimeData& mime, QPoint at) {
    const Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
    QDragEnterEvent enter(at, actions, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &enter);
    QDragMoveEvent move(at + QPoint(1, 1), actions, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &move);
    QDropEvent drop(QPointF(at + QPoint(1, 1)), actions, &mime, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &drop);
    return drop.isAccepted();
}

} // namespace vantrel::test
