#include "app/TGauge.h"

#include "support/EventLoopWait.h"

#include <QAccessible>
#include <QElapsedTimer>
#include <QEvent>
#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPixmap>
#include <QTest>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <vector>

namespace vantrel {
namespace {

constexpr int kWidth = 216;
constexpr int kHeight = 25;
const QColor kNavy(0, 0, 128);
const QColor kWhite(255, 255, 255);
const QColor kBlack(0, 0, 0);
const QColor kInverseNavy(255, 255, 127);

QImage Render(int value) {
    TGauge gauge;
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPixelSize(14);
    font.setBold(true);
    gauge.setFont(font);
    gauge.resize(kWidth, kHeight);
    gauge.setProgress(value);
    return gauge.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// Pixels in the text's box that are close to `colour`.
int CountNear(const QImage& image, const QRect& box, const QColor& colour, int tolerance = 8) {
    int count = 0;
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (std::abs(c.red() - colour.red()) <= tolerance &&
                std::abs(c.green() - colour.green()) <= tolerance &&
                std::abs(c.blue() - colour.blue()) <= tolerance)
                ++count;
        }
    return count;
}

TEST(TGaugeTest, ClampsToZeroToHundredAndFormatsThePercentage) {
    struct Case {
        int value;
        int progress;
        const char* text;
    };
    const Case cases[] = {
        {0, 0, "0%"}, {37, 37, "37%"}, {100, 100, "100%"}, {-5, 0, "0%"}, {250, 100, "100%"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        TGauge gauge;
        gauge.setProgress(c.value);
        EXPECT_EQ(gauge.progress(), c.progress);
        EXPECT_EQ(gauge.text().toStdString(), c.text);
    }
}

TEST(TGaugeTest, DrawsFrameBarAndInvertedText) {
    struct Case {
        int value;
        int barWidth;        // inside the frame
        bool lettersOnWhite; // some letter pixels are the inverse of white
        bool lettersOnNavy;  // some letter pixels are the inverse of navy
    };
    const int inner = kWidth - 2;
    const Case cases[] = {
        {0, 0, true, false},
        {37, inner * 37 / 100, true, false},
        {50, inner / 2, true, true},
        {100, inner, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        const QImage image = Render(c.value);
        ASSERT_EQ(image.size(), QSize(kWidth, kHeight));
        // The frame, one pixel wide, all round.
        for (const QPoint p :
             {QPoint(0, 0), QPoint(kWidth - 1, 0), QPoint(0, kHeight - 1), QPoint(kWidth - 1, kHeight - 1),
              QPoint(0, 12), QPoint(kWidth - 1, 12), QPoint(100, 0), QPoint(100, kHeight - 1)})
            EXPECT_EQ(image.pixelColor(p), kBlack) << p.x() << "," << p.y();
        // The bar from the left, above the letters.
        const int y = 2;
        if (c.barWidth > 0) {
            EXPECT_EQ(image.pixelColor(1, y), kNavy);
            EXPECT_EQ(image.pixelColor(c.barWidth, y), kNavy) << "last bar column";
        } else {
            EXPECT_EQ(image.pixelColor(1, y), kWhite);
        }
        if (c.barWidth < inner) {
            EXPECT_EQ(image.pixelColor(c.barWidth + 1, y), kWhite) << "first background column";
        }
        EXPECT_EQ(image.pixelColor(kWidth - 2, y), c.barWidth == inner ? kNavy : kWhite);
        // The letters, centred, in the inverse of what lies beneath.
        QFont font(QStringLiteral("Liberation Sans"));
        font.setPixelSize(14);
        font.setBold(true);
        const QRect box = QFontMetrics(font)
                              .boundingRect(QRect(1, 1, inner, kHeight - 2), Qt::AlignCenter,
                                            QString::asprintf("%d%%", c.value))
                              .intersected(QRect(1, 1, inner, kHeight - 2));
        EXPECT_EQ(CountNear(image, box, kBlack) > 0, c.lettersOnWhite);
        EXPECT_EQ(CountNear(image, box, kInverseNavy) > 0, c.lettersOnNavy);
        EXPECT_EQ(CountNear(image, QRect(1, 1, inner, kHeight - 2), kBlack, 8) > 0, c.lettersOnWhite)
            << "inside the frame, black comes from letters only";
    }
}

TEST(TGaugeTest, OutOfRangeValuesDrawLikeTheEnds) {
    EXPECT_EQ(Render(-20), Render(0));
    EXPECT_EQ(Render(250), Render(100));
    EXPECT_NE(Render(0), Render(100));
}

// The value the gauge holds at each of its paints, and the time since the last one.
class PaintLog : public QObject {
public:
    std::vector<int> painted;
    QElapsedTimer sinceLast;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            painted.push_back(static_cast<TGauge*>(watched)->progress());
            sinceLast.start();
        }
        return QObject::eventFilter(watched, event);
    }
};

TEST(TGaugeTest, TakesEveryValueAndPaintsTheLatest) {
    // Values faster than the display's frames, as a fast download sends them: each is taken at once, and
    // the picture ends on the last one.
    TGauge gauge;
    gauge.resize(kWidth, kHeight);
    PaintLog log;
    gauge.installEventFilter(&log);
    gauge.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&gauge));
    for (int value = 1; value <= 100; ++value) {
        gauge.setProgress(value);
        ASSERT_EQ(gauge.progress(), value);
        QCoreApplication::processEvents();
    }
    EXPECT_TRUE(test::WaitUntil([&log] { return !log.painted.empty() && log.painted.back() == 100; }, 5000))
        << "the last value was never painted";
    EXPECT_TRUE(std::is_sorted(log.painted.begin(), log.painted.end())) << "a paint showed an older value";
    // A value that comes long after the last paint (several frames of any screen) is painted too.
    log.painted.clear();
    ASSERT_TRUE(
        test::WaitUntil([&log] { return log.sinceLast.isValid() && log.sinceLast.elapsed() >= 100; }, 5000))
        << "the gauge kept painting";
    gauge.setProgress(42);
    EXPECT_TRUE(test::WaitUntil([&log] { return !log.painted.empty() && log.painted.back() == 42; }, 5000));
}

// While the download waits to reconnect, the gauge's tooltip and accessible description say so, until it
// ends, however often the window asks.
TEST(TGaugeTest, SaysWhileItReconnects) {
    TGauge gauge;
    const QString normal = QStringLiteral("Percentage of the video downloaded");
    gauge.setAccessibleDescription(normal);
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&gauge);
    ASSERT_NE(accessible, nullptr);
    struct Step {
        bool reconnecting;
        QString toolTip, description;
    } steps[] = {
        {true, TGauge::reconnectingText(), TGauge::reconnectingText()},
        {true, TGauge::reconnectingText(), TGauge::reconnectingText()}, // another try
        {false, QString(), normal},
        {false, QString(), normal},
    };
    for (const Step& step : steps) {
        gauge.setReconnecting(step.reconnecting);
        EXPECT_EQ(gauge.reconnecting(), step.reconnecting);
        EXPECT_EQ(gauge.toolTip(), step.toolTip);
        EXPECT_EQ(accessible->text(QAccessible::Description), step.description);
    }
}

} // namespace
} // namespace vantrel
