#include "skin/SkinNineSlice.h"

#include <QPainter>
#include <algorithm>

namespace vantrel {

void drawNineSlice(QPainter& painter, const QRect& target, const QImage& picture, const QMargins& m,
                   bool sharp) {
    const int w = target.width(), h = target.height();
    // The cuts are in logical pixels of the picture; its pixels are `scale` times finer.
    const int scale = std::max(1, qRound(picture.devicePixelRatio()));
    const int sw = picture.width() / scale, sh = picture.height() / scale;
    // A picture that does not meet the device pixel for pixel (2x on a 1.5x screen) is scaled smoothly.
    const bool smooth = !sharp && painter.device() && painter.device()->devicePixelRatio() != scale;
    const bool wasSmooth = painter.testRenderHint(QPainter::SmoothPixmapTransform);
    if (smooth)
        painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    const int right = std::min(m.right(), w), left = std::min(m.left(), w - right);
    const int bottom = std::min(m.bottom(), h), top = std::min(m.top(), h - bottom);
    const int sx[] = {0, m.left(), sw - right};
    const int sws[] = {left, sw - m.left() - m.right(), right};
    const int tx[] = {0, left, w - right};
    const int tws[] = {left, w - left - right, right};
    const int sy[] = {0, m.top(), sh - bottom};
    const int shs[] = {top, sh - m.top() - m.bottom(), bottom};
    const int ty[] = {0, top, h - bottom};
    const int ths[] = {top, h - top - bottom, bottom};
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) {
            if (tws[col] <= 0 || ths[row] <= 0 || sws[col] <= 0 || shs[row] <= 0)
                continue;
            painter.drawImage(QRect(target.x() + tx[col], target.y() + ty[row], tws[col], ths[row]), picture,
                              QRect(sx[col] * scale, sy[row] * scale, sws[col] * scale, shs[row] * scale));
        }
    }
    if (smooth)
        painter.setRenderHint(QPainter::SmoothPixmapTransform, wasSmooth);
}

} // namespace vantrel
