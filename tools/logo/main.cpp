// SPDX-License-Identifier: MIT
// Draws the window's logo (a 300 x 150 24-bit BMP, and for sharp screens the same picture drawn at 2x and 3x
// as logo@2x.png and logo@3x.png) and the desktop icon (PNGs of 48, 128 and 256 pixels, in icons/) into a
// folder:
//   QT_QPA_PLATFORM=offscreen vantrel-logo resources/
// The pictures it draws are kept in resources/; run it again only to change them. The icon's shapes are
// those of resources/icons/vantrel.svg, so that every size shows the same picture.

#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <cstdio>

namespace {

const QColor kKey(255, 255, 255); // the logo's corners: the window shows the panel there
const QColor kInk(250, 250, 250); // never the key colour, so no letter turns transparent
const QColor kAccent(255, 214, 64);
const QColor kTop(34, 84, 170);
const QColor kBottom(10, 34, 96);

QFont Font(int pixels, bool bold) {
    QFont font;
    font.setFamilies({QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")});
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

// A rounded card with a vertical gradient; its edge is drawn without smoothing so that the corners are
// exactly the key colour or exactly the card.
void Card(QPainter& p, const QRect& rect, int radius) {
    QLinearGradient gradient(rect.topLeft(), rect.bottomLeft());
    gradient.setColorAt(0, kTop);
    gradient.setColorAt(1, kBottom);
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.fillPath(path, gradient);
}

// A film strip: a dark band with two rows of holes.
void FilmStrip(QPainter& p, const QRect& band) {
    p.setRenderHint(QPainter::Antialiasing, true);
    p.fillRect(band, QColor(20, 20, 28));
    const int hole = band.width() / 5;
    for (int y = band.top() + hole; y + hole < band.bottom(); y += hole * 2) {
        p.fillRect(QRect(band.left() + hole / 2, y, hole, hole), QColor(230, 230, 236));
        p.fillRect(QRect(band.right() - hole / 2 - hole, y, hole, hole), QColor(230, 230, 236));
    }
    const QRect frame = band.adjusted(hole * 2, hole, -hole * 2, -hole);
    p.fillRect(frame, QColor(70, 130, 210));
}

// An arrow pointing down into the picture: where the link goes.
void Arrow(QPainter& p, QPointF tip, qreal size) {
    QPainterPath arrow;
    arrow.moveTo(tip);
    arrow.lineTo(tip + QPointF(-size, -size));
    arrow.lineTo(tip + QPointF(-size / 2.5, -size));
    arrow.lineTo(tip + QPointF(-size / 2.5, -size * 2));
    arrow.lineTo(tip + QPointF(size / 2.5, -size * 2));
    arrow.lineTo(tip + QPointF(size / 2.5, -size));
    arrow.lineTo(tip + QPointF(size, -size));
    arrow.closeSubpath();
    p.setRenderHint(QPainter::Antialiasing, true);
    p.fillPath(arrow, kAccent);
}

// Drawn in the 300 x 150 logical pixels of the logo, on a grid `scale` times finer.
QImage Logo(int scale) {
    QImage image(300 * scale, 150 * scale, QImage::Format_RGB888);
    image.fill(kKey);
    QPainter p(&image);
    if (scale != 1)
        p.scale(scale, scale);
    Card(p, QRect(0, 0, 300, 150), 18);
    FilmStrip(p, QRect(22, 24, 52, 102));
    Arrow(p, QPointF(48, 86), 16);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    p.setPen(kInk);
    p.setFont(Font(46, true));
    p.drawText(QRect(88, 22, 200, 60), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Vantrel"));
    p.setPen(kAccent);
    p.setFont(Font(15, true));
    p.drawText(QRect(90, 84, 200, 22), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("video downloader"));
    p.setPen(kInk);
    p.setFont(Font(12, false));
    p.drawText(QRect(90, 106, 200, 20), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("Drop a video link here"));
    return image;
}

// Drawn on a 128 x 128 grid and scaled, like the scalable icon.
QImage Icon(int pixels) {
    QImage image(pixels, pixels, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.scale(pixels / 128.0, pixels / 128.0);
    QLinearGradient gradient(0, 4, 0, 124);
    gradient.setColorAt(0, kTop);
    gradient.setColorAt(1, kBottom);
    QPainterPath card;
    card.addRoundedRect(QRectF(4, 4, 120, 120), 22, 22);
    p.fillPath(card, gradient);
    const QPolygonF vee({{28, 16}, {48, 16}, {64, 62}, {80, 16}, {100, 16}, {74, 84}, {54, 84}});
    QPainterPath letter;
    letter.addPolygon(vee);
    letter.closeSubpath();
    p.fillPath(letter, kInk);
    Arrow(p, QPointF(64, 118), 14);
    return image;
}

} // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    bool written = folder.mkpath(QStringLiteral("icons")) &&
                   Logo(1).save(folder.filePath(QStringLiteral("logo.bmp")), "BMP");
    for (const int scale : {2, 3})
        written =
            written && Logo(scale).save(folder.filePath(QStringLiteral("logo@%1x.png").arg(scale)), "PNG");
    for (const int pixels : {48, 128, 256})
        written = written && Icon(pixels).save(
                                 folder.filePath(QStringLiteral("icons/vantrel-%1.png").arg(pixels)), "PNG");
    if (!written) {
        std::fprintf(stderr, "%s: cannot write into %s\n", argv[0], argv[1]);
        return 1;
    }
    return 0;
}
