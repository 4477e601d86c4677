/*
 * Tests the boxes Dialogs creates: their buttons, default and Escape buttons, title, modality,
 * wrapping and place on the screen, their transient-for tie to an owner, and that a question
 * cannot be dismissed without an answer. Press opens a box without blocking and sends it a key, so
 * each test drives the event loop through waits. The owner and question tests read window
 * properties through X11Display and so need an X server.
 */
#include "app/Dialogs.h"

#include "desktop/ApplicationInfo.h"
#include "support/EventLoopWait.h"
#include "support/X11Display.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QWidget>
#include <QWindow>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace vantrel {
namespace {

using test::WaitUntil;
using test::X11Display;

// Shows the box without blocking, presses the key on it and says which button that chose.
QAbstractButton* Press(QMessageBox& box, int key) {
    // open() returns at once, unlike exec(), so the test can go on to send the key.
    box.open();
    // A box that never shows gives null, which fails the caller's comparison instead of hanging.
    if (!WaitUntil([&] { return box.isVisible(); }, 5000))
        return nullptr;
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    // Delivered to the box itself at once, not through the focus widget.
    QCoreApplication::sendEvent(&box, &press);
    // Not asserted: if the box stays up, clickedButton still tells what the key chose, null for
    // nothing.
    WaitUntil([&] { return !box.isVisible(); }, 5000);
    return box.clickedButton();
}

TEST(DialogsTest, ThePlainDialogHasOnlyAnOkButtonThatEnterAndEscapeTrigger) {
    // A fresh box for each key: Return, the keypad's Enter and Escape must all choose OK.
    for (const int key : {int(Qt::Key_Return), int(Qt::Key_Enter), int(Qt::Key_Escape)}) {
        SCOPED_TRACE(key);
        auto box = Dialogs::createMessageBox(QStringLiteral("Please Drag URL correctly"));
        EXPECT_EQ(box->icon(), QMessageBox::NoIcon);
        EXPECT_EQ(box->windowTitle(), ApplicationInfo::title());
        // The literal pins the title, so a change to ApplicationInfo::title() shows here as well.
        EXPECT_EQ(box->windowTitle(), "Vantrel 1.2");
        EXPECT_EQ(box->text(), "Please Drag URL correctly");
        EXPECT_EQ(box->windowModality(), Qt::ApplicationModal);
        EXPECT_EQ(box->parentWidget(), nullptr);
        ASSERT_EQ(box->buttons().size(), 1);
        QAbstractButton* ok = box->buttons().front();
        EXPECT_EQ(ok->text(), "OK");
        EXPECT_EQ(box->defaultButton(), ok);
        EXPECT_EQ(box->escapeButton(), ok);
        EXPECT_EQ(Press(*box, key), ok);
    }
}

// A failure's reason is offered on demand: the text and the OK button are the box's as without it, and Qt's
// details button shows the reason.
TEST(DialogsTest, ThePlainDialogOffersTheReasonAsItsDetails) {
    const QString text = QStringLiteral("Download error, please check your internet connection and retry");
    const QString reason = QStringLiteral("Page fetch of http://127.0.0.1:9/ failed: Could not connect");
    struct Case {
        const char* name;
        QString details;
        int buttons; // OK, and the details button when there is a reason
    } cases[] = {{"with a reason", reason, 2}, {"without", QString(), 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto box = Dialogs::createMessageBox(text, nullptr, c.details);
        EXPECT_EQ(box->text(), text);
        EXPECT_EQ(box->detailedText(), c.details);
        EXPECT_EQ(box->buttons().size(), c.buttons);
        // Looked up by role: with the details button present, the first button need not be OK.
        QAbstractButton* ok = box->button(QMessageBox::Ok);
        ASSERT_NE(ok, nullptr);
        EXPECT_EQ(box->defaultButton(), ok);
        EXPECT_EQ(box->escapeButton(), ok);
        EXPECT_EQ(Press(*box, Qt::Key_Return), ok);
    }
}

TEST(DialogsTest, ThePlainDialogWrapsLongTextAndSitsInTheMiddleOfTheScreen) {
    // Twenty copies make one long paragraph.
    auto box = Dialogs::createMessageBox(QString(QStringLiteral("Download error, please check your internet "
                                                                "connection and retry. "))
                                             .repeated(20));
    box->open();
    ASSERT_TRUE(WaitUntil([&] { return box->isVisible(); }, 5000));
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // qt_msgbox_label is the object name Qt gives the message box's text label.
    const auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    ASSERT_NE(label, nullptr);
    EXPECT_TRUE(label->wordWrap());
    EXPECT_LE(box->width(), screen.width());
    // Without a window manager Qt places the box for a frame it guesses (10 by 40 pixels) that never comes.
    const QPoint offCentre = box->frameGeometry().center() - screen.center();
    // The allowance is the guessed frame's 10 and 40 plus 2 pixels on each axis.
    EXPECT_LE(std::abs(offCentre.x()), 12) << offCentre.x();
    EXPECT_LE(std::abs(offCentre.y()), 42) << offCentre.y();
    // done(0) hides the box with no answer before it is destroyed.
    box->done(0);
}

TEST(DialogsTest, TheQuestionHasYesAndNoWithYesTheDefault) {
    auto box = Dialogs::createQuestionBox(QStringLiteral("Open it?"), QStringLiteral("Congratulation"));
    EXPECT_EQ(box->icon(), QMessageBox::NoIcon);
    EXPECT_EQ(box->windowTitle(), "Congratulation");
    EXPECT_EQ(box->standardButtons(), QMessageBox::Yes | QMessageBox::No);
    EXPECT_EQ(box->defaultButton(), box->button(QMessageBox::Yes));
    EXPECT_EQ(box->windowModality(), Qt::ApplicationModal);
    EXPECT_EQ(box->parentWidget(), nullptr);
    EXPECT_EQ(Press(*box, Qt::Key_Return), box->button(QMessageBox::Yes));
}

TEST(DialogsTest, BoxesGivenAnOwnerAreTransientForItsWindowAndStillParentless) {
    QWidget owner;
    owner.setWindowTitle(QStringLiteral("owner"));
    owner.setGeometry(0, 0, 300, 200);
    owner.show();
    // The owner must be shown and exposed so that it has a native window the boxes can be
    // transient for.
    ASSERT_TRUE(WaitUntil([&] { return owner.windowHandle() && owner.windowHandle()->isExposed(); }, 5000));
    X11Display display;
    // The properties are read from an X server; without one the test stops here.
    ASSERT_TRUE(display.connected());
    struct Case {
        const char* name;
        std::unique_ptr<QMessageBox> box;
    };
    Case cases[] = {
        {"the plain dialog", Dialogs::createMessageBox(QStringLiteral("Please Drag URL correctly"), &owner)},
        {"the question",
         Dialogs::createQuestionBox(QStringLiteral("Open it?"), QStringLiteral("Congratulation"), &owner)},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The owner becomes only a transient parent, never a Qt parent, so the box's lifetime
        // stays with its unique_ptr.
        EXPECT_EQ(c.box->parentWidget(), nullptr);
        c.box->open();
        ASSERT_TRUE(
            WaitUntil([&] { return c.box->windowHandle() && c.box->windowHandle()->isExposed(); }, 5000));
        EXPECT_EQ(c.box->windowHandle()->transientParent(), owner.windowHandle());
        // The same tie at the X level: WM_TRANSIENT_FOR holds exactly one window id, the owner's.
        const std::vector<std::uint32_t> transientFor =
            display.valuesProperty(static_cast<std::uint32_t>(c.box->winId()), "WM_TRANSIENT_FOR");
        ASSERT_EQ(transientFor.size(), 1u);
        EXPECT_EQ(transientFor[0], static_cast<std::uint32_t>(owner.winId()));
        // Centred on the screen, not over the owner in its corner (the frame guessed as above).
        const QPoint offCentre =
            c.box->frameGeometry().center() - QGuiApplication::primaryScreen()->availableGeometry().center();
        EXPECT_LE(std::abs(offCentre.x()), 12) << offCentre.x();
        EXPECT_LE(std::abs(offCentre.y()), 42) << offCentre.y();
        c.box->done(0);
    }
}

// Whether the window manager may offer to close the window, from its Motif hints (flags, functions, ...).
bool WindowManagerMayClose(const std::vector<std::uint32_t>& hints) {
    constexpr std::uint32_t kFunctionsGiven = 1u << 0;
    constexpr std::uint32_t kAllBut = 1u << 0; // MWM_FUNC_ALL: every function but the ones listed
    constexpr std::uint32_t kClose = 1u << 5;
    // The hints are flags, then functions. Fewer than two values, or no functions flag, leave the
    // choice to the window manager, counted as may close.
    if (hints.size() < 2 || !(hints[0] & kFunctionsGiven))
        return true;
    const bool listed = hints[1] & kClose;
    // For example, functions 0 lists nothing, so no close; 1 is all but none, so close; 33 is all
    // but close (32), so no close.
    return (hints[1] & kAllBut) ? !listed : listed;
}

TEST(DialogsTest, TheQuestionEndsOnlyWithAnAnswer) {
    auto box = Dialogs::createQuestionBox(QStringLiteral("Open it?"), QStringLiteral("Congratulation"));
    box->open();
    ASSERT_TRUE(WaitUntil([&] { return box->windowHandle() && box->windowHandle()->isExposed(); }, 5000));
    X11Display display;
    ASSERT_TRUE(display.connected());
    // X window ids are 32-bit, as the property readers take them.
    const auto window = static_cast<std::uint32_t>(box->winId());

    EXPECT_FALSE(box->windowFlags().testFlag(Qt::WindowCloseButtonHint));
    EXPECT_FALSE(WindowManagerMayClose(display.valuesProperty(window, "_MOTIF_WM_HINTS")))
        << "the window manager is told there is no close";
    EXPECT_EQ(display.textProperty(window, "_NET_WM_NAME").value_or("<none>"), "Congratulation");

    struct Attempt {
        const char* name;
        std::function<void()> act;
    };
    const Attempt attempts[] = {
        {"Esc", [&] { QTest::keyClick(box->windowHandle(), Qt::Key_Escape); }},
        {"the window manager's close", [&] { EXPECT_TRUE(display.sendDeleteWindow(window)); }},
        {"a close from the program", [&] { EXPECT_FALSE(box->close()); }},
    };
    for (const Attempt& attempt : attempts) {
        SCOPED_TRACE(attempt.name);
        attempt.act();
        // A condition that is never true just runs the event loop for 200 ms, giving any close
        // time to land.
        WaitUntil([] { return false; }, 200);
        EXPECT_TRUE(box->isVisible()) << "the box is still up";
        EXPECT_EQ(box->clickedButton(), nullptr) << "and has no answer";
    }

    // Only an answer ends it: clicking No closes the box with that answer.
    QTest::mouseClick(box->button(QMessageBox::No), Qt::LeftButton);
    ASSERT_TRUE(WaitUntil([&] { return !box->isVisible(); }, 5000));
    EXPECT_EQ(box->clickedButton(), box->button(QMessageBox::No));
    // The result is the clicked standard button's value.
    EXPECT_EQ(box->result(), QMessageBox::No);
}

} // namespace
} // namespace vantrel
