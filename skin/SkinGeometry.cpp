/*
 * Holds the frame's geometry helpers: cutting the caption to fit, snapping a moved rectangle to
 * the screen's edges, finding which borders a press resizes, and computing a dragged rectangle.
 * None touches a window, so callers pass in sizes and points.
 */
#include "skin/SkinGeometry.h"

#include <QFontMetrics>
#include <algorithm>
#include <cstdlib>

namespace vantrel {

QString elideCaption(const QString& text, const QFontMetrics& metrics, int width) {
    if (metrics.horizontalAdvance(text) <= width)
        return text;
    const QString ellipsis = QStringLiteral("...");
    // Drops one code unit at a time from the end; n = 0 tries "..." alone.
    for (qsizetype n = text.size() - 1; n >= 0; --n) {
        // Never split a character made of two code units.
        if (n > 0 && text.at(n - 1).isHighSurrogate())
            continue;
        const QString candidate = text.left(n) + ellipsis;
        if (metrics.horizontalAdvance(candidate) <= width)
            return candidate;
    }
    return QString();
}

QRect snapToArea(const QRect& geometry, const QRect& area, int distance) {
    QRect result = geometry;
    // Left is checked before right, so it wins when both are within distance, and top likewise
    // wins over bottom. E.g. left 3, area left 0, distance 5 moves the left edge to 0.
    if (std::abs(geometry.left() - area.left()) <= distance)
        result.moveLeft(area.left());
    else if (std::abs(geometry.right() - area.right()) <= distance)
        result.moveRight(area.right());
    if (std::abs(geometry.top() - area.top()) <= distance)
        result.moveTop(area.top());
    else if (std::abs(geometry.bottom() - area.bottom()) <= distance)
        result.moveBottom(area.bottom());
    return result;
}

Qt::Edges resizeEdgesAt(QPoint pos, QSize size, const QMargins& insets) {
    Qt::Edges edges;
    if (pos.x() < insets.left())
        edges |= Qt::LeftEdge;
    if (pos.x() >= size.width() - insets.right())
        edges |= Qt::RightEdge;
    if (pos.y() < insets.left())
        edges |= Qt::TopEdge;
    if (pos.y() >= size.height() - insets.bottom())
        edges |= Qt::BottomEdge;
    return edges;
}

QRect resizedGeometry(const QRect& start, Qt::Edges edges, QPoint delta, QSize minimum) {
    int left = start.left(), top = start.top();
    // Right and bottom are exclusive here, so width is right - left. E.g. start x 100, width 300,
    // LeftEdge, delta 250, minimum width 120: left = min(350, 280) = 280, width 120.
    int right = start.left() + start.width(), bottom = start.top() + start.height();
    if (edges & Qt::LeftEdge)
        left = std::min(left + delta.x(), right - minimum.width());
    if (edges & Qt::RightEdge)
        right = std::max(right + delta.x(), left + minimum.width());
    if (edges & Qt::TopEdge)
        top = std::min(top + delta.y(), bottom - minimum.height());
    if (edges & Qt::BottomEdge)
        bottom = std::max(bottom + delta.y(), top + minimum.height());
    return QRect(left, top, right - left, bottom - top);
}

} // namespace vantrel
