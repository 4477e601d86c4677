#include "app/TGauge.h"

#include "app/TGaugeAccessible.h"

#include <QAccessible>
#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <algorithm>

namespace vantrel {

TGauge::TGauge(QWidget* parent) : QWidget(parent) {
    // Assistive technology asks the factory what a widget is; ours is a progress bar.
    [[maybe_unused]] static const bool factoryInstalled = [] {
        QAccessible::installFactory(&TGaugeAccessible::Create);
        return true;
    }();
}

void TGauge::setProgress(int percent) {
    const int clamped = std::clamp(percent, kMinValue, kMaxValue);
    if (clamped == m_progress)
        return;
    m_progress = clamped;
    update();
    QAccessibleValueChangeEvent changed(this, m_progress);
    QAccessible::updateAccessibility(&changed);
}

QString TGauge::text() const {
    return QString::asprintf("%d%%", m_progress);
}

void TGauge::paintEvent(QPaintEvent*) {
    const QSize size = this->size();
    if (size.isEmpty())
        return;
    const QRect inner = QRect(QPoint(0, 0), size).adjusted(1, 1, -1, -1);

    // What lies beneath the text: background, bar and frame.
    QImage base(size, QImage::Format_RGB32);
    {
        QPainter p(&base);
        p.fillRect(base.rect(), kFrameColor);
        p.fillRect(inner, kBackColor);
        const int barWidth = inner.width() * (m_progress - kMinValue) / (kMaxValue - kMinValue);
        p.fillRect(QRect(inner.left(), inner.top(), barWidth, inner.height()), kForeColor);
    }

    // The text, in the inverse of the pixels beneath it, with the letters' own anti-aliased edges.
    QImage inverse = base;
    inverse.invertPixels();
    QImage letters(size, QImage::Format_ARGB32_Premultiplied);
    letters.fill(Qt::transparent);
    {
        QPainter p(&letters);
        p.setFont(font());
        p.setPen(Qt::white);
        p.drawText(inner, Qt::AlignCenter, text());
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.drawImage(0, 0, inverse);
    }

    QPainter p(this);
    p.drawImage(0, 0, base);
    p.drawImage(0, 0, letters);
}

} // namespace vantrel
