#pragma once

#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <Qt>

class QFontMetrics;

namespace vantrel {

// The frame's geometry rules, free of any window.

// `text` cut with "..." to fit `width`; the whole text when it fits, empty when not even "..." does.
QString elideCaption(const QString& text, const QFontMetrics& metrics, int width);

// `geometry` moved onto the edges of `area` that lie within `distance` pixels.
QRect snapToArea(const QRect& geometry, const QRect& area, int distance);

// The edges a press at `pos` in a window of `size` resizes: within the side and bottom insets, and on top
// within a band as thin as the left inset (not the whole caption band).
Qt::Edges resizeEdgesAt(QPoint pos, QSize size, const QMargins& insets);

// `start` with the given edges dragged by `delta`, no smaller than `minimum`; the opposite edges stay.
QRect resizedGeometry(const QRect& start, Qt::Edges edges, QPoint delta, QSize minimum);

} // namespace vantrel
