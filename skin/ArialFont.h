#pragma once

#include <QFont>

namespace vantrel {

// Arial at a size in pixels, as the frame's fallback caption and menu fonts are given.
inline QFont arialPixels(int pixels, bool bold) {
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

} // namespace vantrel
