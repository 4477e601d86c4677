#pragma once

#include <QObject>
#include <QTimer>
#include <functional>

class QWebEngineView;

namespace vantrel::bench {

// Nanoseconds on the system's monotonic clock, which every process on the machine shares.
long long MonotonicNs();

// Tells once when a browser view has painted its page: after loadFinished, the view is grabbed every few
// milliseconds until its picture is no longer one flat colour. The program and the bare view use this same
// watch, so the cost of looking is the same on both sides.
class PaintWatch : public QObject {
public:
    static constexpr int kPollMs = 5;

    PaintWatch(QWebEngineView& view, std::function<void(long long paintedNs)> painted);

private:
    void Poll();

    QWebEngineView& m_view;
    std::function<void(long long)> m_painted;
    QTimer m_poll;
    bool m_done = false;
};

} // namespace vantrel::bench
