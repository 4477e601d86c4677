/*
 * Turns a skin's mask picture into the window's region. skinMaskRegion stretches the mask over the
 * window size with the same nine-slice cut as the frame, into a transparent ARGB32 image.
 * regionOfDarkPixels then scans that image row by row into rectangles covering its dark, opaque
 * pixels.
 */
#include "skin/SkinMask.h"

#include "skin/SkinDescription.h"
#include "skin/SkinNineSlice.h"

#include <QImage>
#include <QPainter>
#include <QRect>
#include <vector>

namespace vantrel {
namespace {

// The region of the dark, opaque pixels; rows with the same runs are merged into one band.
QRegion regionOfDarkPixels(const QImage& image) {
    std::vector<QRect> rects;
    std::vector<std::pair<int, int>> band, runs;
    int bandTop = 0;
    // Read once: the loop below runs for every pixel.
    const int width = image.width();
    auto flush = [&](int bottom) {
        for (const auto& [x0, x1] : band)
            rects.emplace_back(QPoint(x0, bandTop), QPoint(x1, bottom));
    };
    for (int y = 0; y < image.height(); ++y) {
        runs.clear();
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        int start = -1;
        // Runs one past the last column so that a run touching the right edge is still closed:
        // width 4 with dark pixels 2 and 3 gives the run (2, 3).
        for (int x = 0; x <= width; ++x) {
            const bool inside = x < width && qAlpha(line[x]) >= 128 && qGray(line[x]) < 128;
            if (inside && start < 0)
                start = x;
            if (!inside && start >= 0) {
                runs.emplace_back(start, x - 1);
                start = -1;
            }
        }
        // A row whose runs differ closes the band above it at y - 1. The first row compares
        // against the empty band, so it flushes nothing.
        if (runs != band) {
            flush(y - 1);
            band = runs;
            bandTop = y;
        }
    }
    // The last band is still open after the loop and reaches the bottom row.
    flush(image.height() - 1);
    QRegion region;
    region.setRects(rects.data(), int(rects.size()));
    return region;
}

} // namespace

QRegion skinMaskRegion(const SkinDescription& skin, QSize size) {
    if (!skin.loaded || skin.mask.isNull() || size.isEmpty())
        return {};
    QImage scaled(size, QImage::Format_ARGB32);
    scaled.fill(Qt::transparent);
    {
        QPainter painter(&scaled);
        // Source mode copies the mask's pixels, alpha included, instead of blending them over the
        // transparent fill.
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        drawNineSlice(painter, scaled.rect(), skin.mask, skin.frameMargins);
    }
    return regionOfDarkPixels(scaled);
}

} // namespace vantrel
