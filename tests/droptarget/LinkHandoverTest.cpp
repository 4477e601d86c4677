/*
 * Tests the handover that feeds text to a drop target as if it had been dropped there.
 * ScriptedDropTarget checks the DragEnter, DragOver, Drop or DragLeave sequence that handOver
 * plays, and that only a copy effect leads to a drop. The fixture wires the real TDragAndDropOLE
 * to pnl3 and records each message the channel delivers, together with the DroppedUrl it saw.
 * Later tests reach the paste through the clipboard, Ctrl+V and Shift+Insert, a middle click on
 * the primary selection, the panel's context menu and its accessible actions. Each checks that a
 * busy job or blank text sends nothing.
 */
#include "droptarget/LinkHandover.h"

#include "base/MessageChannel.h"
#include "base/SharedState.h"
#include "base/WindowMessages.h"
#include "droptarget/IDropTarget.h"
#include "droptarget/TDragAndDropOLE.h"
#include "support/EventLoopWait.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QUrl>
#include <QWidget>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace vantrel {
namespace {

using test::WaitUntil;

// A drop target that records the calls of the sequence and answers them from a script.
class ScriptedDropTarget : public IDropTarget {
public:
    // The target lives on the stack for one case, so AddRef and Release return 1 and free nothing.
    HResult QueryInterface(const InterfaceId&, void**) override { return E_NOINTERFACE; }
    std::int32_t AddRef() override { return 1; }
    std::int32_t Release() override { return 1; }
    // Records the effect offered, then answers with the scripted effect and result; the expected
    // calls show the offered effect as 1.
    HResult DragEnter(IDataObject*, std::uint32_t, PointL, DropEffect* effect) override {
        calls.push_back("DragEnter " + std::to_string(*effect));
        *effect = enterEffect;
        return enterResult;
    }
    HResult DragOver(std::uint32_t, PointL, DropEffect* effect) override {
        calls.push_back("DragOver " + std::to_string(*effect));
        *effect = overEffect;
        return S_OK;
    }
    HResult DragLeave() override {
        calls.push_back("DragLeave");
        return S_OK;
    }
    // Drop answers S_OK and leaves the effect unchanged.
    HResult Drop(IDataObject*, std::uint32_t, PointL, DropEffect* effect) override {
        calls.push_back("Drop " + std::to_string(*effect));
        return S_OK;
    }

    // The defaults script a drop that is taken.
    HResult enterResult = S_OK;
    DropEffect enterEffect = DROPEFFECT_COPY;
    DropEffect overEffect = DROPEFFECT_COPY;
    std::vector<std::string> calls;
};

TEST(LinkHandoverSequence, PlaysTheDragSequenceAndDropsOnlyAfterACopyEffect) {
    struct Case {
        const char* name;
        HResult enterResult;
        DropEffect enterEffect;
        DropEffect overEffect;
        bool dropped;
        std::vector<std::string> calls;
    };
    // A failing result at the enter ends the sequence with no DragLeave, while a refused effect at
    // the enter or the move is followed by DragLeave. A move effect counts as a refusal because
    // only a copy drops.
    const Case cases[] = {
        {"taken", S_OK, DROPEFFECT_COPY, DROPEFFECT_COPY, true, {"DragEnter 1", "DragOver 1", "Drop 1"}},
        {"refused at the enter", DV_E_FORMATETC, DROPEFFECT_NONE, DROPEFFECT_COPY, false, {"DragEnter 1"}},
        {"no copy at the enter", S_OK, DROPEFFECT_NONE, DROPEFFECT_COPY, false, {"DragEnter 1", "DragLeave"}},
        {"no effect at the move (busy)",
         S_OK,
         DROPEFFECT_COPY,
         DROPEFFECT_NONE,
         false,
         {"DragEnter 1", "DragOver 1", "DragLeave"}},
        {"a move only is not a copy",
         S_OK,
         DROPEFFECT_COPY,
         DROPEFFECT_MOVE,
         false,
         {"DragEnter 1", "DragOver 1", "DragLeave"}},
    };
    // One panel serves every case; each case builds a new target and handover.
    QWidget panel;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedDropTarget target;
        target.enterResult = c.enterResult;
        target.enterEffect = c.enterEffect;
        target.overEffect = c.overEffect;
        LinkHandover handover(&panel, &target);
        // handOver answers whether the drop happened.
        EXPECT_EQ(handover.handOver(QStringLiteral("http://a/b.html")), c.dropped);
        EXPECT_EQ(target.calls, c.calls);
    }
}

