/*
 * Tests of the skinned frame window SkinForm under a live Qt application: each case shows a real
 * window, drives it with simulated clicks, double clicks, drags and keys, and checks its
 * visibility, minimised state, geometry, mask, caption pixels and system menu. A table of action
 * cases runs one parametrised test per row, from a start state reached through enter() to an
 * expected outcome and bounds. The static helpers elideCaption, resizedGeometry, snapToArea and
 * SkinDescription::parse are checked against tables without a window. main() initialises gtest
 * before QApplication and, given --screenshot=PATH, saves a picture of a demo window instead of
 * running the tests.
 */
#include "app/SkinForm.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QWindow>
#include <climits>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <string>

// Printing for failure messages.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QRect& r, std::ostream* os) {
    *os << "QRect(" << r.x() << ", " << r.y() << ", " << r.width() << " x " << r.height() << ")";
}
// Like the QRect overload above, declared inside Qt's namespace so gtest finds it by
// argument-dependent lookup and prints a failing QSize as its width and height.
inline void PrintTo(const QSize& s, std::ostream* os) {
    *os << "QSize(" << s.width() << " x " << s.height() << ")";
}
// Quoted, so an empty title or one with trailing spaces is visible in a failure message.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}
QT_END_NAMESPACE

namespace vantrel {
namespace {

// The client area's size; with the skin's client insets (4, 55, 4, 4) the whole window is 826 + 8
// = 834 wide and 592 + 59 = 651 high.
const QSize kClient(826, 592);
// Top left each ShownForm is moved to before it is shown; the geometry it then has is the normal
// bounds the action cases compare against.
const QPoint kOrigin(100, 80);
// Height of a rolled-up window: the caption band alone, the same 55 as the skin's top client inset
// and its minimum height.
constexpr int kCaptionHeight = 55;
// Upper bound for each wait on the window system; the waits return as soon as their condition
// holds.
constexpr int kWaitMs = 5000;

// Spins the event loop until done returns true or kWaitMs passes, and says whether it came true;
// some callers ignore the result and let the EXPECT after them report the value actually reached.
bool waitFor(const std::function<bool()>& done) {
    return QTest::qWaitFor(done, kWaitMs);
}

// A shown window with the built-in skin and our client size, in the normal state.
class ShownForm {
public:
    // Title, client size and position are set before show() so the first exposed frame already has
    // them; exposed records whether the window appeared in time, which each test asserts before
    // acting.
    ShownForm() {
        form.setWindowTitle(QStringLiteral("Vantrel 1.2"));
        form.setClientSize(kClient);
        form.move(kOrigin);
        form.show();
        exposed = QTest::qWaitForWindowExposed(&form, kWaitMs);
        normal = form.geometry();
    }

    // The native window the QTest mouse and key events are sent to, so they pass through the
    // frame's own event handling.
    QWindow* window() const { return form.windowHandle(); }
    // Finds a frame child by object name, such as closeButton; centreOf relies on the name
    // existing.
    QWidget* part(const char* name) const { return form.findChild<QWidget*>(QString::fromLatin1(name)); }
    // The named child's centre in the form's coordinates, the ones the events sent to window()
    // use.
    QPoint centreOf(const char* name) const {
        const QWidget* w = part(name);
        return w->mapTo(&form, w->rect().center());
    }
    // A point of the caption band away from the buttons and the resize borders.
    QPoint captionPoint() const { return form.captionTextRect().center(); }
    // The available area of the form's screen: the bounds a maximised frame takes and the
    // rectangle the magnetic snap measures against.
    QRect area() const { return form.screen()->availableGeometry(); }

    // A left click at the part's centre, delivered to the whole window as a user's click would be.
    void click(const char* name) { QTest::mouseClick(window(), Qt::LeftButton, {}, centreOf(name)); }
    // A double click at a point in the form's coordinates, used on the caption band and on the
    // system menu button.
    void doubleClick(QPoint pos) { QTest::mouseDClick(window(), Qt::LeftButton, {}, pos); }

    // Opens the system menu as a user does, with a right click on the caption.
    QMenu* openMenu() {
        // The menu object is the form's own; the wait needs its native window as well, because
        // clickMenuItem sends the item click to that window. Null when it does not open in time.
        QTest::mouseClick(window(), Qt::RightButton, {}, captionPoint());
        QMenu* menu = form.systemMenu();
        return waitFor([&] { return menu->isVisible() && menu->windowHandle(); }) ? menu : nullptr;
    }

