/*
 * Drives SkinGestures with synthetic, timestamped mouse events against a fake window. The fake
 * implements the gestures' Window interface and records each call as a string, along with the
 * global anchor of every system move or resize. The cases cover both kinds of window system: one
 * that is told where its drag starts, which gets the drag only past the drag distance, and one
 * that starts at the pointer, which gets it at the press. They also cover a system that declines,
 * leaving the frame to follow the pointer, and double clicks that stay with the frame. Each
 * sequence begins with press and then feeds moves, release or doubleClick.
 */
#include "skin/SkinGestures.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPointingDevice>
#include <QStyleHints>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vantrel {
namespace {

// A window behind the gestures' door that records what they do to it.
class RecordingWindow : public SkinGestures::Window {
public:
    // Answers are fixed apart from the bounds, which moveTo and setBounds change, so later queries
    // see where the gestures put the window.
    QRect bounds() const override { return m_bounds; }
    QSize minimumSize() const override { return {277, 55}; }
    bool frameMaximized() const override { return maximized; }
    bool rolledUp() const override { return false; }
    // Caption rows 4 to 54, inside the 4-pixel border, spanning the width less both borders.
    QRect captionRect() const override { return {4, 4, m_bounds.width() - 8, 51}; }
    QMargins clientInsets() const override { return {4, 55, 4, 4}; }
    QRect availableArea() const override { return {0, 0, 1600, 1200}; }
    // No snap distance, so moves land exactly where the pointer takes them.
    std::optional<int> snapDistance() const override { return std::nullopt; }
    void moveTo(QPoint topLeft) override {
        m_bounds.moveTopLeft(topLeft);
        done.push_back("move");
    }
    void setBounds(const QRect& bounds) override {
        m_bounds = bounds;
        done.push_back("bounds");
    }
    bool systemDragTakesAnchor() const override { return takesAnchor; }
    bool startSystemMove(QPoint anchorGlobal) override {
        done.push_back("system move");
        anchors.push_back(anchorGlobal);
        // A false systemOffered stands for a window system that declines; the request is still
        // recorded.
        return systemOffered;
    }
    bool startSystemResize(Qt::Edges edges, QPoint anchorGlobal) override {
        done.push_back("system resize " + std::to_string(int(edges)));
        anchors.push_back(anchorGlobal);
        return systemOffered;
    }
    void setFrameCursor(Qt::CursorShape) override {}
    void unsetFrameCursor() override {}
    void captionDoubleClicked() override { done.push_back("double click"); }

    // 834x651 is a client of 826x592 plus the insets: 4 + 4 across and 55 + 4 down.
    QRect m_bounds{300, 250, 834, 651};
    bool maximized = false;
    bool systemOffered = true;
    // The window system can be told where its drag starts (X11), or starts it where the pointer is (Wayland).
    bool takesAnchor = false;
    std::vector<std::string> done;
    std::vector<QPoint> anchors;
};

// A left-button event at `local` in the window, at `time` milliseconds.
std::unique_ptr<QMouseEvent> Mouse(QEvent::Type type, QPoint local, const RecordingWindow& window,
                                   quint64 time) {
    // The global position is local plus the window's current top left, so an event made after a
    // move follows the new bounds; moves carry no button of their own but report the left one
    // held.
    auto event = std::make_unique<QMouseEvent>(
        type, QPointF(local), QPointF(local + window.bounds().topLeft()),
        type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    event->setTimestamp(time);
    return event;
}

TEST(SkinGesturesTest, TheWindowSystemTakesACaptionOrBorderDragAtThePressOrPastTheDragDistance) {
    struct Case {
        const char* name;
        QPoint at;
        bool maximized;
        // What the frame does itself before it hands over, and the hand-over.
        std::vector<std::string> follows, handedOver;
    };
    const Case cases[] = {
        {"caption", {200, 25}, false, {"move"}, {"system move"}},
        {"left border", {1, 300}, false, {"bounds"}, {"system resize " + std::to_string(int(Qt::LeftEdge))}},
        {"bottom-right corner",
         {832, 649},
         false,
         {"bounds"},
         {"system resize " + std::to_string(int(Qt::RightEdge | Qt::BottomEdge))}},
        {"the client area", {400, 300}, false, {}, {}},
        {"the caption of a maximised window", {200, 25}, true, {}, {}},
    };
    // Within this many pixels a press may still turn out to be a click.
    const int distance = QApplication::startDragDistance();
    const QPoint past(40, 30);
    for (const bool takesAnchor : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) +
                         (takesAnchor ? ", told where to start" : ", from the pointer"));
            RecordingWindow window;
            window.takesAnchor = takesAnchor;
            window.maximized = c.maximized;
            SkinGestures gestures(window);
            const QRect start = window.bounds();
            // Positions count from the starting bounds, not the current ones, so the global point
            // stays where a real pointer would be even after the frame has moved the window.
            auto event = [&](QEvent::Type type, QPoint offset, quint64 time) {
                auto e = std::make_unique<QMouseEvent>(
                    type, QPointF(c.at + offset), QPointF(start.topLeft() + c.at + offset),
                    type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
                e->setTimestamp(time);
                return e;
            };
            gestures.press(*event(QEvent::MouseButtonPress, {}, 1000));
            // Within the drag distance a window system told where to start has nothing yet: a click stays.
            gestures.move(*event(QEvent::MouseMove, QPoint(distance - 1, 0), 1050));
            // A system that starts at the pointer was handed the drag at the press itself,
            // anchored at the press position.
            EXPECT_EQ(window.done, takesAnchor ? std::vector<std::string>{} : c.handedOver);
            // Past it, the window system has the drag: the frame has caught up with the pointer first where
            // the window system starts from there, and moves nothing itself after.
            gestures.move(*event(QEvent::MouseMove, past, 1100));
            // This move adds nothing: once the system has the drag, the frame no longer acts on
            // moves.
            gestures.move(*event(QEvent::MouseMove, past + QPoint(20, 20), 1150));
            std::vector<std::string> expected = takesAnchor ? c.follows : std::vector<std::string>{};
            expected.insert(expected.end(), c.handedOver.begin(), c.handedOver.end());
            EXPECT_EQ(window.done, expected);
            // For a caption press at (200,25) in a frame at (300,250), the anchor is (500,275) for
            // a system that starts at the pointer, and (540,305) for one told the point past the
            // distance.
            const QPoint anchor = start.topLeft() + c.at + (takesAnchor ? past : QPoint());
            EXPECT_EQ(window.anchors, std::vector<QPoint>(c.handedOver.size(), anchor));
            // Before a told system takes over a caption drag, the frame has moved itself by the
            // whole (40,30); border drags record a bounds change instead.
            if (takesAnchor && c.follows == std::vector<std::string>{"move"}) {
                EXPECT_EQ(window.bounds(), start.translated(past));
            }
        }
    }
}

