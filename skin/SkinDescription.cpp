/*
 * Chooses pictures for a screen's pixel ratio and cuts button cells and button places out of the
 * description's fields.
 */
#include "skin/SkinDescription.h"

namespace vantrel {

const QImage& SkinDescription::pictureFor(const QImage& base, const std::vector<QImage>& sharper,
                                          qreal ratio) {
    if (ratio <= 1 || sharper.empty())
        return base;
    // At ratio 1.5 with 2x and 3x pictures, the 2x one is the first that is sharp enough.
    for (const QImage& picture : sharper)
        if (picture.devicePixelRatio() >= ratio)
            return picture;
    // At ratio 4 none is sharp enough, so the last one, 3x, is used.
    return sharper.back();
}

const QImage& SkinDescription::framePicture(bool active, qreal ratio) const {
    return active ? pictureFor(activeFrame, sharperActiveFrames, ratio)
                  : pictureFor(inactiveFrame, sharperInactiveFrames, ratio);
}

QImage SkinDescription::buttonPicture(Glyph glyph, ButtonState state, qreal ratio) const {
    if (!loaded)
        return {};
    const QImage& strip = pictureFor(buttons, sharperButtons, ratio);
    const int scale = qRound(strip.devicePixelRatio());
    const int column = glyphColumns[static_cast<int>(glyph)];
    const int row = static_cast<int>(state);
    const QSize size = buttonSize * scale;
    // Example: a 21x21 button from the 2x strip, column 3, row Hot (1), is the 42x42 cell at (126,
    // 42).
    QImage picture = strip.copy(column * size.width(), row * size.height(), size.width(), size.height());
    picture.setDevicePixelRatio(scale);
    return picture;
}

QRect SkinDescription::buttonRect(Button button, int windowWidth) const {
    const ButtonPlace& place = buttonPlaces[static_cast<int>(button)];
    // Example: a right-edge button with offset 10 in a 300-wide window sits at x = 300 - 10 - 21 =
    // 269.
    const int x = place.edge == ButtonPlace::Edge::Left ? place.offset
                                                        : windowWidth - place.offset - buttonSize.width();
    return QRect(QPoint(x, place.top), buttonSize);
}

} // namespace vantrel