    // Opens the menu, clicks the named action where the menu lays it out, and succeeds only when
    // the menu then closes; false when the menu does not open or the action is absent or hidden in
    // the current state.
    bool clickMenuItem(const char* actionName) {
        QMenu* menu = openMenu();
        if (!menu)
            return false;
        auto* action = menu->findChild<QAction*>(QString::fromLatin1(actionName));
        if (!action || !action->isVisible())
            return false;
        QTest::mouseClick(menu->windowHandle(), Qt::LeftButton, {}, menu->actionGeometry(action).center());
        return waitFor([&] { return !menu->isVisible(); });
    }

    // Asks for activation and waits until the widget is the active window; the Alt+F4 case and the
    // caption colour test depend on which window is active.
    bool activate(QWidget& w) {
        w.activateWindow();
        return QTest::qWaitForWindowActive(&w, kWaitMs);
    }

    // The window under test; it lives as long as the ShownForm, so each case that builds a new
    // ShownForm starts from a fresh normal window.
    SkinForm form;
    // Set by the constructor; tests assert it before using the window.
    bool exposed = false;
    // The geometry right after showing: the expected rectangle for Bounds::Normal and the top left
    // and width for NormalRolled.
    QRect normal;
};

// The frame's own state, as the tests name it.
enum class State { Normal, Maximized, RolledUp, MaximizedRolledUp };

// Reaches a start state from normal by maximising first and rolling up second, so
// MaximizedRolledUp is a maximised window rolled up to the area's top band.
void enter(SkinForm& form, State state) {
    if (state == State::Maximized || state == State::MaximizedRolledUp)
        form.maximizeWindow();
    if (state == State::RolledUp || state == State::MaximizedRolledUp)
        form.rollUp();
}

// Joins the texts of the menu's visible actions with " | ", separators as "-", keeping the &
// mnemonics, so a whole menu compares as one string such as "Mi&nimize | Ma&ximize | Ro&llUp | - |
// &Close".
std::string visibleItems(const QMenu& menu) {
    std::string items;
    for (const QAction* a : menu.actions()) {
        if (!a->isVisible())
            continue;
        if (!items.empty())
            items += " | ";
        items += a->isSeparator() ? "-" : a->text().toStdString();
    }
    return items;
}

// --- Caption buttons, caption clicks, menu items and keys change state and geometry ------------

enum class Action {
    // Each value is one way a user acts on the frame; the test's first switch turns it into a
    // button click, a double click, a menu pick or a key.
    CloseButton,
    MinimizeButton,
    MaximizeButton,
    RollUpButton,
    CaptionDoubleClick,
    // A double click on the system menu button, which the table expects to close the window.
    SystemMenuButtonDoubleClick,
    MenuMinimize,
    MenuMaximize,
    MenuRestore,
    MenuRollUp,
    MenuClose,
    // Sent to the native window only after the form has been made active.
    AltF4,
};

// What the window is after the action; Closed ends the case, the other two go on to compare bounds
// and flags.
enum class Outcome { Shown, Minimized, Closed };
// The expected bounds: the normal ones or the screen's available area, whole or rolled up.
enum class Bounds { Normal, Area, NormalRolled, AreaRolled };

// One row of the action table: maximized and rolledUp are the flags expected afterwards and bounds
// the expected geometry.
struct ActionCase {
    const char* name;
    Action action;
    State start;
    Outcome outcome;
    // Expected isFrameMaximized afterwards; the table keeps it true for a maximised window that is
    // minimised or rolled up.
    bool maximized;
    bool rolledUp;
    Bounds bounds;
};

// Prints just the row's name, so a failing parameter reads as the case it stands for.
void PrintTo(const ActionCase& c, std::ostream* os) {
    *os << c.name;
}

// Parametrised over kActionCases; each instance builds its own window.
class FrameAction : public testing::TestWithParam<ActionCase> {};

// Builds a window, brings it to the row's start state, performs the action, then checks outcome,
// geometry, both frame flags, the client area's visibility and the client size.
TEST_P(FrameAction, ChangesStateAndGeometry) {
    const ActionCase& c = GetParam();
    ShownForm f;
    ASSERT_TRUE(f.exposed);
    // The start state must leave the window shown; minimised or closed starts are not in the
    // table.
    enter(f.form, c.start);
    ASSERT_TRUE(waitFor([&] { return f.form.isVisible(); }));

    // Menu actions assert inside this switch, which ends the test at once when the item cannot be
    // clicked.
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
        // Alt+F4 reaches the frame only through the active window, so activation is asserted
        // first.
        ASSERT_TRUE(f.activate(f.form));
        QTest::keyClick(f.window(), Qt::Key_F4, Qt::AltModifier);
        break;
    }

