#include "skin/SkinDescription.h"

#include "skin/SkinReader.h"

namespace vantrel {

std::optional<SkinDescription> SkinDescription::load(const QString& path, QString* error) {
    return SkinReader::readFile(path, error);
}

std::optional<SkinDescription> SkinDescription::parse(const QByteArray& text, const QString& baseDir,
                                                      QString* error) {
    return SkinReader::read(text, baseDir, error);
}

QImage SkinDescription::buttonPicture(Glyph glyph, ButtonState state) const {
    if (!loaded)
        return {};
    const int column = glyphColumns[static_cast<int>(glyph)];
    const int row = static_cast<int>(state);
    return buttons.copy(column * buttonSize.width(), row * buttonSize.height(), buttonSize.width(),
                        buttonSize.height());
}

QRect SkinDescription::buttonRect(Button button, int windowWidth) const {
    const ButtonPlace& place = buttonPlaces[static_cast<int>(button)];
    const int x = place.edge == ButtonPlace::Edge::Left ? place.offset
                                                        : windowWidth - place.offset - buttonSize.width();
    return QRect(QPoint(x, place.top), buttonSize);
}

} // namespace vantrel
