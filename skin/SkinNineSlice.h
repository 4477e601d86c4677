#pragma once

#include <QImage>
#include <QMargins>
#include <QRect>

class QPainter;

namespace vantrel {

// Stretches `picture` over `target` keeping its margins unscaled. When the target is smaller than the
// margins, the far edges (right, bottom) keep their size and the near ones are cut short. The margins and
// the target are logical pixels: a picture drawn at 2x (device pixel ratio 2) is cut at twice the margins.
// A picture that does not meet the device pixel for pixel is scaled smoothly, or with `sharp` each device
// pixel takes the picture's nearest pixel, its clear pixels staying clear.
void drawNineSlice(QPainter& painter, const QRect& target, const QImage& picture, const QMargins& margins,
                   bool sharp = false);

} // namespace vantrel
