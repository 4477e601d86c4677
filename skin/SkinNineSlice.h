#pragma once

#include <QImage>
#include <QMargins>
#include <QRect>

class QPainter;

namespace vantrel {

// Stretches `picture` over `target` keeping its margins unscaled. When the target is smaller than the
// margins, the far edges (right, bottom) keep their size and the near ones are cut short.
void drawNineSlice(QPainter& painter, const QRect& target, const QImage& picture, const QMargins& margins);

} // namespace vantrel
