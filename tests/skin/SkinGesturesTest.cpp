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
    QRect bounds() const override { return m_bounds; }
    QSize minimumSize() const override { return {277, 55}; }
    bool frameMaximized() const override { return maximized; }
    bool rolledUp() const override { return false; }
    QRect captionRect() const override { return {4, 4, m_bounds.width() - 8, 51}; }
    QMargins clientInsets() const override { return {4, 55, 4, 4}; }
    QRect availableArea() const override { return {0, 0, 1600, 1200}; }
    std::optional<int> snapDistance() const override { return std::nullopt; }
    void moveTo(QPoint topLeft) override {
        m_bounds.moveTopLeft(topLeft);
        done.push_back("move");
    }
    void setBounds(const QRect& bounds) override {
        m_bounds = bounds;
        done.push_back("bounds");
    }
    bool startSystemMove() override {
        done.push_back("system move");
        return systemOffered;
    }
    bool startSystemResize(Qt::Edges edges) override {
        done.push_back("system resize " + std::to_string(int(edges)));
        return systemOffered;
    }
    void setFrameCursor(Qt::CursorShape) override {}
    void unsetFrameCursor() override {}
    void captionDoubleClicked() override { done.push_back("double click"); }

    QRect m_bounds{300, 250, 834, 651};
    bool maximized = false;
    bool systemOffered = true;
    std::vector<std::string> done;
};

// A left-button event at `local` in the window, at `time` milliseconds.
std::unique_ptr<QMouseEvent> Mouse(QEvent::Type type, QPoint local, const RecordingWindow& window,
                                   quint64 time) {
    auto event = std::make_unique<QMouseEvent>(
        type, QPointF(local), QPointF(local + window.bounds().topLeft()),
        type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    event->setTimestamp(time);
    return event;
}

TEST(SkinGesturesTest, TheWindowSystemTakesACaptionOrBorderDragAtThePress) {
    struct Case {
        const char* name;
        QPoint at;
        bool maximized;
        std::vector<std::string> atPress;
    };
    const Case cases[] = {
        {"caption", {200, 25}, false, {"system move"}},
        {"left border", {1, 300}, false, {"system resize " + std::to_string(int(Qt::LeftEdge))}},
        {"bottom-right corner",
         {832, 649},
         false,
         {"system resize " + std::to_string(int(Qt::RightEdge | Qt::BottomEdge))}},
        {"the client area", {400, 300}, false, {}},
        {"the caption of a maximised window", {200, 25}, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingWindow window;
        window.maximized = c.maximized;
        SkinGestures gestures(window);
        auto press = Mouse(QEvent::MouseButtonPress, c.at, window, 1000);
        gestures.press(*press);
        EXPECT_EQ(window.done, c.atPress);
        // The window system has the drag: the frame moves nothing itself.
        auto move = Mouse(QEvent::MouseMove, c.at + QPoint(40, 30), window, 1100);
        gestures.move(*move);
        EXPECT_EQ(window.done, c.atPress);
    }
}

TEST(SkinGesturesTest, WithoutTheWindowSystemTheFrameFollowsThePointerByItsWholeOffset) {
    RecordingWindow window;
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
    auto second = Mouse(QEvent::MouseButtonPress, at + QPoint(1, 0), window, 1000 + interval / 2);
    gestures.press(*second);
    auto twice = Mouse(QEvent::MouseButtonDblClick, at + QPoint(1, 0), window, 1000 + interval / 2);
    EXPECT_TRUE(gestures.doubleClick(*twice));
    const std::vector<std::string> expected = {"system move", "double click"};
    EXPECT_EQ(window.done, expected);
    // A later press is a new one.
    auto later = Mouse(QEvent::MouseButtonPress, at, window, 1000 + 3 * interval);
    gestures.press(*later);
    EXPECT_EQ(window.done.back(), "system move");
}

} // namespace
} // namespace vantrel
