#include "skin/SkinFramePainter.h"

#include "skin/SkinForm.h"
#include "skin/SkinNineSlice.h"

#include <QPainter>

namespace vantrel {
namespace {

void paintPlainFrame(QPainter& painter, const SkinForm& form, bool active) {
    const QPalette& colors = form.palette();
    painter.fillRect(form.rect(), colors.color(QPalette::Window));
    painter.fillRect(form.captionRect(), colors.color(active ? QPalette::Button : QPalette::Midlight));
    painter.setPen(colors.color(QPalette::Dark));
    painter.drawRect(form.rect().adjusted(0, 0, -1, -1));
}

} // namespace

void paintSkinFrame(QPainter& painter, const SkinForm& form) {
    const SkinDescription& skin = form.skin();
    const bool active = form.isActiveWindow();
    if (skin.loaded) {
        const QImage& picture = skin.framePicture(active, form.devicePixelRatioF());
        // The outline (the mask) is the 1x picture's: a finer picture rounds its corners on a finer grid and
        // leaves clear some pixels the outline keeps. The 1x picture beneath, unblended with its clear
        // pixels, fills those with the frame.
        const QImage& base = skin.framePicture(active, 1);
        if (&picture != &base)
            drawNineSlice(painter, form.rect(), base, skin.frameMargins, true);
        drawNineSlice(painter, form.rect(), picture, skin.frameMargins);
    } else
        paintPlainFrame(painter, form, active);

    const QRect textRect = form.captionTextRect();
    if (textRect.isEmpty())
        return;
    painter.setFont(form.captionFont());
    const QString text = form.captionText();
    const int flags =
        int(skin.loaded ? skin.captionAlignment : Qt::AlignLeft) | Qt::AlignVCenter | Qt::TextSingleLine;
    if (skin.loaded) {
        painter.setPen(skin.captionShadowColor);
        painter.drawText(textRect.translated(skin.captionShadowOffset), flags, text);
    }
    painter.setPen(form.captionColor());
    painter.drawText(textRect, flags, text);
}

} // namespace vantrel