// The logo panel with its picture, its real drop target and the handover; the window's messages are
// recorded with the DroppedUrl they saw.
class LinkHandoverTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetSharedState();
        DroppedUrl = "untouched";
        pnl3.resize(308, 153);
        img1 = new QLabel(&pnl3);
        img1->setGeometry(4, 0, 300, 150);
        // Each delivered message is stored with DroppedUrl as it is at delivery, so a test sees
        // the text the target set before it posted.
        channel = MessageChannel::create(
            [this](unsigned message, std::uint64_t) {
                received.push_back({message, DroppedUrl});
            },
            [](int) {});
        dropTarget = std::make_unique<TDragAndDropOLE>(&pnl3, channel);
        // The handover talks to the same target that a real drag would reach.
        handover = std::make_unique<LinkHandover>(&pnl3, dropTarget.get());
        // The clipboard and, where supported, the primary selection start empty, so no text
        // carries over between tests.
        QGuiApplication::clipboard()->clear(QClipboard::Clipboard);
        if (QGuiApplication::clipboard()->supportsSelection())
            QGuiApplication::clipboard()->clear(QClipboard::Selection);
    }
    // The handover goes before the target it points to, and the channel is closed before the
    // received vector its handler writes to is destroyed.
    void TearDown() override {
        handover.reset();
        dropTarget.reset();
        channel->close();
        ResetSharedState();
    }

    static void SetClipboard(const std::string& text, QClipboard::Mode mode = QClipboard::Clipboard) {
        QGuiApplication::clipboard()->setText(QString::fromStdString(text), mode);
    }

    // The panel's menu, as the window holds it: the child named "linkMenu", once a right click made it.
    QMenu* LinkMenu() const { return pnl3.findChild<QMenu*>(QStringLiteral("linkMenu")); }

    // Checks that every message was WM_LINK_DROPPED and lists the texts in the order they arrived.
    std::vector<std::string> DroppedTexts() const {
        std::vector<std::string> texts;
        for (const Received& r : received) {
            EXPECT_EQ(r.message, WM_LINK_DROPPED);
            texts.push_back(r.droppedUrl);
        }
        return texts;
    }

    struct Received {
        unsigned message;
        std::string droppedUrl;
    };

    QWidget pnl3;
    QLabel* img1 = nullptr;
    std::shared_ptr<MessageChannel> channel;
    std::unique_ptr<TDragAndDropOLE> dropTarget;
    std::unique_ptr<LinkHandover> handover;
    std::vector<Received> received;
};

