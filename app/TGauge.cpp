#include "app/TGauge.h"

#include "app/TGaugeAccessible.h"

#include <QAccessible>
#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
#include <algorithm>

namespace vantrel {

TGauge::TGauge(QWidget* parent) : QWidget(parent) {
    // Assistive technology asks the factory what a widget is; ours is a progress bar.
    [[maybe_unused]] static const bool factoryInstalled = [] {
        QAccessible::installFactory(&TGaugeAccessible::Create);
        return true;
    }();
    m_repaint.setSingleShot(true);
    m_repaint.setTimerType(Qt::PreciseTimer);
    connect(&m_repaint, &QTimer::timeout, this, qOverload<>(&QWidget::update));
}

void TGauge::setProgress(int percent) {
    const int clamped = std::clamp(percent, kMinValue, kMaxValue);
    if (clamped == m_progress)
        return;
    m_progress = clamped;
    scheduleRepaint();
    QAccessibleValueChangeEvent changed(this, m_progress);
    QAccessible::updateAccessibility(&changed);
}

void TGauge::setReconnecting(bool reconnecting) {
    if (reconnecting == m_reconnecting)
        return;
    m_reconnecting = reconnecting;
    setToolTip(reconnecting ? reconnectingText() : QString());
    // The accessible description comes from TGaugeAccessible, which reads the state.
    QAccessibleEvent changed(this, QAccessible::DescriptionChanged);
    QAccessible::updateAccessibility(&changed);
}

void TGauge::scheduleRepaint() {
    // Every repaint of a widget makes the window compose itself anew, and with the browser's surface in it
    // that is the whole window (in software GL, a few milliseconds of CPU each time). A screen shows no
    // more than its refresh rate: a value that comes within a frame of the last paint is painted when that
    // frame is over, together with any that follow it in the meantime.
    const qreal rate = screen() ? screen()->refreshRate() : 0;
    const qint64 frameMs = rate >= 1 ? static_cast<qint64>(1000 / rate) : 16;
    const qint64 since = m_sincePaint.isValid() ? m_sincePaint.elapsed() : frameMs;
    if (since >= frameMs) {
        m_repaint.stop();
        update();
    } else if (!m_repaint.isActive()) {
        m_repaint.start(static_cast<int>(frameMs - since));
    }
}

QString TGauge::text() const {
    return QString::asprintf("%d%%", m_progress);
}

void TGauge::paintEvent(QPaintEvent* event) {
    // A paint of the whole gauge shows the latest value: nothing is held back any more.
    if (event->rect().contains(rect())) {
        m_sincePaint.start();
        m_repaint.stop();
    }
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
