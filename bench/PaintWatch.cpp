/*
 * Reports the moment a web view first shows more than one colour, and reports it only once. A
 * successful loadFinished starts a timer that fires every kPollMs. Each tick grabs the view and
 * samples the picture. The first grab that is not flat sets m_done, stops the timer and passes the
 * monotonic time to the callback.
 */
#include "PaintWatch.h"

#include <QImage>
#include <QWebEngineView>
#include <ctime>

namespace vantrel::bench {

namespace {

// A browser that has not painted yet is one flat colour.
bool ShowsSomething(const QImage& image) {
    if (image.isNull())
        return false;
    const QRgb first = image.pixel(0, 0);
    // Only one pixel in sixteen is compared, every fourth column of every fourth row, to keep each
    // poll cheap.
    for (int y = 0; y < image.height(); y += 4)
        for (int x = 0; x < image.width(); x += 4)
            if (image.pixel(x, y) != first)
                return true;
    return false;
}

} // namespace

long long MonotonicNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1'000'000'000LL + now.tv_nsec;
}

PaintWatch::PaintWatch(QWebEngineView& view, std::function<void(long long)> painted)
    : m_view(view), m_painted(std::move(painted)) {
    m_poll.setInterval(kPollMs);
    connect(&m_poll, &QTimer::timeout, this, [this] { Poll(); });
    connect(&m_view, &QWebEngineView::loadFinished, this, [this](bool ok) {
        if (ok && !m_done)
            m_poll.start();
    });
}

void PaintWatch::Poll() {
    if (m_done || !ShowsSomething(m_view.grab().toImage()))
        return;
    m_done = true;
    m_poll.stop();
    m_painted(MonotonicNs());
}

} // namespace vantrel::bench