TEST(SkinGesturesTest, AClickAndADoubleClickNeverReachAWindowSystemToldThePress) {
    RecordingWindow window;
    window.takesAnchor = true;
    SkinGestures gestures(window);
    const QPoint at(200, 25);
    // A quarter of the interval keeps the second press well inside the double-click time.
    const int interval = QGuiApplication::styleHints()->mouseDoubleClickInterval();
    auto first = Mouse(QEvent::MouseButtonPress, at, window, 1000);
    gestures.press(*first);
    gestures.release();
    auto second = Mouse(QEvent::MouseButtonPress, at, window, 1000 + interval / 4);
    gestures.press(*second);
    auto twice = Mouse(QEvent::MouseButtonDblClick, at, window, 1000 + interval / 4);
    EXPECT_TRUE(gestures.doubleClick(*twice));
    gestures.release();
    const std::vector<std::string> expected = {"double click"};
    // No move passed the drag distance, so a system that must be told the start never hears of
    // either click.
    EXPECT_EQ(window.done, expected);
}

TEST(SkinGesturesTest, WithoutTheWindowSystemTheFrameFollowsThePointerByItsWholeOffset) {
    RecordingWindow window;
    // The system declines, so the gestures fall back to moving the window themselves.
    window.systemOffered = false;
    SkinGestures gestures(window);
    const QRect start = window.bounds();
    const QPoint at(200, 25);
    auto press = Mouse(QEvent::MouseButtonPress, at, window, 1000);
    gestures.press(*press);
    // Within the drag distance nothing moves; past it the window is where the whole offset puts it.
    const QPoint near(1, 1);
    QMouseEvent small(QEvent::MouseMove, QPointF(at + near), QPointF(start.topLeft() + at + near),
                      Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    gestures.move(small);
    EXPECT_EQ(window.bounds(), start);
    const QPoint offset(150, 100);
    QMouseEvent far(QEvent::MouseMove, QPointF(at + offset), QPointF(start.topLeft() + at + offset),
                    Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    gestures.move(far);
    // The window moves by the whole (150,100), not that less the drag distance, so the grip stays
    // under the pointer.
    EXPECT_EQ(window.bounds(), start.translated(offset));
}

TEST(SkinGesturesTest, TheSecondPressOfADoubleClickStaysWithTheFrame) {
    RecordingWindow window;
    SkinGestures gestures(window);
    const QPoint at(200, 25);
    const int interval = QGuiApplication::styleHints()->mouseDoubleClickInterval();
    auto first = Mouse(QEvent::MouseButtonPress, at, window, 1000);
    gestures.press(*first);
    gestures.release();
    // Half the interval and one pixel apart, so the two presses form a double click.
    auto second = Mouse(QEvent::MouseButtonPress, at + QPoint(1, 0), window, 1000 + interval / 2);
    gestures.press(*second);
    auto twice = Mouse(QEvent::MouseButtonDblClick, at + QPoint(1, 0), window, 1000 + interval / 2);
    EXPECT_TRUE(gestures.doubleClick(*twice));
    const std::vector<std::string> expected = {"system move", "double click"};
    // Only the first press handed the drag over; the second, part of the double click, stayed with
    // the frame.
    EXPECT_EQ(window.done, expected);
    // A later press is a new one.
    auto later = Mouse(QEvent::MouseButtonPress, at, window, 1000 + 3 * interval);
    gestures.press(*later);
    // Three intervals later the press counts as new and is handed over again.
    EXPECT_EQ(window.done.back(), "system move");
}

} // namespace
} // namespace vantrel
