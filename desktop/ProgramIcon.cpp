#include "desktop/ProgramIcon.h"

#include <QIconEngine>
#include <QPainter>
#include <QPixmap>

namespace vantrel {
namespace {

constexpr int kPictureSizes[] = {48, 128, 256};

// Qt's own engines give either the pictures (and no larger size) or the scalable icon (and no list of
// sizes, so that the window system is given Qt's standard sizes instead): this one gives both.
class HicolorIconEngine : public QIconEngine {
public:
    HicolorIconEngine() : m_scalable(QStringLiteral(":/vantrel/icons/vantrel.svg")) {
        for (const int size : kPictureSizes)
            m_pictures.addFile(QStringLiteral(":/vantrel/icons/vantrel-%1.png").arg(size), QSize(size, size));
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatio() : 1.0;
        QPixmap picture = pixmap((QSizeF(rect.size()) * ratio).toSize(), mode, state);
        picture.setDevicePixelRatio(ratio);
        painter->drawPixmap(rect, picture);
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        for (const int picture : kPictureSizes)
            if (size == QSize(picture, picture))
                return m_pictures.pixmap(size, mode, state);
        return m_scalable.pixmap(size, mode, state);
    }

    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override {
        QList<QSize> sizes;
        for (const int size : kPictureSizes)
            sizes.append(QSize(size, size));
        return sizes;
    }

    QIconEngine* clone() const override { return new HicolorIconEngine(*this); }
    QString key() const override { return QStringLiteral("VantrelHicolor"); }

private:
    QIcon m_pictures;
    QIcon m_scalable;
};

} // namespace

QIcon ProgramIcon() {
    return QIcon(new HicolorIconEngine);
}

} // namespace vantrel