    switch (c.outcome) {
    case Outcome::Closed:
        EXPECT_TRUE(waitFor([&] { return !f.form.isVisible(); })) << "the window is still open";
        // A closed window has no bounds to compare; the rolledUp and bounds columns of Closed rows
        // are not checked.
        return;
    case Outcome::Minimized:
        // A minimised frame still keeps its bounds and flags, so it goes on to the same checks as
        // a shown one.
        EXPECT_TRUE(waitFor([&] { return f.form.isMinimized(); })) << "the window is not minimised";
        break;
    case Outcome::Shown:
        EXPECT_TRUE(f.form.isVisible());
        EXPECT_FALSE(f.form.isMinimized());
        break;
    }
    // Read after the action, the same rectangle maximising fills.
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
        // Rolling up keeps the top left and the width and cuts the height to the caption: a normal
        // 834 x 651 window becomes 834 x 55 in the same place.
        expected = QRect(f.normal.topLeft(), QSize(f.normal.width(), kCaptionHeight));
        break;
    case Bounds::AreaRolled:
        expected = QRect(area.topLeft(), QSize(area.width(), kCaptionHeight));
        break;
    }
    // The geometry may change only after further events are processed; the wait's result is
    // ignored so the EXPECT below reports the rectangle actually reached.
    waitFor([&] { return f.form.geometry() == expected; });
    EXPECT_EQ(f.form.geometry(), expected);
    EXPECT_EQ(f.form.isFrameMaximized(), c.maximized);
    EXPECT_EQ(f.form.isRolledUp(), c.rolledUp);
    EXPECT_EQ(f.form.clientArea()->isVisible(), !c.rolledUp) << "the client area shows only unrolled";
    // A maximised frame's client fills the area less the skin's client insets, so a 1280 x 1024
    // area gives 1272 x 965; otherwise the client keeps kClient, even rolled up, when only its
    // visibility changes.
    EXPECT_EQ(f.form.clientSize(), c.maximized ? area.size().shrunkBy(f.form.skin().clientInsets) : kClient);
}

using S = State;
using O = Outcome;
using B = Bounds;
// From maximised and rolled up, only the maximise button leaves both states and returns to the
// normal bounds; the roll-up button, a caption double click and the menu's Restore unroll but keep
// the window maximised. Minimising keeps a maximised window's flag and area bounds.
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

// The generator turns each row's name into the test's suffix, such as
// SkinForm/FrameAction.ChangesStateAndGeometry/MaximizeButton; gtest needs these names unique and
// made only of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(SkinForm, FrameAction, testing::ValuesIn(kActionCases),
                         [](const auto& info) { return std::string(info.param.name); });

// --- The system menu ------------------------------------------------------------------------------

TEST(SkinFormMenu, ShowsTheItemsThatApplyToTheState) {
    // Every border icon, so the first four cases show only how the state changes the menu.
    const auto all = SkinForm::SystemMenu | SkinForm::Minimize | SkinForm::Maximize | SkinForm::RollUp;
    // In the expected strings Restore takes Maximize's place when maximised and RollUp's place
    // when rolled up, and a maximised rolled-up window offers only Restore between Minimize and
    // Close.
    struct Case {
        const char* name;
        SkinForm::BorderIcons icons;
        State state;
        std::string items;
    } cases[] = {
        {"normal", all, State::Normal, "Mi&nimize | Ma&ximize | Ro&llUp | - | &Close"},
        {"maximized", all, State::Maximized, "Mi&nimize | &Restore | Ro&llUp | - | &Close"},
        {"rolled up", all, State::RolledUp, "Mi&nimize | Ma&ximize | &Restore | - | &Close"},
        {"maximized and rolled up", all, State::MaximizedRolledUp, "Mi&nimize | &Restore | - | &Close"},
        {"no maximise, no roll-up icons", SkinForm::SystemMenu | SkinForm::Minimize, State::Normal,
         "Mi&nimize | - | &Close"},
    };
    // A fresh window per case, since enter() assumes a normal start and each case sets its own
    // icons.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ShownForm f;
        ASSERT_TRUE(f.exposed);
        f.form.setBorderIcons(c.icons);
        enter(f.form, c.state);
        QMenu* menu = f.openMenu();
        ASSERT_NE(menu, nullptr) << "a right click on the caption opens no menu";
        EXPECT_EQ(visibleItems(*menu), c.items);
        // Hidden so the popup does not stay up over the next case's window.
        menu->hide();
    }
}

