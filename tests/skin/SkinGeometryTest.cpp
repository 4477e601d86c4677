// The frame's geometry rules as plain functions.
#include "skin/SkinGeometry.h"

#include "skin/SkinForm.h"
#include "support/QtPrinters.h"

#include <QFontMetrics>
#include <gtest/gtest.h>

namespace vantrel {
namespace {

// Widths come from the built-in caption font's metrics, around the title's full width and the
// width of three dots. A result is the whole text, an empty string, or the longest prefix plus
// dots that fits. At exactly the dots' width the result keeps just the dots, one pixel less gives
// nothing, and an empty title at width 0 stays empty.
TEST(SkinGeometry, ElideKeepsTheLongestPrefixThatFitsWithThreeDots) {
    const QFontMetrics metrics(SkinForm::builtInSkin().captionFont);
    const QString title = QStringLiteral("Vantrel 1.2");
    const int full = metrics.horizontalAdvance(title);
    const int dots = metrics.horizontalAdvance("...");
    enum class Cut { Whole, Shortened, Nothing };
    struct Case {
        const char* name;
        QString text;
        int width;
        Cut cut;
    } cases[] = {
        {"fits exactly", title, full, Cut::Whole},
        {"fits with room", title, full + 50, Cut::Whole},
        {"one pixel too narrow", title, full - 1, Cut::Shortened},
        {"half the width", title, full / 2, Cut::Shortened},
        {"room for the dots only", title, dots, Cut::Shortened},
        {"not even the dots", title, dots - 1, Cut::Nothing},
        {"empty title", QString(), 0, Cut::Whole},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString result = elideCaption(c.text, metrics, c.width);
        switch (c.cut) {
        case Cut::Whole:
            EXPECT_EQ(result, c.text);
            break;
        case Cut::Nothing:
            EXPECT_EQ(result, QString());
            break;
        case Cut::Shortened: {
            ASSERT_TRUE(result.endsWith("...")) << result.toStdString();
            const QString kept = result.chopped(3);
            EXPECT_TRUE(c.text.startsWith(kept)) << result.toStdString();
            EXPECT_LE(metrics.horizontalAdvance(result), c.width);
            // One more character would not fit.
            EXPECT_GT(metrics.horizontalAdvance(c.text.left(kept.size() + 1) + "..."), c.width);
            break;
        }
        }
    }
}

// Dragged edges move by the delta, the opposite edges stay, and the size is clamped to the
// minimum. Dragging left by 300 would leave width 100, below 277, so the right edge stays at 500
// and the left lands at 500 - 277 = 223. Dragging top by 500 leaves 55 rows ending at 400, so the
// top is 345. Only the components of the dragged edges count: the 9 pixels of y on a right drag
// change nothing.
TEST(SkinGeometry, ResizedGeometryKeepsTheOppositeEdgesAndTheMinimum) {
    const QRect start(100, 100, 400, 300);
    const QSize minimum(277, 55);
    struct Case {
        const char* name;
        Qt::Edges edges;
        QPoint delta;
        QRect expected;
    } cases[] = {
        {"right grows", Qt::RightEdge, {50, 9}, {100, 100, 450, 300}},
        {"bottom right grows", Qt::RightEdge | Qt::BottomEdge, {50, 20}, {100, 100, 450, 320}},
        {"left shrinks", Qt::LeftEdge, {100, 0}, {200, 100, 300, 300}},
        {"left stops at minimum", Qt::LeftEdge, {300, 0}, {223, 100, 277, 300}},
        {"top stops at minimum", Qt::TopEdge, {0, 500}, {100, 345, 400, 55}},
        {"bottom stops at minimum", Qt::BottomEdge, {0, -500}, {100, 100, 400, 55}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(resizedGeometry(start, c.edges, c.delta, minimum), c.expected);
    }
}

// Borders are 4 pixels wide on every side, the top too, even though the top inset is 55. In a
// 400x300 frame, x 0 to 3 is left, 396 to 399 right, y 0 to 3 top and 296 to 299 bottom. The
// caption band from y 4 down is no edge, and corners give two edges.
TEST(SkinGeometry, ResizeEdgesAreTheThinBordersOnly) {
    const QSize size(400, 300);
    const QMargins insets(4, 55, 4, 4);
    struct Case {
        const char* name;
        QPoint pos;
        Qt::Edges expected;
    } cases[] = {
        {"middle", {200, 150}, {}},
        {"caption band below the top border", {200, 4}, {}},
        {"top border", {200, 3}, Qt::TopEdge},
        {"left border", {0, 150}, Qt::LeftEdge},
        {"just inside the left border", {4, 150}, {}},
        {"right border", {396, 150}, Qt::RightEdge},
        {"just inside the right border", {395, 150}, {}},
        {"bottom border", {200, 296}, Qt::BottomEdge},
        {"top left corner", {1, 1}, Qt::TopEdge | Qt::LeftEdge},
        {"bottom right corner", {399, 299}, Qt::BottomEdge | Qt::RightEdge},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Compared as ints so that a mismatch prints the flag values.
        EXPECT_EQ(int(resizeEdgesAt(c.pos, size, insets)), int(c.expected));
    }
}

// Distance 5 snaps an edge that lies at most 5 pixels from the area's edge, inside or out: left 5
// and top -4 go to 0, while 6 stays. On the far side, the right edge at 983 + 300 = 1283 is 3 past
// 1280, so x becomes 980. The bottom at 1022 is 2 short of 1024, so y becomes 824.
TEST(SkinGeometry, SnapToAreaTable) {
    const QRect area(0, 0, 1280, 1024);
    struct Case {
        const char* name;
        QRect geometry;
        QRect expected;
    } cases[] = {
        {"far from the edges", {100, 100, 300, 200}, {100, 100, 300, 200}},
        {"near the left and top", {5, -4, 300, 200}, {0, 0, 300, 200}},
        {"just outside the distance", {6, 6, 300, 200}, {6, 6, 300, 200}},
        {"near the right and bottom", {983, 822, 300, 200}, {980, 824, 300, 200}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(snapToArea(c.geometry, area, 5), c.expected);
    }
}

} // namespace
} // namespace vantrel