TEST_F(LinkHandoverTest, APasteIsTrimmedAndThenTakenAsADropWouldTakeIt) {
    struct Case {
        const char* name;
        std::string clipboard;
        bool busy;
        std::vector<std::string> dropped;
    };
    // Trimming strips white space at both ends only, and a NUL cuts the text off: the explicit
    // length 15 keeps the NUL and four bytes after it (10 + 1 + 4). Blank, empty and busy cases
    // send nothing and leave DroppedUrl untouched.
    const Case cases[] = {
        {"a link", "http://www.break.com/index/a.html", false, {"http://www.break.com/index/a.html"}},
        {"a copied link ending in a line break", "http://a/b.html\r\n", false, {"http://a/b.html"}},
        {"blanks and tabs round it, inner blanks kept",
         " \t http://a/b c.html \t",
         false,
         {"http://a/b c.html"}},
        {"text without a link, as a drop hands it on",
         "  cats on a treadmill\n",
         false,
         {"cats on a treadmill"}},
        {"cut at a NUL as a drop is", std::string("http://a/b\0junk", 15), false, {"http://a/b"}},
        {"UTF-8", "caf\xc3\xa9", false, {"caf\xc3\xa9"}},
        {"only white space: nothing to hand over", " \r\n\t", false, {}},
        {"nothing on the clipboard", "", false, {}},
        {"while a job runs", "http://a/b.html", true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        received.clear();
        DroppedUrl = "untouched";
        Busy = c.busy;
        // An empty case clears the clipboard instead of setting an empty text.
        if (c.clipboard.empty())
            QGuiApplication::clipboard()->clear();
        else
            SetClipboard(c.clipboard);

        // paste answers true exactly when a text was handed over.
        EXPECT_EQ(handover->paste(), !c.dropped.empty());

        EXPECT_EQ(DroppedTexts(), c.dropped) << "sent before the paste returned";
        EXPECT_EQ(DroppedUrl, c.dropped.empty() ? "untouched" : c.dropped.front());
    }
}

TEST_F(LinkHandoverTest, TheClipboardIsReadInTheFormsOfADrop) {
    struct Case {
        const char* name;
        std::vector<std::pair<QString, QByteArray>> formats;
        std::vector<std::string> dropped;
    };
    // For a web link, text/uri-list wins over text/plain. A file URL yields no text even with a
    // plain-text path beside it, and a clipboard holding only an image gives nothing.
    const Case cases[] = {
        {"a copied link address: its URL before its caption",
         {{"text/plain", "Cats on a treadmill"}, {"text/uri-list", "http://a/index/cats.html\r\n"}},
         {"http://a/index/cats.html"}},
        {"copied files give no text",
         {{"text/uri-list", "file:///tmp/a.flv\r\n"}, {"text/plain", "/tmp/a.flv"}},
         {}},
        {"a picture only", {{"image/png", "\x89PNG"}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        received.clear();
        // The clipboard takes ownership of mime through setMimeData, so it is not deleted here.
        auto* mime = new QMimeData;
        for (const auto& [format, data] : c.formats)
            mime->setData(format, data);
        QGuiApplication::clipboard()->setMimeData(mime);

        EXPECT_EQ(handover->paste(), !c.dropped.empty());
        EXPECT_EQ(DroppedTexts(), c.dropped);
    }
}

TEST_F(LinkHandoverTest, TheFocusedPanelTakesCtrlVAndShiftInsert) {
    struct Case {
        const char* name;
        int key;
        Qt::KeyboardModifiers modifiers;
        bool pastes;
    };
    const Case cases[] = {
        {"Ctrl+V", Qt::Key_V, Qt::ControlModifier, true},
        {"Shift+Insert", Qt::Key_Insert, Qt::ShiftModifier, true},
        {"V alone", Qt::Key_V, Qt::NoModifier, false},
        {"Ctrl+C", Qt::Key_C, Qt::ControlModifier, false},
    };
    // The panel takes focus by tab and by click, so the keys below can reach it.
    EXPECT_EQ(pnl3.focusPolicy(), Qt::StrongFocus);
    EXPECT_EQ(img1->focusPolicy(), Qt::NoFocus) << "the picture stays out of the tab chain";
    SetClipboard("http://a/b.html\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        received.clear();
        // The shortcut override comes first, as Qt sends it before a key press; accepting it keeps
        // the window's shortcuts from taking the key.
        QKeyEvent override(QEvent::ShortcutOverride, c.key, c.modifiers);
        QCoreApplication::sendEvent(&pnl3, &override);
        EXPECT_EQ(override.isAccepted(), c.pastes) << "no shortcut of the window takes the paste key";
        QKeyEvent press(QEvent::KeyPress, c.key, c.modifiers);
        QCoreApplication::sendEvent(&pnl3, &press);
        // The trailing newline on the clipboard is trimmed away.
        EXPECT_EQ(DroppedTexts(),
                  c.pastes ? std::vector<std::string>{"http://a/b.html"} : std::vector<std::string>{});
    }
}

TEST_F(LinkHandoverTest, AMiddleClickHandsOverThePrimarySelection) {
    ASSERT_TRUE(QGuiApplication::clipboard()->supportsSelection()) << "X11 has a primary selection";
    // The clipboard and the selection hold different texts, so the expectations show that a middle
    // click reads only the selection, trimmed.
    SetClipboard("http://a/clipboard.html");
    SetClipboard(" http://a/selection.html\n", QClipboard::Selection);
    struct Case {
        const char* name;
        QWidget* widget;
        Qt::MouseButton button;
        std::vector<std::string> dropped;
    };
    const Case cases[] = {
        {"middle click on the picture", img1, Qt::MiddleButton, {"http://a/selection.html"}},
        {"middle click on the panel", &pnl3, Qt::MiddleButton, {"http://a/selection.html"}},
        {"left click", img1, Qt::LeftButton, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        received.clear();
        const QPointF at(10, 10);
        // Both the press and the release are sent; the expectations do not tell which of the two
        // starts the paste.
        QMouseEvent press(QEvent::MouseButtonPress, at, c.widget->mapToGlobal(at), c.button, c.button,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(c.widget, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, at, c.widget->mapToGlobal(at), c.button, Qt::NoButton,
                            Qt::NoModifier);
        QCoreApplication::sendEvent(c.widget, &release);
        EXPECT_EQ(DroppedTexts(), c.dropped);
    }
}

TEST_F(LinkHandoverTest, TheMenusPasteLinkIsOfferedOnlyWhenAPasteCouldBeTaken) {
    struct Case {
        const char* name;
        std::string clipboard;
        bool busy;
        bool enabled;
    };
    const Case cases[] = {
        {"a link on the clipboard", "http://a/b.html", false, true},
        {"text without a link", "cats", false, true},
        {"nothing on the clipboard", "", false, false},
        {"only white space", "\n", false, false},
        {"while a job runs", "http://a/b.html", true, false},
    };
    // Shown so that the context menu can pop up and become visible.
    pnl3.show();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        received.clear();
        Busy = c.busy;
        if (c.clipboard.empty())
            QGuiApplication::clipboard()->clear();
        else
            SetClipboard(c.clipboard);
        // A mouse context request on the picture, at a point in its own coordinates and the same
        // point mapped to global ones.
        QContextMenuEvent request(QContextMenuEvent::Mouse, QPoint(20, 20),
                                  img1->mapToGlobal(QPoint(20, 20)));
        QCoreApplication::sendEvent(img1, &request);

        QMenu* menu = LinkMenu();
        ASSERT_NE(menu, nullptr);
        ASSERT_TRUE(WaitUntil([menu] { return menu->isVisible(); }));
        ASSERT_FALSE(menu->actions().isEmpty());
        QAction* first = menu->actions().front();
        EXPECT_EQ(first->text().toStdString(), "Paste link");
        EXPECT_EQ(first->isEnabled(), c.enabled);
        // Triggered only when enabled; the expected text is the clipboard as set, since none of
        // these cases needs trimming.
        if (c.enabled)
            first->trigger();
        menu->hide();
        // A condition that never holds makes WaitUntil run to its limit, given as 50, so queued
        // messages arrive before the check.
        WaitUntil([] { return false; }, 50);
        EXPECT_EQ(DroppedTexts(),
                  c.enabled ? std::vector<std::string>{c.clipboard} : std::vector<std::string>{});
    }
}

TEST_F(LinkHandoverTest, TheMenuKeysOpenTheMenuOnItsFirstItemAndEscapeGivesTheFocusBack) {
    struct Case {
        const char* name;
        int key;
        Qt::KeyboardModifiers modifiers;
    };
    const Case cases[] = {
        {"Shift+F10", Qt::Key_F10, Qt::ShiftModifier},
        {"the Menu key", Qt::Key_Menu, Qt::NoModifier},
        {"Space, as on a button", Qt::Key_Space, Qt::NoModifier},
        {"Enter, as on a button", Qt::Key_Return, Qt::NoModifier},
    };
    SetClipboard("http://a/b.html");
    pnl3.show();
    // The window must be active and the panel focused before a key can open its menu.
    pnl3.activateWindow();
    pnl3.setFocus();
    ASSERT_TRUE(WaitUntil([this] { return pnl3.hasFocus(); }));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QKeyEvent press(QEvent::KeyPress, c.key, c.modifiers);
        QCoreApplication::sendEvent(&pnl3, &press);
        QMenu* menu = LinkMenu();
        ASSERT_NE(menu, nullptr);
        ASSERT_TRUE(WaitUntil([menu] { return menu->isVisible(); }));
        ASSERT_NE(menu->activeAction(), nullptr) << "an item is selected at once";
        EXPECT_EQ(menu->activeAction()->text().toStdString(), "Paste link");
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        // Escape goes to the menu itself; focus must then return to the panel for the next case.
        QCoreApplication::sendEvent(menu, &escape);
        ASSERT_TRUE(WaitUntil([menu] { return !menu->isVisible(); }));
        EXPECT_TRUE(WaitUntil([this] { return pnl3.hasFocus(); }));
        EXPECT_EQ(DroppedTexts(), std::vector<std::string>{}) << "Escape takes nothing";
    }
}

TEST_F(LinkHandoverTest, ThePanelsAccessibleActionPastesAsCtrlVDoes) {
    struct Case {
        const char* name;
        bool busy;
        std::vector<std::string> dropped;
    };
    const Case cases[] = {
        {"idle", false, {"http://a/b.html"}},
        {"while a job runs", true, {}},
    };
    // The interface belongs to Qt's accessibility layer and is not deleted here.
    QAccessibleInterface* panel = QAccessible::queryAccessibleInterface(&pnl3);
    ASSERT_NE(panel, nullptr);
    // One control, a button with a menu: screen readers announce it with its name and description.
    EXPECT_EQ(panel->role(), QAccessible::ButtonMenu);
    QAccessibleActionInterface* actions = panel->actionInterface();
    ASSERT_NE(actions, nullptr);
    ASSERT_FALSE(actions->actionNames().isEmpty());
    // "Paste link" comes first, its localized name is the same text, and its only key binding is
    // Ctrl+V.
    EXPECT_EQ(actions->actionNames().front().toStdString(), "Paste link");
    EXPECT_EQ(actions->localizedActionName(QStringLiteral("Paste link")).toStdString(), "Paste link");
    EXPECT_EQ(
        actions->keyBindingsForAction(QStringLiteral("Paste link")).join(QLatin1Char(';')).toStdString(),
        "Ctrl+V");
    EXPECT_TRUE(actions->actionNames().contains(QAccessibleActionInterface::showMenuAction()));
    // The standard show-menu action opens the same linkMenu a right click does; it is hidden again
    // before the paste cases.
    actions->doAction(QAccessibleActionInterface::showMenuAction());
    EXPECT_TRUE(WaitUntil([this] { return LinkMenu() && LinkMenu()->isVisible(); }));
    if (QMenu* menu = LinkMenu())
        menu->hide();
    SetClipboard("http://a/b.html\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        received.clear();
        // While busy, the action sends nothing, just as Ctrl+V does.
        Busy = c.busy;
        actions->doAction(QStringLiteral("Paste link"));
        // The wait gives any queued delivery time to arrive before the check.
        WaitUntil([] { return false; }, 50);
        EXPECT_EQ(DroppedTexts(), c.dropped);
    }
}

} // namespace
} // namespace vantrel