TEST(SkinFormMenu, CloseShowsAltF4AndButtonTogglesTheMenu) {
    ShownForm f;
    ASSERT_TRUE(f.exposed);
    // The menu's actions exist before it is first shown, so the shortcut can be read without
    // opening it.
    auto* close = f.form.systemMenu()->findChild<QAction*>("closeAction");
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(close->shortcut().toString(QKeySequence::NativeText), "Alt+F4");

    // One click on the button opens the menu below it, a later one closes the menu and not the window.
    f.click("systemMenuButton");
    QMenu* menu = f.form.systemMenu();
    ASSERT_TRUE(waitFor([&] { return menu->isVisible(); }));
    const QWidget* button = f.part("systemMenuButton");
    // Anchored at the button's bottom-left corner, in global coordinates.
    EXPECT_EQ(menu->pos(), button->mapToGlobal(QPoint(0, button->height())));
    f.click("systemMenuButton");
    EXPECT_TRUE(waitFor([&] { return !menu->isVisible(); }));
    // Visible at its normal geometry: the two clicks closed the menu and neither closed nor moved
    // the window.
    EXPECT_TRUE(f.form.isVisible());
    EXPECT_EQ(f.form.geometry(), f.normal);
}

TEST(SkinFormMenu, WithoutTheDefaultMenuAsksForOne) {
    ShownForm f;
    ASSERT_TRUE(f.exposed);
    // With the default menu off the frame emits systemMenuRequested instead of showing its own
    // menu.
    f.form.setUseDefaultSysMenu(false);
    QSignalSpy asked(&f.form, &SkinForm::systemMenuRequested);
    QTest::mouseClick(f.window(), Qt::RightButton, {}, f.captionPoint());
    EXPECT_TRUE(waitFor([&] { return asked.count() == 1; }));
    EXPECT_FALSE(f.form.systemMenu()->isVisible());
    // The signal's one argument is the click point, mapped to global coordinates.
    EXPECT_EQ(asked.value(0).value(0).toPoint(), f.form.mapToGlobal(f.captionPoint()));
}

TEST(SkinFormMenu, TakesTheMenuSettings) {
    ShownForm f;
    ASSERT_TRUE(f.exposed);
    f.form.setDefMenuItemHeight(26);
    f.form.setMenusAlphaBlend(true);
    // 204 of 255 is the 0.8 opacity checked below, within 0.01.
    f.form.setMenusAlphaBlendValue(204);
    QMenu* menu = f.openMenu();
    ASSERT_NE(menu, nullptr);
    auto* minimize = menu->findChild<QAction*>("minimizeAction");
    // The item height setting becomes the height of each action's row.
    EXPECT_EQ(menu->actionGeometry(minimize).height(), 26);
    EXPECT_EQ(menu->font().family(), "Arial");
    EXPECT_EQ(menu->font().pixelSize(), 14);
    EXPECT_NEAR(menu->windowOpacity(), 0.8, 0.01);
    menu->hide();
}

