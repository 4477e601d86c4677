#pragma once

#include <QColor>
#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

namespace vantrel {

// A horizontal percentage gauge: white background, a navy bar growing from the left, a one-pixel black
// frame, and the percentage centred over it, each letter in the inverse of what lies beneath it. Each value
// is taken at once (progress(), text(), the accessible value); the picture follows at most once per frame
// of the display, always with the latest value.
class TGauge : public QWidget {
    Q_OBJECT

public:
    static constexpr int kMinValue = 0;
    static constexpr int kMaxValue = 100;
    static inline const QColor kBackColor{255, 255, 255};
    static inline const QColor kForeColor{0, 0, 128}; // navy
    static inline const QColor kFrameColor{0, 0, 0};

    explicit TGauge(QWidget* parent = nullptr);

    int progress() const { return m_progress; }
    // Values outside 0 to 100 are clamped.
    void setProgress(int percent);
    // "%d%%" of the progress.
    QString text() const;
    // While the download waits to reconnect, the tooltip and the accessible description say so, told to
    // assistive technology once when it begins; off gives back the tooltip and description it had.
    static constexpr const char* kReconnectingSource =
        QT_TR_NOOP("Reconnecting: the connection broke off, the download goes on where it stopped");
    // In the user's language.
    static QString reconnectingText() { return tr(kReconnectingSource); }
    void setReconnecting(bool reconnecting);
    bool reconnecting() const { return m_reconnecting; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // Asks for a repaint at most once per frame of the display.
    void scheduleRepaint();

    int m_progress = kMinValue;
    bool m_reconnecting = false;
    QElapsedTimer m_sincePaint; // since the last paint
    QTimer m_repaint;           // the repaint held back to the next frame
};

} // namespace vantrel
