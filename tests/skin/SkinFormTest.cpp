// The skinned frame in a real window: its states, caption buttons, outline, caption, size and moves.
#include "skin/SkinForm.h"

#include "ShownForm.h"
#include "support/QtPrinters.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <climits>
#include <gtest/gtest.h>
#include <map>

namespace vantrel {
namespace {

// --- Caption buttons, caption clicks, menu items and keys change state and geometry ------------

enum class Action {
    CloseButton,
    MinimizeButton,
    MaximizeButton,
    RollUpButton,
    CaptionDoubleClick,
    // The table expects a double click on the system menu button to close the window.
    SystemMenuButtonDoubleClick,
    MenuMinimize,
    MenuMaximize,
    MenuRestore,
    MenuRollUp,
    MenuClose,
    AltF4,
};

// Closed ends a case before any geometry check; Minimized and Shown go on to check bounds and
// flags.
enum class Outcome { Shown, Minimized, Closed };
// The expected bounds: the normal ones or the screen's available area, whole or rolled up.
enum class Bounds { Normal, Area, NormalRolled, AreaRolled };

// One table row: the action, the state entered first, and what must hold afterwards. maximized and
// rolledUp are the expected frame flags, and name doubles as the test's name, so it may only hold
// characters gtest accepts in names.
struct ActionCase {
    const char* name;
    Action action;
    State start;
    Outcome outcome;
    bool maximized;
    bool rolledUp;
    Bounds bounds;
};

// Lets gtest print a failing parameter by its row name instead of its raw bytes.
void PrintTo(const ActionCase& c, std::ostream* os) {
    *os << c.name;
}

class FrameAction : public testing::TestWithParam<ActionCase> {};

TEST_P(FrameAction, ChangesStateAndGeometry) {
    const ActionCase& c = GetParam();
    // Each case gets a fresh shown form at the normal bounds, so no state carries over between
    // rows.
    ShownForm f;
    ASSERT_TRUE(f.exposed);
    enter(f.form, c.start);
    // Entering a state must leave the window visible before the action is sent.
    ASSERT_TRUE(waitFor([&] { return f.form.isVisible(); }));

    switch (c.action) {
    case Action::CloseButton:
        f.click("closeButton");
        break;
    case Action::MinimizeButton:
        f.click("minimizeButton");
        break;
    case Action::MaximizeButton:
        f.click("maximizeButton");
        break;
    case Action::RollUpButton:
        f.click("rollUpButton");
        break;
    case Action::CaptionDoubleClick:
        f.doubleClick(f.captionPoint());
        break;
    case Action::SystemMenuButtonDoubleClick:
        f.doubleClick(f.centreOf("systemMenuButton"));
        break;
    case Action::MenuMinimize:
        // An ASSERT inside the switch ends the case when the item is missing or hidden in the
        // starting state; for example, restoreAction must be offered while maximised or rolled up.
        ASSERT_TRUE(f.clickMenuItem("minimizeAction"));
        break;
    case Action::MenuMaximize:
        ASSERT_TRUE(f.clickMenuItem("maximizeAction"));
        break;
    case Action::MenuRestore:
        ASSERT_TRUE(f.clickMenuItem("restoreAction"));
        break;
    case Action::MenuRollUp:
        ASSERT_TRUE(f.clickMenuItem("rollUpAction"));
        break;
    case Action::MenuClose:
        ASSERT_TRUE(f.clickMenuItem("closeAction"));
        break;
    case Action::AltF4:
        // The key goes to the active window, so the form is activated first and the case stops if
        // that fails.
        ASSERT_TRUE(f.activate(f.form));
        QTest::keyClick(f.window(), Qt::Key_F4, Qt::AltModifier);
        break;
    }

    switch (c.outcome) {
    case Outcome::Closed:
        EXPECT_TRUE(waitFor([&] { return !f.form.isVisible(); })) << "the window is still open";
        // A closed window has nothing left to measure, so maximized, rolledUp and bounds are not
        // looked at for Closed rows.
        return;
    case Outcome::Minimized:
        // The case goes on after minimising: the table expects the frame to keep its bounds and
        // flags, so a maximised window stays maximised with the area's bounds.
        EXPECT_TRUE(waitFor([&] { return f.form.isMinimized(); })) << "the window is not minimised";
        break;
    case Outcome::Shown:
        EXPECT_TRUE(f.form.isVisible());
        EXPECT_FALSE(f.form.isMinimized());
        break;
    }
    const QRect area = f.area();
    QRect expected;
    switch (c.bounds) {
    case Bounds::Normal:
        expected = f.normal;
        break;
    case Bounds::Area:
        expected = area;
        break;
    case Bounds::NormalRolled:
        // Rolled up keeps the top left and the width and leaves only the caption height; for
        // example, an 834x651 normal frame at (100,80) becomes 834x55 at the same place.
        expected = QRect(f.normal.topLeft(), QSize(f.normal.width(), kCaptionHeight));
        break;
    case Bounds::AreaRolled:
        // Rolled up while maximised: the area's top left and width, with the caption height.
        expected = QRect(area.topLeft(), QSize(area.width(), kCaptionHeight));
        break;
    }
    // The result of the wait is ignored here; the EXPECT below reports any mismatch with both
    // rectangles.
    waitFor([&] { return f.form.geometry() == expected; });
    EXPECT_EQ(f.form.geometry(), expected);
    EXPECT_EQ(f.form.isFrameMaximized(), c.maximized);
    EXPECT_EQ(f.form.isRolledUp(), c.rolledUp);
    // The client area is hidden exactly while the frame is rolled up.
    EXPECT_EQ(f.form.clientArea()->isVisible(), !c.rolledUp) << "the client area shows only unrolled";
    // When maximised, the client size is the area less the skin's client insets; for example, a
    // 1280x1024 area with insets 4,55,4,4 gives 1272x965. Otherwise it must be kClient again, so
    // restoring and unrolling bring back the exact client size.
    EXPECT_EQ(f.form.clientSize(), c.maximized ? area.size().shrunkBy(f.form.skin().clientInsets) : kClient);
}

using S = State;
using O = Outcome;
using B = Bounds;
// Reading a row: the action, taken in the start state, ends with the outcome, flags and bounds
// given. Maximise from rolled up both unrolls and maximises. Restore from maximised-and-rolled-up
// only unrolls and stays maximised. The roll-up button keeps the maximised flag in both
// directions.
const ActionCase kActionCases[] = {
    {"CloseButton", Action::CloseButton, S::Normal, O::Closed, false, false, B::Normal},
    {"CloseButtonRolledUp", Action::CloseButton, S::RolledUp, O::Closed, false, true, B::Normal},
    {"MinimizeButton", Action::MinimizeButton, S::Normal, O::Minimized, false, false, B::Normal},
    {"MinimizeButtonKeepsMaximized", Action::MinimizeButton, S::Maximized, O::Minimized, true, false,
     B::Area},
    {"MaximizeButton", Action::MaximizeButton, S::Normal, O::Shown, true, false, B::Area},
    {"MaximizeButtonRestores", Action::MaximizeButton, S::Maximized, O::Shown, false, false, B::Normal},
    {"MaximizeButtonUnrollsAndMaximizes", Action::MaximizeButton, S::RolledUp, O::Shown, true, false,
     B::Area},
    {"MaximizeButtonRestoresRolledUp", Action::MaximizeButton, S::MaximizedRolledUp, O::Shown, false, false,
     B::Normal},
    {"RollUpButton", Action::RollUpButton, S::Normal, O::Shown, false, true, B::NormalRolled},
    {"RollUpButtonUnrolls", Action::RollUpButton, S::RolledUp, O::Shown, false, false, B::Normal},
    {"RollUpButtonMaximized", Action::RollUpButton, S::Maximized, O::Shown, true, true, B::AreaRolled},
    {"RollUpButtonUnrollsMaximized", Action::RollUpButton, S::MaximizedRolledUp, O::Shown, true, false,
     B::Area},
    {"CaptionDoubleClickMaximizes", Action::CaptionDoubleClick, S::Normal, O::Shown, true, false, B::Area},
    {"CaptionDoubleClickRestores", Action::CaptionDoubleClick, S::Maximized, O::Shown, false, false,
     B::Normal},
    {"CaptionDoubleClickUnrolls", Action::CaptionDoubleClick, S::RolledUp, O::Shown, false, false, B::Normal},
    {"CaptionDoubleClickUnrollsMaximized", Action::CaptionDoubleClick, S::MaximizedRolledUp, O::Shown, true,
     false, B::Area},
    {"SystemMenuButtonDoubleClickCloses", Action::SystemMenuButtonDoubleClick, S::Normal, O::Closed, false,
     false, B::Normal},
    {"MenuMinimize", Action::MenuMinimize, S::Normal, O::Minimized, false, false, B::Normal},
    {"MenuMaximize", Action::MenuMaximize, S::Normal, O::Shown, true, false, B::Area},
    {"MenuMaximizeRolledUp", Action::MenuMaximize, S::RolledUp, O::Shown, true, false, B::Area},
    {"MenuRestoreMaximized", Action::MenuRestore, S::Maximized, O::Shown, false, false, B::Normal},
    {"MenuRestoreRolledUp", Action::MenuRestore, S::RolledUp, O::Shown, false, false, B::Normal},
    {"MenuRestoreMaximizedRolledUp", Action::MenuRestore, S::MaximizedRolledUp, O::Shown, true, false,
     B::Area},
    {"MenuRollUp", Action::MenuRollUp, S::Normal, O::Shown, false, true, B::NormalRolled},
    {"MenuRollUpMaximized", Action::MenuRollUp, S::Maximized, O::Shown, true, true, B::AreaRolled},
    {"MenuClose", Action::MenuClose, S::Normal, O::Closed, false, false, B::Normal},
    {"AltF4Closes", Action::AltF4, S::Normal, O::Closed, false, false, B::Normal},
    {"AltF4ClosesRolledUp", Action::AltF4, S::RolledUp, O::Closed, false, true, B::Normal},
};

// Each row runs as its own test, named by its name field, e.g.
// SkinForm/FrameAction.ChangesStateAndGeometry/MenuClose.
INSTANTIATE_TEST_SUITE_P(SkinForm, FrameAction, testing::ValuesIn(kActionCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Works on an unshown form. Tool tips stay empty until hints are switched on, and then they follow
// the state, so the maximize button reads Restore once maximised. Limiting the border icons to the
// system menu hides minimise, maximise and roll up, while close stays.
TEST(SkinFormButtons, HintsOnlyWhenAskedAndOnlyTheChosenIcons) {
    SkinForm form;
    auto* close = form.findChild<QAbstractButton*>("closeButton");
    auto* maximize = form.findChild<QAbstractButton*>("maximizeButton");
    ASSERT_TRUE(close && maximize);
    EXPECT_TRUE(close->toolTip().isEmpty());
    form.setShowObjectHint(true);
    EXPECT_EQ(close->toolTip(), "Close");
    EXPECT_EQ(maximize->toolTip(), "Maximize");
    form.maximizeWindow();
    EXPECT_EQ(maximize->toolTip(), "Restore");

    form.setBorderIcons(SkinForm::SystemMenu);
    for (const char* name : {"minimizeButton", "maximizeButton", "rollUpButton"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(form.findChild<QWidget*>(name)->isHidden());
    }
    EXPECT_FALSE(close->isHidden()) << "close is always there";
}

// --- Outline, caption, size -----------------------------------------------------------------------

TEST(SkinFormOutline, MaskFollowsTheWindowInEachState) {
    // Uses a fresh shown form per state; the mask's bounding rectangle must equal the window's
    // rectangle in each, so the mask has to follow the size each state gives.
    for (State state : {State::Normal, State::Maximized, State::RolledUp}) {
        // The state's enum value labels the trace.
        SCOPED_TRACE(int(state));
        ShownForm f;
        ASSERT_TRUE(f.exposed);
        enter(f.form, state);
        const QRegion mask = f.form.mask();
        const int w = f.form.width(), h = f.form.height();
        ASSERT_FALSE(mask.isEmpty()) << "no outline is set";
        EXPECT_EQ(mask.boundingRect(), f.form.rect());
        // Rounded corners are cut away; the middle and the edges' middles stay.
        EXPECT_FALSE(mask.contains(QPoint(0, 0)));
        EXPECT_FALSE(mask.contains(QPoint(w - 1, 0)));
        EXPECT_FALSE(mask.contains(QPoint(0, h - 1)));
        EXPECT_TRUE(mask.contains(QPoint(w / 2, 0)));
        EXPECT_TRUE(mask.contains(QPoint(0, h / 2)));
        EXPECT_TRUE(mask.contains(QPoint(w / 2, h - 1)));
    }
}

// An empty SkinDescription gives a frame without a skin and with no mask. The client area still
// sits at (4,55) before showing, and rolling up still leaves 55 pixels. The form is never shown or
// activated, and its caption font is expected to equal the inactive default.
TEST(SkinFormOutline, FrameWithoutSkinIsRectangularAndUsesDefaultFonts) {
    SkinForm form{SkinDescription{}};
    form.setClientSize(kClient);
    EXPECT_FALSE(form.hasSkin());
    EXPECT_TRUE(form.mask().isEmpty());
    EXPECT_EQ(form.clientSize(), kClient);
    EXPECT_EQ(form.clientArea()->geometry(), QRect(QPoint(4, 55), kClient)) << "placed before it is shown";
    EXPECT_EQ(form.captionFont(), form.defInactiveCaptionFont());
    EXPECT_EQ(form.defCaptionFont().pixelSize(), 14);
    EXPECT_TRUE(form.defCaptionFont().bold());
    form.toggleRolledUp();
    EXPECT_EQ(form.height(), kCaptionHeight);
}

// Colour counts of the caption pixels that the title changes: its text and its shadow.
struct CaptionInk {
    // Counts changed pixels per RGB value; anti-aliased edges spread over other colours, so the
    // tests put lower bounds on the text and shadow colours.
    std::map<QRgb, int> colours;
    // Horizontal extent of the changed pixels; it stays at INT_MAX and -1 when the title changes
    // nothing.
    int left = INT_MAX, right = -1;
    int count(QColor c) const {
        // Looks up by rgb(), which drops alpha, matching the RGB32 pixel values stored as keys.
        const auto it = colours.find(c.rgb());
        return it == colours.end() ? 0 : it->second;
    }
};

// Grabs the form once with an empty title and once with its title, both converted to RGB32 so
// pixel values compare as plain colours. It then counts only the pixels in the caption rows that
// differ. Background and buttons are the same in both grabs and drop out, which leaves the title's
// text and shadow. The title is set back before the second grab, so the form ends as it started.
CaptionInk captionInk(SkinForm& form) {
    const QString title = form.windowTitle();
    form.setWindowTitle(QString());
    const QImage blank = form.grab().toImage().convertToFormat(QImage::Format_RGB32);
    form.setWindowTitle(title);
    const QImage titled = form.grab().toImage().convertToFormat(QImage::Format_RGB32);
    CaptionInk ink;
    for (int y = 0; y < kCaptionHeight; ++y) {
        for (int x = 0; x < titled.width(); ++x) {
            if (titled.pixel(x, y) == blank.pixel(x, y))
                continue;
            ++ink.colours[titled.pixel(x, y)];
            ink.left = std::min(ink.left, x);
            ink.right = std::max(ink.right, x);
        }
    }
    return ink;
}

TEST(SkinFormCaption, WhiteWhenActiveDarkBlueWhenNotWithBlackShadow) {
    const QColor white(255, 255, 255), darkBlue(0, 64, 128), black(0, 0, 0);
    ShownForm f;
    ASSERT_TRUE(f.exposed);
    EXPECT_EQ(f.form.captionFont().family(), "Arial");
    EXPECT_EQ(f.form.captionFont().pixelSize(), 16);
    EXPECT_TRUE(f.form.captionFont().bold());

    ASSERT_TRUE(f.activate(f.form));
    const CaptionInk active = captionInk(f.form);
    // Uses thresholds rather than exact counts: pixels in the pure text colour must exceed 20 and
    // shadow pixels 10, while the other state's colour must not occur at all.
    EXPECT_GT(active.count(white), 20);
    EXPECT_EQ(active.count(darkBlue), 0);
    EXPECT_GT(active.count(black), 10);
    // Left-aligned: the text starts where its band starts.
    EXPECT_GE(active.left, f.form.captionTextRect().left());
    // The first changed pixel is at most 3 pixels in from the band's left edge.
    EXPECT_LE(active.left, f.form.captionTextRect().left() + 3);

    QWidget other;
    // A second window takes activation from the form; the wait covers the asynchronous
    // deactivation before the inactive caption is grabbed.
    other.resize(200, 100);
    other.show();
    ASSERT_TRUE(f.activate(other));
    ASSERT_TRUE(waitFor([&] { return !f.form.isActiveWindow(); }));
    const CaptionInk inactive = captionInk(f.form);
    EXPECT_GT(inactive.count(darkBlue), 20);
    EXPECT_EQ(inactive.count(white), 0);
    EXPECT_GT(inactive.count(black), 10);
}

TEST(SkinFormCaption, LongTitleIsCutWithDotsBeforeTheButtons) {
    ShownForm f;
    ASSERT_TRUE(f.exposed);
    // At the minimum size the long title cannot fit.
    f.form.resize(f.form.minimumSize());
    f.form.setWindowTitle(QStringLiteral("Vantrel 1.2 - a title far too long for the smallest window"));
    // captionText is the shortened string drawn in the caption, while windowTitle stays whole.
    const QString shown = f.form.captionText();
    EXPECT_TRUE(shown.endsWith("...")) << shown.toStdString();
    EXPECT_TRUE(f.form.windowTitle().startsWith(shown.chopped(3)));
    const CaptionInk ink = captionInk(f.form);
    const QRect band = f.form.captionTextRect();
    // Ink may pass the band's right edge only by the shadow's horizontal offset.
    EXPECT_LE(ink.right, band.right() + f.form.skin().captionShadowOffset.x());
    // The band ends before the roll-up button, so the shortened title stays clear of that button.
    EXPECT_LT(band.right(), f.part("rollUpButton")->geometry().left());
}

TEST(SkinFormSize, NoSmallerThanTheSkinAllows) {
    ShownForm f;
    ASSERT_TRUE(f.exposed);
    EXPECT_EQ(f.form.minimumSize(), QSize(277, 55));
    f.form.resize(100, 10);
    // A request below the minimum is clamped up to it.
    EXPECT_EQ(f.form.size(), QSize(277, 55));
    // A larger own minimum counts, and the caption band still rolls up to 55.
    f.form.resize(600, 400);
    f.form.setMinWidth(400);
    f.form.setMinHeight(300);
    EXPECT_EQ(f.form.minimumSize(), QSize(400, 300));
    f.form.rollUp();
    // Rolling up keeps the width and drops to the caption height even though the form's own
    // minimum height is 300; unrolling brings back 400.
    EXPECT_EQ(f.form.size(), QSize(600, 55));
    f.form.unroll();
    EXPECT_EQ(f.form.size(), QSize(600, 400));
}

// --- Moving ---------------------------------------------------------------------------------------

TEST(SkinFormMove, DraggingTheCaptionMovesTheWindow) {
    struct Case {
        const char* name;
        bool magnetic;
        QPoint target; // where the window's top left is dragged to, relative to the screen's area
        QPoint expected;
    } cases[] = {
        {"plain move", false, {203, 151}, {203, 151}},
        {"no snapping when not magnetic", false, {3, 4}, {3, 4}},
        {"magnetic snaps to the area's edges", true, {3, 4}, {0, 0}},
        {"magnetic leaves far moves alone", true, {40, 30}, {40, 30}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ShownForm f;
        ASSERT_TRUE(f.exposed);
        f.form.setMagnetic(c.magnetic);
        const QPoint grip = f.captionPoint();
        // This is the pointer offset that carries the top left from where it is to the target. For
        // example, an area at (0,0), a form at (100,80) and a target of (3,4) give (-97,-76).
        const QPoint delta = f.area().topLeft() + c.target - f.form.pos();
        QTest::mousePress(f.window(), Qt::LeftButton, {}, grip);
        QTest::mouseMove(f.window(), grip + delta);
        // Released at the grip in window coordinates: once the window has followed the pointer,
        // the grip is under it again.
        QTest::mouseRelease(f.window(), Qt::LeftButton, {}, grip);
        // Waits for the window system to report the new position; the magnetic rows expect a
        // target within reach of the area's edges to land on them.
        waitFor([&] { return f.form.pos() == f.area().topLeft() + c.expected; });
        EXPECT_EQ(f.form.pos(), f.area().topLeft() + c.expected);
        // The size is unchanged, so the caption drag moved the window and did not resize it.
        EXPECT_EQ(f.form.size(), f.normal.size());
    }
}

TEST(SkinFormClient, ControlsAndMessageBoxesKeepTheirOwnLook) {
    ShownForm f;
    ASSERT_TRUE(f.exposed);
    EXPECT_EQ(f.form.clientArea()->geometry(), QRect(QPoint(4, 55), kClient));
    // Both are parented to the client area, so they are deleted with the form.
    auto* edit = new QLineEdit(QStringLiteral("Type Keywords Here"), f.form.clientArea());
    auto* button = new QPushButton(QStringLiteral("Search Break Video"), f.form.clientArea());
    QMessageBox box(QMessageBox::Information, QStringLiteral("Vantrel 1.2"), QStringLiteral("Done"),
                    QMessageBox::Ok, &f.form);
    // Each must carry the application's style, font and palette with no style sheet, so the skin
    // does not reach client controls or dialogs.
    for (QWidget* w : std::initializer_list<QWidget*>{edit, button, &box}) {
        SCOPED_TRACE(w->metaObject()->className());
        EXPECT_EQ(w->style(), QApplication::style());
        EXPECT_EQ(w->font(), QApplication::font(w));
        EXPECT_EQ(w->palette(), QApplication::palette(w));
        EXPECT_TRUE(w->styleSheet().isEmpty());
    }
    // The message box keeps a native frame and no outline mask.
    EXPECT_FALSE(box.windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(box.mask().isEmpty());
}

} // namespace
} // namespace vantrel