// The form is never shown; hints and button visibility follow the settings at once.
TEST(SkinFormButtons, HintsOnlyWhenAskedAndOnlyTheChosenIcons) {
    SkinForm form;
    auto* close = form.findChild<QAbstractButton*>("closeButton");
    auto* maximize = form.findChild<QAbstractButton*>("maximizeButton");
    ASSERT_TRUE(close && maximize);
    // No tooltips until setShowObjectHint(true).
    EXPECT_TRUE(close->toolTip().isEmpty());
    form.setShowObjectHint(true);
    EXPECT_EQ(close->toolTip(), "Close");
    EXPECT_EQ(maximize->toolTip(), "Maximize");
    form.maximizeWindow();
    // The maximise button's hint follows the state, naming what a click would do.
    EXPECT_EQ(maximize->toolTip(), "Restore");

    // With only the system menu icon chosen, the minimise, maximise and roll-up buttons are hidden
    // while close stays.
    form.setBorderIcons(SkinForm::SystemMenu);
    for (const char* name : {"minimizeButton", "maximizeButton", "rollUpButton"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(form.findChild<QWidget*>(name)->isHidden());
    }
    EXPECT_FALSE(close->isHidden()) << "close is always there";
}

// --- Outline, caption, size -----------------------------------------------------------------------

TEST(SkinFormOutline, MaskFollowsTheWindowInEachState) {
    // Normal, maximised and rolled up give three different sizes, and in each the mask's bounding
    // rectangle must equal the window's rect.
    for (State state : {State::Normal, State::Maximized, State::RolledUp}) {
        // The trace shows the state's number: 0 normal, 1 maximised, 2 rolled up.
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
        // The middles of the top, left and bottom edges stay inside; rolled up, h is 55, so the
        // bottom middle is (w / 2, 54).
        EXPECT_TRUE(mask.contains(QPoint(w / 2, 0)));
        EXPECT_TRUE(mask.contains(QPoint(0, h / 2)));
        EXPECT_TRUE(mask.contains(QPoint(w / 2, h - 1)));
    }
}

// A default-built SkinDescription has nothing loaded: the frame falls back to a plain rectangle
// with no mask and the default fonts, yet still sets the client at (4, 55) and rolls up to 55.
TEST(SkinFormOutline, FrameWithoutSkinIsRectangularAndUsesDefaultFonts) {
    SkinForm form{SkinDescription{}};
    form.setClientSize(kClient);
    EXPECT_FALSE(form.hasSkin());
    EXPECT_TRUE(form.mask().isEmpty());
    EXPECT_EQ(form.clientSize(), kClient);
    // The client area is placed by setClientSize alone, before any show().
    EXPECT_EQ(form.clientArea()->geometry(), QRect(QPoint(4, 55), kClient)) << "placed before it is shown";
    // The form is never shown, so never active, and its caption uses the default inactive font.
    EXPECT_EQ(form.captionFont(), form.defInactiveCaptionFont());
    EXPECT_EQ(form.defCaptionFont().pixelSize(), 14);
    EXPECT_TRUE(form.defCaptionFont().bold());
    form.toggleRolledUp();
    EXPECT_EQ(form.height(), kCaptionHeight);
}

// Colour counts of the caption pixels that the title changes: its text and its shadow.
struct CaptionInk {
    // How many changed caption pixels have each exact colour.
    std::map<QRgb, int> colours;
    // Leftmost and rightmost changed columns; left stays INT_MAX and right -1 when no pixel
    // changed.
    int left = INT_MAX, right = -1;
    int count(QColor c) const {
        const auto it = colours.find(c.rgb());
        return it == colours.end() ? 0 : it->second;
    }
};

// Grabs the form twice, with the title blanked and then restored, and keeps the caption rows'
// pixels that differ: the text and its shadow, whatever the frame paints around them. The title is
// the same on return.
CaptionInk captionInk(SkinForm& form) {
    const QString title = form.windowTitle();
    form.setWindowTitle(QString());
    const QImage blank = form.grab().toImage().convertToFormat(QImage::Format_RGB32);
    form.setWindowTitle(title);
    const QImage titled = form.grab().toImage().convertToFormat(QImage::Format_RGB32);
    CaptionInk ink;
    // Only the caption band's rows, so nothing drawn in the client area counts.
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
    // The counts take exact colours only; anti-aliased edge pixels are blends and fall in none of
    // them, hence thresholds of 20 and 10 rather than totals.
    EXPECT_GT(active.count(white), 20);
    EXPECT_EQ(active.count(darkBlue), 0);
    EXPECT_GT(active.count(black), 10);
    // Left-aligned: the text starts where its band starts.
    EXPECT_GE(active.left, f.form.captionTextRect().left());
    // Three pixels of slack for where the first glyph's ink starts after the band's left edge.
    EXPECT_LE(active.left, f.form.captionTextRect().left() + 3);

    // Activating a second window takes activation from the form; the wait covers the window
    // system's handover.
    QWidget other;
    other.resize(200, 100);
    other.show();
    ASSERT_TRUE(f.activate(other));
    ASSERT_TRUE(waitFor([&] { return !f.form.isActiveWindow(); }));
    const CaptionInk inactive = captionInk(f.form);
    EXPECT_GT(inactive.count(darkBlue), 20);
    EXPECT_EQ(inactive.count(white), 0);
    EXPECT_GT(inactive.count(black), 10);
}

// At the minimum size the caption band is at its narrowest, so the long title must be cut.
TEST(SkinFormCaption, LongTitleIsCutWithDotsBeforeTheButtons) {
    ShownForm f;
    ASSERT_TRUE(f.exposed);
    // The minimum size is 277 x 55, the smallest the skin allows.
    f.form.resize(f.form.minimumSize());
    f.form.setWindowTitle(QStringLiteral("Vantrel 1.2 - a title far too long for the smallest window"));
    const QString shown = f.form.captionText();
    EXPECT_TRUE(shown.endsWith("...")) << shown.toStdString();
    // The part kept before the dots is a prefix of the full title.
    EXPECT_TRUE(f.form.windowTitle().startsWith(shown.chopped(3)));
    const CaptionInk ink = captionInk(f.form);
    const QRect band = f.form.captionTextRect();
    // The shadow is drawn shifted by its offset, so the ink may reach that far past the band's
    // right edge.
    EXPECT_LE(ink.right, band.right() + f.form.skin().captionShadowOffset.x());
    // The band ends left of the roll-up button, so the cut title never runs under the buttons.
    EXPECT_LT(band.right(), f.part("rollUpButton")->geometry().left());
}

// Checks elideCaption directly against widths derived from the same font metrics, without a
// window.
TEST(SkinFormCaption, ElideKeepsTheLongestPrefixThatFitsWithThreeDots) {
    SkinForm form;
    // The caption font of a default form, the one its title is measured and drawn with.
    const QFontMetrics metrics(form.captionFont());
    const QString title = QStringLiteral("Vantrel 1.2");
    const int full = metrics.horizontalAdvance(title);
    const int dots = metrics.horizontalAdvance("...");
    enum class Cut { Whole, Shortened, Nothing };
    // The width is the room in pixels: at exactly the full width the title stays whole, one pixel
    // less shortens it, room for just the dots keeps an empty prefix and "...", and less than the
    // dots leaves an empty string.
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
        const QString result = SkinForm::elideCaption(c.text, metrics, c.width);
        switch (c.cut) {
        case Cut::Whole:
            EXPECT_EQ(result, c.text);
            break;
        case Cut::Nothing:
            EXPECT_EQ(result, QString());
            break;
        case Cut::Shortened: {
            ASSERT_TRUE(result.endsWith("...")) << result.toStdString();
            // The text kept before the three dots.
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

// The skin's minimum 277 x 55 clamps any smaller resize.
TEST(SkinFormSize, NoSmallerThanTheSkinAllows) {
    ShownForm f;
    ASSERT_TRUE(f.exposed);
    EXPECT_EQ(f.form.minimumSize(), QSize(277, 55));
    f.form.resize(100, 10);
    EXPECT_EQ(f.form.size(), QSize(277, 55));
    // A larger own minimum counts, and the caption band still rolls up to 55.
    f.form.resize(600, 400);
    // The form's own minimum counts when it is larger than the skin's.
    f.form.setMinWidth(400);
    f.form.setMinHeight(300);
    EXPECT_EQ(f.form.minimumSize(), QSize(400, 300));
    // Rolling up ignores the own minimum height of 300: the height drops to the caption's 55 and
    // the width stays 600.
    f.form.rollUp();
    EXPECT_EQ(f.form.size(), QSize(600, 55));
    f.form.unroll();
    // Unrolling brings back the height from before the roll-up.
    EXPECT_EQ(f.form.size(), QSize(600, 400));
}

// Checks resizedGeometry directly: dragged edges move by the delta and the opposite edges stay
// put.
TEST(SkinFormSize, ResizedGeometryKeepsTheOppositeEdgesAndTheMinimum) {
    const QRect start(100, 100, 400, 300);
    const QSize minimum(277, 55);
    // A delta along an edge not dragged is ignored, as the 9 in "right grows" shows. For "left
    // stops at minimum" the left edge would reach 400 and leave 100 pixels, so it stops at 500 -
    // 277 = 223 with the right edge kept at 500; "top stops at minimum" likewise stops at 400 - 55
    // = 345.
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
        EXPECT_EQ(SkinForm::resizedGeometry(start, c.edges, c.delta, minimum), c.expected);
    }
}

// --- Moving ---------------------------------------------------------------------------------------

TEST(SkinFormMove, DraggingTheCaptionMovesTheWindow) {
    // Each case builds a window, sets the magnetic option and drags its caption so its top left
    // would land on target, then checks where it lands and that its size is unchanged.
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
        // How far the top left must move from where it is to the target in the area; the pointer
        // moves the same amount.
        const QPoint delta = f.area().topLeft() + c.target - f.form.pos();
        QTest::mousePress(f.window(), Qt::LeftButton, {}, grip);
        QTest::mouseMove(f.window(), grip + delta);
        // The window has moved with the pointer, so the release point in window coordinates is the
        // grip again.
        QTest::mouseRelease(f.window(), Qt::LeftButton, {}, grip);
        waitFor([&] { return f.form.pos() == f.area().topLeft() + c.expected; });
        EXPECT_EQ(f.form.pos(), f.area().topLeft() + c.expected);
        EXPECT_EQ(f.form.size(), f.normal.size());
    }
}

// Checks snapToArea directly with a 5-pixel distance in a 1280 x 1024 area.
TEST(SkinFormMove, SnapToAreaTable) {
    const QRect area(0, 0, 1280, 1024);
    // An edge within 5 pixels of the area's edge, inside or outside, moves onto it: -4 and 5 go to
    // 0, while 6 stays. At the right and bottom, 983 + 300 = 1283 is 3 past 1280, so x becomes
    // 980, and 822 + 200 = 1022 is 2 short of 1024, so y becomes 824.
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
        EXPECT_EQ(SkinForm::snapToArea(c.geometry, area, 5), c.expected);
    }
}

// --- The skin and what it leaves alone ------------------------------------------------------------

TEST(SkinDescriptionParse, BuiltInSkinLoadsAndBrokenOnesSayWhy) {
    // The built-in skin must load; its error text explains a failure.
    QString error;
    const SkinDescription skin = SkinForm::builtInSkin(&error);
    ASSERT_TRUE(skin.loaded) << error.toStdString();
    EXPECT_EQ(skin.clientInsets, QMargins(4, 55, 4, 4));
    EXPECT_EQ(skin.minimumSize, QSize(277, 55));

    // The built-in skin's text, edited in one place per case to make each broken version.
    QFile file(":/skin/skin.ini");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray good = file.readAll();
    // from is a piece of the good text and to what replaces it, an empty to removing it; error is
    // the start the parse message must have, "[Section] Key: reason", or just "line" for the
    // bad-line case.
    struct Case {
        const char* name;
        QByteArray from, to;
        const char* error;
    } cases[] = {
        {"missing picture", "Mask=mask.png", "Mask=none.png", "[Frame] Mask: cannot read picture none.png"},
        {"missing key", "Margins=24,55,24,4", "", "[Frame] Margins: missing"},
        {"too few numbers", "Client=4,55,4,4", "Client=4,55,4", "[Frame] Client: expected 4 numbers"},
        {"not a number", "Size=21,21", "Size=21,x", "[Buttons] Size: expected 2 numbers"},
        {"colour out of range", "Inactive=0,64,128", "Inactive=0,64,300",
         "[Caption] Inactive: colour parts go from 0 to 255"},
        {"margins too large", "Margins=24,55,24,4", "Margins=24,70,24,4",
         "[Frame] Margins: larger than the pictures"},
        {"unknown glyph list", "RollDown,", "", "[Buttons] Glyphs: RollDown missing"},
        {"bad button place", "Close=Right,10,17", "Close=Top,10,17",
         "[Buttons] Close: expected Left or Right, offset, top"},
        {"bad line", "[Caption]", "[Caption]\nnonsense", "line"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray text = good;
        // The piece must occur in the good text, or the case would test nothing;
        // QByteArray::replace changes every occurrence of it.
        ASSERT_TRUE(text.contains(c.from));
        text.replace(c.from, c.to);
        QString why;
        // Pictures are resolved under the :/skin resource folder, so a renamed Mask picture cannot
        // be read.
        EXPECT_FALSE(SkinDescription::parse(text, ":/skin", &why).has_value());
        EXPECT_TRUE(why.startsWith(QString::fromLatin1(c.error))) << why.toStdString();
    }
}

// Widgets in the client area and a message box parented to the form keep the application's style,
// fonts and palette, and the box keeps its normal frame and no mask.
TEST(SkinFormClient, ControlsAndMessageBoxesKeepTheirOwnLook) {
    ShownForm f;
    ASSERT_TRUE(f.exposed);
    EXPECT_EQ(f.form.clientArea()->geometry(), QRect(QPoint(4, 55), kClient));
    // Parented to the client area, so the form deletes them with itself.
    auto* edit = new QLineEdit(QStringLiteral("Type Keywords Here"), f.form.clientArea());
    auto* button = new QPushButton(QStringLiteral("Search Break Video"), f.form.clientArea());
    QMessageBox box(QMessageBox::Information, QStringLiteral("Vantrel 1.2"), QStringLiteral("Done"),
                    QMessageBox::Ok, &f.form);
    for (QWidget* w : std::initializer_list<QWidget*>{edit, button, &box}) {
        SCOPED_TRACE(w->metaObject()->className());
        EXPECT_EQ(w->style(), QApplication::style());
        // QApplication::font(w) is the font for the widget's class, so class-specific fonts are
        // compared too.
        EXPECT_EQ(w->font(), QApplication::font(w));
        EXPECT_EQ(w->palette(), QApplication::palette(w));
        EXPECT_TRUE(w->styleSheet().isEmpty());
    }
    EXPECT_FALSE(box.windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(box.mask().isEmpty());
}

// --- A demo window for a screenshot (not a test) ---------------------------------------------------

// The main window's layout, with plain stand-ins for the browser and the logo.
void fillDemoClient(QWidget* client) {
    client->setAutoFillBackground(true);
    QPalette white = client->palette();
    white.setColor(QPalette::Window, Qt::white);
    client->setPalette(white);
    QFont small = client->font();
    small.setPixelSize(10);
    client->setFont(small);

    auto* top = new QFrame(client);
    top->setGeometry(0, 0, 826, 161);
    top->setFrameStyle(QFrame::Panel | QFrame::Raised);
    top->setAutoFillBackground(true);
    // The panel gets the application's palette back, so it shows the usual window colour and not
    // the client's white.
    top->setPalette(QApplication::palette());

    // A painted 300 x 150 gradient with text, the size of the image slot it fills.
    QPixmap logo(300, 150);
    {
        QPainter p(&logo);
        QLinearGradient g(0, 0, 0, 150);
        g.setColorAt(0, QColor(250, 180, 60));
        g.setColorAt(1, QColor(210, 90, 20));
        p.fillRect(logo.rect(), g);
        p.setPen(Qt::white);
        p.setFont(QFont("Arial", 40, QFont::Bold));
        p.drawText(logo.rect().adjusted(0, 0, 0, -30), Qt::AlignCenter, "Vantrel");
        p.setFont(QFont("Arial", 11));
        p.drawText(logo.rect().adjusted(0, 70, 0, 0), Qt::AlignCenter, "drop a video link here");
    }
    auto* dropPanel = new QWidget(top);
    // The panel at (7, 7) and the image at (4, 0) inside it put the logo's top left at (11, 7) in
    // the top panel.
    dropPanel->setGeometry(7, 7, 308, 153);
    auto* image = new QLabel(dropPanel);
    image->setGeometry(4, 0, 300, 150);
    image->setPixmap(logo);

    auto* edit = new QLineEdit(QStringLiteral("Type Keywords Here"), top);
    edit->setGeometry(315, 47, 225, 21);
    auto* search = new QPushButton(QStringLiteral("Search Break Video"), top);
    search->setGeometry(549, 41, 141, 31);
    auto* steps = new QLabel(top);
    steps->setGeometry(319, 78, 473, 65);
    steps->setWordWrap(true);
    steps->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // MS Sans Serif's 10 pixels are narrower than the stand-in's.
    QFont stepsFont = small;
    stepsFont.setPixelSize(9);
    steps->setFont(stepsFont);
    steps->setText(QStringLiteral("Step1: Type keywords above and click \"Search Break Video\" button.\n\n"
                                  "Step2: Drag Break link to the left image.(For example:"
                                  "www.break.com/index/cats-on-a-treadmill.html)\n\n"
                                  "Step3: Enjoy your Break.com video downloading."));

    auto* browser = new QLabel(QStringLiteral("(the embedded browser)"), client);
    browser->setGeometry(0, 161, 826, 431);
    browser->setAlignment(Qt::AlignCenter);
}

// Returns the process's exit code: 2 when a window is not exposed or active in time, 1 when the
// picture cannot be saved, 0 on success.
int saveScreenshot(const QString& path) {
    // A plain desktop behind the window shows its outline.
    QWidget desktop(nullptr, Qt::FramelessWindowHint);
    QPalette grey = desktop.palette();
    grey.setColor(QPalette::Window, QColor(96, 112, 128));
    desktop.setPalette(grey);
    desktop.setAutoFillBackground(true);
    desktop.setGeometry(QGuiApplication::primaryScreen()->geometry());
    desktop.show();
    // The grey desktop must be up before the form so it is behind the form.
    if (!QTest::qWaitForWindowExposed(&desktop, kWaitMs))
        return 2;

    SkinForm form;
    form.setWindowTitle(QStringLiteral("Vantrel 1.2"));
    form.setClientSize(kClient);
    fillDemoClient(form.clientArea());
    form.move(40, 40);
    form.show();
    form.activateWindow();
    if (!QTest::qWaitForWindowExposed(&form, kWaitMs) || !QTest::qWaitForWindowActive(&form, kWaitMs))
        return 2;
    // Gives the frame time to paint before the screen is read.
    QTest::qWait(300);
    // 20 pixels of desktop around the window, so its cut-away corners show against the grey.
    const QRect shot = form.geometry().adjusted(-20, -20, 20, 20);
    // Window 0 is the whole screen, so the picture holds what the screen shows in that rectangle,
    // desktop included.
    const QPixmap pixels = form.screen()->grabWindow(0, shot.x(), shot.y(), shot.width(), shot.height());
    return pixels.save(path) ? 0 : 1;
}

} // namespace
} // namespace vantrel

// InitGoogleTest runs first and removes the flags it recognises from argv, so QApplication gets
// only the rest.
int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    // --screenshot=PATH saves a picture of a demo window instead of running the tests.
    for (const QString& arg : QCoreApplication::arguments()) {
        if (arg.startsWith(QLatin1String("--screenshot=")))
            return vantrel::saveScreenshot(arg.mid(int(sizeof("--screenshot=")) - 1));
    }
    return RUN_ALL_TESTS();
}
