// The window at the screen's scale (QT_SCALE_FACTOR under X11, the output's scale under Weston): the logo and
// the frame from the pictures drawn for that scale, the window's size and outline the logical ones scaled.
// ctest runs it at 1, 1.25, 1.5 and 2 under Xvfb and at 2 under a headless Weston.
#include "app/ScriptedDialogs.h"
#include "app/TForm1.h"
#include "support/EventLoopWait.h"
#include "support/QtPrinters.h"
#include "support/X11Display.h"

#include <QGuiApplication>
#include <QImage>
#include <QPalette>
#include <QScreen>
#include <QStringList>
#include <QWindow>
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace vantrel {
namespace {

using test::ScriptedDialogs;
using test::WaitUntil;
using test::X11Display;

const QColor kDesktopGrey(96, 112, 128);
// Where the logo sits in the window, in logical pixels: the client area (4, 55), pnl3 (7, 7), img1 (4, 0).
const QRect kLogoPlace(15, 62, 300, 150);
// The logo's corners are this colour, which the window shows as the panel.
const QRgb kLogoKey = qRgb(255, 255, 255);
// Share of the logo's pixels that must match the picture drawn for the scale (within kCloseChannel in each
// colour channel). The 1x picture stretched to 2x matches 92.9 % of the 2x picture's pixels; the window's
// logo at 2x matches all of them.
constexpr double kSimilarShare = 0.99;
constexpr int kCloseChannel = 24;

bool OnX11() {
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

// The share of `reference`'s pixels (its key colour left out) that `image` shows within kCloseChannel.
double SimilarShare(const QImage& image, const QImage& reference) {
    if (image.size() != reference.size())
        return 0;
    const QImage a = image.convertToFormat(QImage::Format_RGB32);
    const QImage b = reference.convertToFormat(QImage::Format_RGB32);
    long counted = 0, close = 0;
    for (int y = 0; y < b.height(); ++y)
        for (int x = 0; x < b.width(); ++x) {
            const QRgb want = b.pixel(x, y), got = a.pixel(x, y);
            if (want == kLogoKey)
                continue;
            ++counted;
            close += std::abs(qRed(want) - qRed(got)) <= kCloseChannel &&
                     std::abs(qGreen(want) - qGreen(got)) <= kCloseChannel &&
                     std::abs(qBlue(want) - qBlue(got)) <= kCloseChannel;
        }
    return counted ? double(close) / double(counted) : 0;
}

// The window in front of a plain grey desktop, at the screen's scale.
class HiDpiTest : public ::testing::Test {
protected:
    void SetUp() override {
        desktop = std::make_unique<QWidget>(nullptr, Qt::FramelessWindowHint);
        QPalette grey = desktop->palette();
        grey.setColor(QPalette::Window, kDesktopGrey);
        desktop->setPalette(grey);
        desktop->setAutoFillBackground(true);
        desktop->setGeometry(QGuiApplication::primaryScreen()->geometry());
        // Nothing listens on the discard port: the browser shows its error page at once.
        form = std::make_unique<TForm1>(dialogs, QStringLiteral("http://127.0.0.1:9"), "/nonexistent/");
        form->move(0, 0);
        if (OnX11()) {
            desktop->show();
            ASSERT_TRUE(WaitUntil([&] { return desktop->windowHandle()->isExposed(); }));
        }
        form->show();
        form->raise();
        ASSERT_TRUE(WaitUntil([&] { return form->windowHandle() && form->windowHandle()->isExposed(); }));
        scale = form->windowHandle()->devicePixelRatio();
        // The frame and the logo painted, and what was painted on the screen.
        WaitUntil([] { return false; }, 300);
    }

    // The screen, in its own pixels, and where the window sits on it (X11).
    QImage Screen() const { return QGuiApplication::primaryScreen()->grabWindow(0).toImage(); }

    ScriptedDialogs dialogs;
    std::unique_ptr<QWidget> desktop;
    std::unique_ptr<TForm1> form;
    qreal scale = 1;
};

TEST_F(HiDpiTest, TheWindowIsItsLogicalSizeTimesTheScale) {
    const double expected =
        std::getenv("VANTREL_EXPECT_SCALE") ? std::atof(std::getenv("VANTREL_EXPECT_SCALE")) : 0;
    if (expected > 0) {
        EXPECT_DOUBLE_EQ(scale, expected) << "the scale the test was started for";
    }
    EXPECT_EQ(form->size(), QSize(834, 651)) << "logical: the client area 826 x 592 in the frame";
    if (OnX11()) {
        X11Display display;
        ASSERT_TRUE(display.connected());
        const auto geometry = display.windowGeometry(static_cast<std::uint32_t>(form->winId()));
        ASSERT_TRUE(geometry.has_value());
        // Fractional scales round to whole pixels.
        EXPECT_NEAR((*geometry)[2], 834 * scale, 0.5 + (scale != std::floor(scale)));
        EXPECT_NEAR((*geometry)[3], 651 * scale, 0.5 + (scale != std::floor(scale)));
    } else {
        // The compositor takes a buffer of the device pixels.
        EXPECT_EQ(form->grab().toImage().size(), QSize(834, 651) * scale);
    }
}

TEST_F(HiDpiTest, TheLogoIsThePictureDrawnForTheScale) {
    const QImage oneX(QStringLiteral(":/vantrel/logo.bmp"));
    const QImage twoX(QStringLiteral(":/vantrel/logo@2x.png"));
    ASSERT_FALSE(oneX.isNull());
    ASSERT_EQ(twoX.size(), QSize(600, 300));
    QImage shown;
    if (OnX11()) {
        X11Display display;
        const auto geometry = display.windowGeometry(static_cast<std::uint32_t>(form->winId()));
        ASSERT_TRUE(geometry.has_value());
        const QPoint origin((*geometry)[0], (*geometry)[1]);
        const QRect place(origin + kLogoPlace.topLeft() * scale, kLogoPlace.size() * scale);
        shown = Screen().copy(place);
    } else {
        const QImage window = form->grab().toImage();
        shown = window.copy(QRect(kLogoPlace.topLeft() * scale, kLogoPlace.size() * scale));
    }
    if (scale == 1) {
        // As before, pixel for pixel.
        EXPECT_EQ(SimilarShare(shown, oneX), 1.0);
        long differing = 0;
        for (int y = 0; y < oneX.height(); ++y)
            for (int x = 0; x < oneX.width(); ++x)
                differing += oneX.pixel(x, y) != kLogoKey && shown.pixel(x, y) != oneX.pixel(x, y);
        EXPECT_EQ(differing, 0);
        return;
    }
    const QImage reference =
        scale == 2 ? twoX
                   : twoX.scaled(kLogoPlace.size() * scale, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const double logo = SimilarShare(shown, reference);
    const double stretched = SimilarShare(
        oneX.scaled(reference.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation), reference);
    std::printf("scale %.2f: the window's logo matches %.4f of the picture, the stretched 1x one %.4f\n",
                scale, logo, stretched);
    EXPECT_GE(logo, kSimilarShare);
    if (scale == 2) {
        EXPECT_LT(stretched, kSimilarShare) << "the threshold tells a stretched 1x picture apart";
    }
}

TEST_F(HiDpiTest, TheOutlineIsTheLogicalMaskScaled) {
    const QRegion mask = form->mask();
    ASSERT_FALSE(mask.isEmpty());
    EXPECT_EQ(mask.boundingRect(), form->rect()) << "in logical pixels, as at 1x";
    EXPECT_FALSE(mask.contains(QPoint(1, 1)));
    if (!OnX11())
        return; // the compositor shows the whole rectangle; the mask shapes the input only
    X11Display display;
    const auto geometry = display.windowGeometry(static_cast<std::uint32_t>(form->winId()));
    ASSERT_TRUE(geometry.has_value());
    const QPoint origin((*geometry)[0], (*geometry)[1]);
    const QImage screen = Screen();
    // Just inside the cut-away top-left corner (logical 1.5, 1.5): the desktop shows through.
    const int corner = int(std::floor(1.5 * scale));
    EXPECT_EQ(QColor(screen.pixel(origin + QPoint(corner, corner))), kDesktopGrey) << "scale " << scale;
    // The top edge's middle is the frame's.
    EXPECT_NE(QColor(screen.pixel(origin + QPoint(int(417 * scale), corner))), kDesktopGrey);
}

// The frame picture's pixel under the logical point `q` of a window of `size`, the picture cut in nine by
// `margins`: its corners stay at the window's corners, unscaled in logical pixels; between them the edges
// and the middle stretch, and any of their picture's rows or columns shows them.
QRgb FramePixelAt(const QImage& picture, const QMargins& margins, QSizeF size, QPointF q) {
    const qreal ratio = picture.devicePixelRatio();
    const QSizeF logical = QSizeF(picture.size()) / ratio;
    auto along = [](qreal at, qreal length, qreal pictureLength, int before, int after) {
        if (at < before)
            return at;
        if (at >= length - after)
            return pictureLength - (length - at);
        return (before + pictureLength - after) / 2;
    };
    const qreal x = along(q.x(), size.width(), logical.width(), margins.left(), margins.right());
    const qreal y = along(q.y(), size.height(), logical.height(), margins.top(), margins.bottom());
    return picture.pixel(std::clamp(int(x * ratio), 0, picture.width() - 1),
                         std::clamp(int(y * ratio), 0, picture.height() - 1));
}

// Where the window's outline is, on the screen in device pixels, against the frame pictures: the outline
// is the 1x picture's (the mask is drawn for 1x, in logical pixels), the colours are the ones of the
// picture drawn for the scale. Each device pixel of the frame's rim whose every part falls on the 1x
// picture's opaque pixels shows the frame (not the desktop, in the colours of the pictures under it), and
// each one whose every part falls on its clear pixels shows the desktop. Pixels the outline crosses may
// show either.
TEST_F(HiDpiTest, TheOutlineOnTheScreenIsTheFramesOpaquePixels) {
    if (!OnX11())
        GTEST_SKIP() << "the compositor shows the whole rectangle; the mask shapes the input only";
    X11Display display;
    const auto geometry = display.windowGeometry(static_cast<std::uint32_t>(form->winId()));
    ASSERT_TRUE(geometry.has_value());
    const QRect device((*geometry)[0], (*geometry)[1], (*geometry)[2], (*geometry)[3]);
    const QString name =
        form->isActiveWindow() ? QStringLiteral("frame-active") : QStringLiteral("frame-inactive");
    QImage outline(QStringLiteral(":/skin/%1.png").arg(name));
    QImage sharper(QStringLiteral(":/skin/%1@2x.png").arg(name));
    ASSERT_FALSE(outline.isNull());
    ASSERT_FALSE(sharper.isNull());
    outline.setDevicePixelRatio(1);
    sharper.setDevicePixelRatio(2);
    const QSizeF size = QSizeF(form->size());
    const QImage screen = Screen().copy(device).convertToFormat(QImage::Format_ARGB32);
    // The rim: the borders (4 logical pixels) and the caption's top, above its text and buttons.
    auto onRim = [&](QPointF q) {
        return q.x() < 4 || q.y() < 12 || q.x() > size.width() - 4 || q.y() > size.height() - 4;
    };
    constexpr int kTolerance = 8;
    int judged = 0;
    std::vector<QString> gaps, seams;
    auto note = [](std::vector<QString>& list, int x, int y, QRgb got) {
        if (list.size() < 8)
            list.push_back(QStringLiteral("(%1, %2) %3").arg(x).arg(y).arg(QColor(got).name()));
        else
            list.push_back({});
    };
    for (int y = 0; y < device.height(); ++y)
        for (int x = 0; x < device.width(); ++x) {
            // The picture's pixels under the device pixel: its corners and its centre, in logical pixels.
            const QPointF parts[] = {{x + 0.02, y + 0.02},
                                     {x + 0.98, y + 0.02},
                                     {x + 0.02, y + 0.98},
                                     {x + 0.98, y + 0.98},
                                     {x + 0.5, y + 0.5}};
            bool rim = true, opaque = true, clear = true;
            int low[3] = {255, 255, 255}, high[3] = {0, 0, 0};
            auto span = [&](QRgb under) {
                const int channels[] = {qRed(under), qGreen(under), qBlue(under)};
                for (int c = 0; c < 3; ++c) {
                    low[c] = std::min(low[c], channels[c]);
                    high[c] = std::max(high[c], channels[c]);
                }
            };
            for (const QPointF& part : parts) {
                const QPointF q = part / scale;
                rim = rim && onRim(q);
                const QRgb under = FramePixelAt(outline, form->skin().frameMargins, size, q);
                opaque = opaque && qAlpha(under) == 255;
                clear = clear && qAlpha(under) == 0;
                span(under);
                const QRgb finer = FramePixelAt(sharper, form->skin().frameMargins, size, q);
                if (scale > 1 && qAlpha(finer) == 255)
                    span(finer);
            }
            if (!rim || (!opaque && !clear))
                continue;
            ++judged;
            const QRgb got = screen.pixel(x, y);
            if (clear) {
                if (QColor(got) != kDesktopGrey)
                    note(seams, x, y, got);
                continue;
            }
            const int channels[] = {qRed(got), qGreen(got), qBlue(got)};
            bool within = QColor(got) != kDesktopGrey;
            for (int c = 0; c < 3; ++c)
                within = within && channels[c] >= low[c] - kTolerance && channels[c] <= high[c] + kTolerance;
            if (!within)
                note(gaps, x, y, got);
        }
    std::printf("scale %.2f: %d rim pixels judged, %zu show no frame where the picture is opaque, %zu show "
                "something other than the desktop where it is clear\n",
                scale, judged, gaps.size(), seams.size());
    EXPECT_GT(judged, 2 * (device.width() + device.height()));
    auto first = [](const std::vector<QString>& list) {
        QStringList shown;
        for (const QString& entry : list)
            if (!entry.isEmpty())
                shown << entry;
        return shown.join(QStringLiteral(", ")).toStdString();
    };
    EXPECT_EQ(gaps.size(), 0u) << "scale " << scale << ": the frame's colours missing at " << first(gaps);
    EXPECT_EQ(seams.size(), 0u) << "scale " << scale << ": the desktop missing at " << first(seams);
}

} // namespace
} // namespace vantrel
