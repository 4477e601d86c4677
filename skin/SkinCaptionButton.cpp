/*
 * Draws one caption button of the skinned frame. paintEvent picks the state from the press and the
 * mouse, then asks the shared skin description for that glyph's picture at the widget's device
 * pixel ratio. With no skin the picture is null, and paintPlainGlyph draws a shape in palette
 * colours instead. Hover events cause only repaints. A double click becomes its own signal instead
 * of a second press.
 */
#include "skin/SkinCaptionButton.h"

#include "skin/SkinLog.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace vantrel {

SkinCaptionButton::SkinCaptionButton(std::shared_ptr<const SkinDescription> skin,
                                     SkinDescription::Glyph glyph, QWidget* parent)
    : QAbstractButton(parent), m_skin(std::move(skin)), m_glyph(glyph) {
    // Caption buttons act on the window; they never take the focus from its controls.
    setFocusPolicy(Qt::NoFocus);
    // WA_Hover makes Qt send HoverEnter and HoverLeave, which event() turns into repaints so the
    // Hot picture appears and goes.
    setAttribute(Qt::WA_Hover);
    // Starts at the skin's button size, the same size that the frame's buttonRect uses when it
    // places the button.
    resize(sizeHint());
}

void SkinCaptionButton::setGlyph(SkinDescription::Glyph glyph) {
    if (glyph == m_glyph)
        return;
    m_glyph = glyph;
    update();
}

QSize SkinCaptionButton::sizeHint() const {
    return m_skin->buttonSize;
}

bool SkinCaptionButton::event(QEvent* event) {
    // The whole handling runs inside guarded, named for this place. Every event still goes to the
    // base class, hover events included.
    return guarded("a caption button's event", [&] {
        // Hover changes the picture.
        if (event->type() == QEvent::HoverEnter || event->type() == QEvent::HoverLeave)
            update();
        return QAbstractButton::event(event);
    });
}

void SkinCaptionButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Pressed wins over hover: a held button under the mouse shows the pressed row.
    const auto state = isDown()       ? SkinDescription::ButtonState::Pressed
                       : underMouse() ? SkinDescription::ButtonState::Hot
                                      : SkinDescription::ButtonState::Normal;
    // The ratio chooses the 1x, 2x or 3x strip. The returned picture carries that strip's ratio,
    // which drawImage uses to fit it to rect().
    const QImage picture = m_skin->buttonPicture(m_glyph, state, devicePixelRatioF());
    if (!picture.isNull()) {
        // A picture that does not meet the device pixel for pixel (2x on a 1.5x screen) is scaled smoothly.
        painter.setRenderHint(QPainter::SmoothPixmapTransform,
                              picture.devicePixelRatio() != devicePixelRatioF());
        painter.drawImage(rect(), picture);
    } else
        paintPlainGlyph(painter);
}

void SkinCaptionButton::mouseDoubleClickEvent(QMouseEvent* event) {
    // Not calling the base keeps QWidget from treating the second press as another
    // mousePressEvent, so no click follows the double click.
    event->accept();
    emit doubleClicked();
}

void SkinCaptionButton::paintPlainGlyph(QPainter& painter) const {
    using Glyph = SkinDescription::Glyph;
    const QPalette& colors = palette();
    painter.fillRect(rect(), colors.color(isDown() ? QPalette::Mid : QPalette::Button));
    painter.setPen(colors.color(QPalette::Dark));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(colors.color(QPalette::ButtonText), 1.6));
    // The glyph box is inset 28% on each side. On a 21x21 button it runs from 5.88 to 15.12, a
    // square of 9.24.
    const QRectF box =
        QRectF(rect()).adjusted(width() * 0.28, height() * 0.28, -width() * 0.28, -height() * 0.28);
    QPainterPath path;
    switch (m_glyph) {
    case Glyph::Close:
        path.moveTo(box.topLeft());
        path.lineTo(box.bottomRight());
        path.moveTo(box.topRight());
        path.lineTo(box.bottomLeft());
        break;
    case Glyph::Minimize:
        path.moveTo(box.bottomLeft());
        path.lineTo(box.bottomRight());
        break;
    case Glyph::Maximize:
        path.addRect(box);
        break;
    case Glyph::Restore:
        // Restore draws two overlapping squares, each two thirds of the box: one at the top right,
        // one at the bottom left.
        path.addRect(box.adjusted(box.width() / 3, 0, 0, -box.height() / 3));
        path.addRect(box.adjusted(0, box.height() / 3, -box.width() / 3, 0));
        break;
    case Glyph::RollUp:
        path.moveTo(box.left(), box.bottom());
        path.lineTo(box.center().x(), box.top());
        path.lineTo(box.right(), box.bottom());
        break;
    case Glyph::RollDown:
        path.moveTo(box.left(), box.top());
        path.lineTo(box.center().x(), box.bottom());
        path.lineTo(box.right(), box.top());
        break;
    case Glyph::SystemMenu:
        path.addEllipse(box);
        break;
    }
    painter.drawPath(path);
}

} // namespace vantrel
