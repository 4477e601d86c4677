#pragma once

#include "skin/SkinDescription.h"

#include <QAbstractButton>
#include <memory>

namespace vantrel {

// One caption button of the skinned frame: paints its glyph from the skin's button picture
// (normal, under the mouse, pressed), or a plain drawn glyph when there is no skin.
class SkinCaptionButton : public QAbstractButton {
    Q_OBJECT
public:
    SkinCaptionButton(std::shared_ptr<const SkinDescription> skin, SkinDescription::Glyph glyph,
                      QWidget* parent);

    SkinDescription::Glyph glyph() const { return m_glyph; }
    void setGlyph(SkinDescription::Glyph glyph);

    QSize sizeHint() const override;

signals:
    // A double click; it does not also count as a press.
    void doubleClicked();

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void paintPlainGlyph(QPainter& painter) const;

    std::shared_ptr<const SkinDescription> m_skin;
    SkinDescription::Glyph m_glyph;
};

} // namespace vantrel
