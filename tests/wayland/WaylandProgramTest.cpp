// The whole program as a native Wayland client: the real start-up against a loopback start page, then the
// frame's maximise and roll-up on the program's own window, and the ways in for a link besides a drag. The
// tests run inside the program's event loop. The headless compositor gives them no input seat and no other
// client to paste from: keys and clicks are Qt's events sent in-process, the clipboard is the program's own.
#include "app/Program.h"
#include "app/ScriptedDialogs.h"
#include "app/TForm1.h"
#include "base/SharedState.h"
#include "jobs/JobControl.h"
#include "support/FixtureServer.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWebEngineView>
#include <QWindow>
#include <cstdlib>
#include <gtest/gtest.h>

namespace vantrel {
namespace {

constexpr int kPageTimeoutMs = 60000;
constexpr int kPaintTimeoutMs = 20000;
constexpr int kWaitMs = 10000;
constexpr int kCaptionHeight = 55;
const char* const kTitle = "Vantrel start page";
const QRgb kHeadingColour = qRgb(0xcc, 0, 0);

struct RunningProgram {
    TForm1* form = nullptr;
    test::ScriptedDialogs* dialogs = nullptr;
    test::FixtureServer* server = nullptr;
    std::string site;
    bool loaded = false;
    bool loadedOk = false;
};
RunningProgram Program;

bool waitFor(const std::function<bool()>& done, int timeoutMs = kWaitMs) {
    return QTest::qWaitFor(done, timeoutMs);
}

bool compositorMaximized() {
    return Program.form->windowHandle()->windowStates().testFlag(Qt::WindowMaximized);
}

void click(const char* name) {
    const QWidget* button = Program.form->findChild<QWidget*>(QString::fromLatin1(name));
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(Program.form->windowHandle(), Qt::LeftButton, {},
                      button->mapTo(Program.form, button->rect().center()));
}

// Whether the browser's part of the window shows the start page's heading in its own red: the page has
// been painted, not just a blank view.
bool BrowserShowsTheHeading() {
    auto* wb1 = Program.form->findChild<QWebEngineView*>(QStringLiteral("wb1"));
    const QImage image = Program.form->grab().toImage();
    const QRect area = QRect(wb1->mapTo(Program.form, QPoint(0, 0)), wb1->size()).intersected(image.rect());
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (image.pixel(x, y) == kHeadingColour)
                return true;
    return false;
}

TEST(WaylandProgram, StartsWithTheStartPage) {
    ASSERT_EQ(QGuiApplication::platformName().toStdString(), "wayland");
    ASSERT_TRUE(Program.loaded) << "the browser loaded nothing";
    auto* wb1 = Program.form->findChild<QWebEngineView*>(QStringLiteral("wb1"));
    EXPECT_TRUE(Program.loadedOk) << "the start page did not load";
    EXPECT_EQ(wb1->url().toString().toStdString(), Program.site + "/blankbreak.html");
    EXPECT_EQ(wb1->title().toStdString(), kTitle);
    EXPECT_TRUE(Program.form->isVisible());
    EXPECT_TRUE(waitFor(BrowserShowsTheHeading, kPaintTimeoutMs)) << "the browser did not paint the page";
}

TEST(WaylandProgram, MaximiseToggles) {
    const QSize normal = Program.form->size();
    click("maximizeButton");
    ASSERT_TRUE(waitFor([&] { return compositorMaximized() && Program.form->size() != normal; }));
    EXPECT_TRUE(Program.form->isFrameMaximized());
    click("maximizeButton");
    ASSERT_TRUE(waitFor([&] { return !compositorMaximized() && Program.form->size() == normal; }));
    EXPECT_FALSE(Program.form->isFrameMaximized());
}

TEST(WaylandProgram, RollUpLeavesTheCaptionBand) {
    const QSize normal = Program.form->size();
    click("rollUpButton");
    ASSERT_TRUE(waitFor([&] { return Program.form->size() == QSize(normal.width(), kCaptionHeight); }));
    EXPECT_TRUE(Program.form->isRolledUp());
    EXPECT_FALSE(Program.form->clientArea()->isVisible());
    click("rollUpButton");
    ASSERT_TRUE(waitFor([&] { return Program.form->size() == normal; }));
    EXPECT_TRUE(Program.form->clientArea()->isVisible());
}

// The headless compositor has no seat, so the program's own clipboard keeps no text there: each way in
// finds nothing to hand over. Nothing is fetched and nothing is shown; the menu's item is disabled. (Keys
// are sent to the logo panel only: Qt's Wayland input method fails on a key for a line edit with no seat.)
TEST(WaylandProgram, EveryWayInFindsTheEmptyClipboardAndHandsNothingOver) {
    auto* pnl3 = Program.form->findChild<QWidget*>(QStringLiteral("pnl3"));
    auto* img1 = Program.form->findChild<QWidget*>(QStringLiteral("img1"));
    ASSERT_NE(pnl3, nullptr);
    ASSERT_NE(img1, nullptr);
    const std::string path = "/www.break.com/index/no-video.html";
    Program.server->route(path, test::Response::text("<html>nothing</html>"));
    QGuiApplication::clipboard()->setText(QString::fromStdString(Program.server->url(path)));
    ASSERT_EQ(QGuiApplication::clipboard()->text().toStdString(), "") << "no seat, no clipboard";

    struct Case {
        const char* name;
        std::function<void()> handOver;
    };
    const Case cases[] = {
        {"Ctrl+V", [pnl3] { QTest::keyClick(pnl3, Qt::Key_V, Qt::ControlModifier); }},
        {"Shift+Insert", [pnl3] { QTest::keyClick(pnl3, Qt::Key_Insert, Qt::ShiftModifier); }},
        {"middle click", [img1] { QTest::mouseClick(img1, Qt::MiddleButton); }},
        {"Paste link in the logo's menu",
         [img1] {
             QContextMenuEvent request(QContextMenuEvent::Mouse, QPoint(20, 20),
                                       img1->mapToGlobal(QPoint(20, 20)));
             QCoreApplication::sendEvent(img1, &request);
             auto* menu = img1->parentWidget()->findChild<QMenu*>(QStringLiteral("linkMenu"));
             ASSERT_NE(menu, nullptr);
             ASSERT_TRUE(waitFor([menu] { return menu->isVisible(); }));
             ASSERT_EQ(menu->actions().value(0)->text().toStdString(), "Paste link");
             EXPECT_FALSE(menu->actions().value(0)->isEnabled());
             menu->actions().value(0)->trigger();
             menu->hide();
         }},
        {"the accessible action",
         [pnl3] {
             QAccessibleInterface* panel = QAccessible::queryAccessibleInterface(pnl3);
             ASSERT_NE(panel, nullptr);
             ASSERT_NE(panel->actionInterface(), nullptr);
             ASSERT_EQ(panel->actionInterface()->actionNames().value(0).toStdString(), "Paste link");
             panel->actionInterface()->doAction(QStringLiteral("Paste link"));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DroppedUrl = "untouched";
        Program.dialogs->messages.clear();
        pnl3->setFocus();

        c.handOver();
        waitFor([] { return false; }, 200);

        EXPECT_EQ(DroppedUrl, "untouched");
        EXPECT_TRUE(Program.dialogs->messages.empty());
        for (const auto& request : Program.server->requests())
            EXPECT_NE(request.target, path) << "the link's page was fetched";
    }
}

} // namespace
} // namespace vantrel

// Serves the start page on loopback, then starts the program against it; the tests run once the start page
// has come or failed, and their result is the exit code.
int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    for (const char* name :
         {"http_proxy", "https_proxy", "all_proxy", "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY"})
        ::unsetenv(name);
    QTemporaryDir programFolder;
    if (!programFolder.isValid())
        return 1;
    vantrel::test::FixtureServer site;
    auto page = vantrel::test::Response::text(
        std::string("<html><head><title>") + vantrel::kTitle +
        "</title></head><body style=\"background:#fff\">"
        "<h1 style=\"color:#cc0000;font-size:48px\">Vantrel</h1><p>Start page</p>"
        "</body></html>");
    page.headers = {{"Content-Type", "text/html"}};
    site.route("/blankbreak.html", page);
    std::string address = site.url("/");
    address.pop_back();

    vantrel::test::ScriptedDialogs dialogs;
    vantrel::ProgramSetup setup;
    setup.makerSite = QString::fromStdString(address);
    setup.programFolder = programFolder.path().toStdString() + "/";
    bool ran = false;
    int result = 1;
    setup.shown = [&](vantrel::TForm1& form) {
        vantrel::Program.form = &form;
        vantrel::Program.dialogs = &dialogs;
        vantrel::Program.server = &site;
        vantrel::Program.site = address;
        auto* wb1 = form.findChild<QWebEngineView*>(QStringLiteral("wb1"));
        if (wb1)
            QObject::connect(wb1, &QWebEngineView::loadFinished, wb1, [](bool ok) {
                vantrel::Program.loaded = true;
                vantrel::Program.loadedOk = ok;
            });
        QTimer::singleShot(0, &form, [&] {
            vantrel::waitFor([] { return vantrel::Program.loaded; }, vantrel::kPageTimeoutMs);
            result = RUN_ALL_TESTS();
            ran = true;
            QCoreApplication::exit(result);
        });
    };
    vantrel::RunProgram(argc, argv, dialogs, setup);
    return ran ? result : 1;
}
