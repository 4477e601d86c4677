// The whole program in a real window: the real start-up, the real browser and the real demo site, worked as
// a person would, with the message boxes really shown and answered by a click. The tests run inside the
// program's event loop.
#include "app/Program.h"

#include "app/TForm1.h"
#include "app/TGauge.h"
#include "base/SharedState.h"
#include "e2e/WindowSystemDialogs.h"
#include "jobs/LinkResolution.h"
#include "support/ChildProcess.h"
#include "support/DemoSiteProcess.h"
#include "support/EventLoopWait.h"
#include "support/ExternalServers.h"
#include "support/Files.h"
#include "support/FixtureServer.h"
#include "support/LinkDrop.h"
#include "support/ProxyEnvironment.h"
#include "support/RunningWorkers.h"
#include "support/TestPki.h"
#include "support/X11Display.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace vantrel {
namespace {

using test::WaitUntil;
using test::WindowSystemDialogs;
using test::X11Display;

constexpr int kSiteStartTimeoutMs = 10000;
constexpr int kPageTimeoutMs = 30000;
constexpr int kDownloadTimeoutMs = 60000;
constexpr int kJobEndTimeoutMs = 20000;

const QString kStartTitle = QStringLiteral("Vantrel demo site");

struct Load {
    QString address; // shown in wb1 when the load finished
    QString title;
    bool ok = false;
};

// The running program the tests work on, set up by main.
struct RunningProgram {
    TForm1* form = nullptr;
    WindowSystemDialogs* dialogs = nullptr;
    std::string site;          // "http://127.0.0.1:PORT"
    std::string programFolder; // ends in "/"
    // Every page load of wb1 that finished, in order.
    std::vector<Load> loads;
};
RunningProgram Program;

// A link on the page in wb1: its address and its text.
struct Link {
    std::string address;
    QString caption;
};

template <class T> T* Control(const char* name) {
    return Program.form->findChild<T*>(QLatin1String(name));
}

// Waits for a successful load of `address` among the loads that finish from `mark` on.
bool WaitForLoad(const QString& address, std::size_t mark) {
    return WaitUntil(
        [&] {
            for (std::size_t i = mark; i < Program.loads.size(); ++i)
                if (Program.loads[i].ok && Program.loads[i].address == address)
                    return true;
            return false;
        },
        kPageTimeoutMs);
}

// Clicks into the keyword box, replaces its text with `keywords` and presses Enter; true once the
// results page has loaded.
bool Search(const QString& keywords) {
    auto* edt1 = Control<QLineEdit>("edt1");
    if (!edt1)
        return false;
    QTest::mouseClick(edt1, Qt::LeftButton);
    QTest::keyClick(edt1, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(edt1, keywords);
    EXPECT_EQ(edt1->text(), keywords);
    const std::size_t mark = Program.loads.size();
    QTest::keyClick(edt1, Qt::Key_Return);
    const QUrl expected(QString::fromStdString(Program.site) + QStringLiteral("/breakse.html?q=") + keywords);
    return WaitForLoad(expected.toString(), mark);
}

// The video links (…/index/NAME.html) of the page shown in wb1, read from its anchors in page order.
std::vector<Link> VideoLinks() {
    std::optional<QVariant> answer;
    Control<QWebEngineView>("wb1")->page()->runJavaScript(
        QStringLiteral("Array.from(document.querySelectorAll('a[href*=\"/index/\"]'))"
                       ".map(a => [a.href, a.textContent])"),
        [&answer](const QVariant& result) { answer = result; });
    std::vector<Link> links;
    if (!WaitUntil([&] { return answer.has_value(); }, kPageTimeoutMs))
        return links;
    for (const QVariant& anchor : answer->toList()) {
        const QVariantList parts = anchor.toList();
        if (parts.size() == 2)
            links.push_back({parts[0].toString().toStdString(), parts[1].toString()});
    }
    return links;
}

std::optional<Link> VideoLink(const std::string& name) {
    const std::string ending = "/index/" + name + ".html";
    for (const Link& link : VideoLinks())
        if (link.address.size() >= ending.size() &&
            link.address.compare(link.address.size() - ending.size(), ending.size(), ending) == 0)
            return link;
    return std::nullopt;
}

// Drops the link on the logo the way a browser's link drag arrives: the caption as text/plain, the address
// as text/uri-list; enter, move, drop. Whether the drop was taken.
bool DropOnLogo(const Link& link) {
    auto* pnl3 = Control<QFrame>("pnl3");
    if (!pnl3)
        return false;
    QMimeData mime;
    mime.setText(link.caption);
    mime.setData(QStringLiteral("text/uri-list"), QByteArray::fromStdString(link.address + "\r\n"));
    return test::DropOn(pnl3, mime, pnl3->rect().center());
}

// The window's own way of handing a key or a click to its controls: through its window, to the focused
// control or the one under the point.
QWindow* FormWindow() {
    return Program.form->windowHandle();
}

QPoint InForm(QWidget* control, QPoint at) {
    return control->mapTo(Program.form, at);
}

// The window takes the keys: a message box just closed may have had them.
bool ActivateWindow() {
    Program.form->activateWindow();
    return WaitUntil([] { return Program.form->isActiveWindow(); });
}

// Presses Tab until the logo panel has the focus, from the keyword box on; whether it got there.
bool TabToTheLogo() {
    auto* edt1 = Control<QLineEdit>("edt1");
    auto* pnl3 = Control<QFrame>("pnl3");
    if (!ActivateWindow())
        return false;
    QTest::mouseClick(FormWindow(), Qt::LeftButton, {}, InForm(edt1, edt1->rect().center()));
    if (!WaitUntil([edt1] { return edt1->hasFocus(); }))
        return false;
    for (int presses = 0; presses < 10 && !pnl3->hasFocus(); ++presses) {
        QTest::keyClick(FormWindow(), Qt::Key_Tab);
        QCoreApplication::processEvents();
    }
    return pnl3->hasFocus();
}

bool PressCtrlV() {
    QTest::keyClick(FormWindow(), Qt::Key_V, Qt::ControlModifier);
    return true;
}

// Right click on the logo, then a click on the menu's first item, "Paste link", when it is enabled.
bool PasteFromTheMenu() {
    auto* img1 = Control<QWidget>("img1");
    QTest::mouseClick(FormWindow(), Qt::RightButton, {}, InForm(img1, img1->rect().center()));
    QMenu* menu = nullptr;
    if (!WaitUntil([&] {
            menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            return menu && menu->windowHandle() && menu->windowHandle()->isExposed();
        }))
        return false;
    QAction* pasteLink = menu->actions().value(0);
    EXPECT_NE(pasteLink, nullptr);
    if (!pasteLink || pasteLink->text() != QLatin1String("Paste link"))
        return false;
    if (!pasteLink->isEnabled()) {
        menu->close();
        return false;
    }
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(pasteLink).center());
    return true;
}

bool MiddleClickOnTheLogo() {
    auto* img1 = Control<QWidget>("img1");
    QTest::mouseClick(FormWindow(), Qt::MiddleButton, {}, InForm(img1, img1->rect().center()));
    return true;
}

bool TheAccessibleAction() {
    QAccessibleInterface* panel = QAccessible::queryAccessibleInterface(Control<QFrame>("pnl3"));
    QAccessibleActionInterface* actions = panel ? panel->actionInterface() : nullptr;
    if (!actions || !actions->actionNames().contains(QStringLiteral("Paste link")))
        return false;
    actions->doAction(QStringLiteral("Paste link"));
    return true;
}

// A way in for a link: puts `text` where it takes it from (the clipboard or the primary selection) and
// hands it over as a person would; false when it could not be done at all.
struct WayIn {
    const char* name;
    QClipboard::Mode from;
    std::function<bool()> handOver;
};

const std::vector<WayIn>& WaysIn() {
    static const std::vector<WayIn> ways = {
        {"Tab to the logo, then Ctrl+V", QClipboard::Clipboard,
         [] { return TabToTheLogo() && PressCtrlV(); }},
        {"right click on the logo, then Paste link", QClipboard::Clipboard, PasteFromTheMenu},
        {"middle click on the logo with a selection", QClipboard::Selection, MiddleClickOnTheLogo},
        {"the logo's accessible action", QClipboard::Clipboard, TheAccessibleAction},
    };
    return ways;
}

void PutText(const QString& text, QClipboard::Mode mode) {
    QGuiApplication::clipboard()->setText(text, mode);
}

// The body of a plain GET, through a client of its own with no proxy; nothing when it fails.
std::optional<QByteArray> Fetch(const std::string& address) {
    QNetworkAccessManager manager;
    manager.setProxy(QNetworkProxy::NoProxy);
    QNetworkReply* reply = manager.get(QNetworkRequest(QUrl(QString::fromStdString(address))));
    const bool finished = WaitUntil([reply] { return reply->isFinished(); }, kDownloadTimeoutMs);
    std::optional<QByteArray> body;
    if (finished && reply->error() == QNetworkReply::NoError)
        body = reply->readAll();
    reply->abort();
    delete reply;
    return body;
}

// The video address and save path the program gets for a link: its page's thumbnail, the name from the
// link as link resolution sees it (empty unless the build's video host is this demo site's).
std::optional<ResolvedVideo> Resolve(const Link& link) {
    const auto page = Fetch(link.address);
    if (!page)
        return std::nullopt;
    std::string text = page->toStdString();
    std::erase(text, '\r');
    std::erase(text, '\n');
    return ResolveVideo(text, link.address, VideoFolder(Program.programFolder));
}

std::string VideoFolderPath() {
    return VideoFolder(Program.programFolder);
}

// The files in "My Videos", hidden ones too (a video with an empty name is ".flv").
QStringList VideoFiles() {
    return QDir(QString::fromStdString(VideoFolderPath())).entryList(QDir::Files | QDir::Hidden);
}

void EmptyVideoFolder() {
    QDir folder(QString::fromStdString(VideoFolderPath()));
    for (const QString& name : VideoFiles())
        folder.remove(name);
}

bool WaitForIdle() {
    auto* pnl1 = Control<QWidget>("pnl1");
    return WaitUntil([pnl1] { return !Busy && !pnl1->isVisible() && test::RunningWorkers() == 0; },
                     kJobEndTimeoutMs);
}

class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(Program.form, nullptr);
        ASSERT_TRUE(WaitForIdle()) << "a job of an earlier test is still running";
        messagesBefore = Program.dialogs->messages.size();
        questionsBefore = Program.dialogs->questions.size();
    }

    // A test that failed half-way leaves no download running into the next one.
    void TearDown() override {
        if (Program.form && Busy) {
            Program.form->Button1Click();
            WaitForIdle();
        }
    }

    std::vector<std::string> NewMessages() const {
        return {Program.dialogs->messages.begin() + static_cast<std::ptrdiff_t>(messagesBefore),
                Program.dialogs->messages.end()};
    }
    std::size_t NewQuestions() const { return Program.dialogs->questions.size() - questionsBefore; }

    std::size_t messagesBefore = 0;
    std::size_t questionsBefore = 0;
};

TEST_F(ProgramTest, StartsWithTheStartPageInTheBrowser) {
    // main waits for the first load before the tests run, whatever their order.
    ASSERT_FALSE(Program.loads.empty()) << "the browser loaded nothing";
    const Load& first = Program.loads.front();
    EXPECT_EQ(first.address.toStdString(), Program.site + "/blankbreak.html");
    EXPECT_TRUE(first.ok) << "the start page did not load";
    EXPECT_EQ(first.title.toStdString(), kStartTitle.toStdString());
    EXPECT_TRUE(Program.form->isVisible());
    EXPECT_EQ(Program.form->windowTitle().toStdString(), "Vantrel 1.2");
    EXPECT_EQ(QApplication::applicationDisplayName().toStdString(), "Vantrel 1.2");
    // The taskbar shows the window's title as the window system has it.
    X11Display display;
    ASSERT_TRUE(display.connected());
    const auto window = static_cast<std::uint32_t>(Program.form->winId());
    EXPECT_EQ(display.textProperty(window, "_NET_WM_NAME").value_or("<none>"), "Vantrel 1.2");
    EXPECT_EQ(display.textProperty(window, "WM_NAME").value_or("<none>"), "Vantrel 1.2");
    // The icon: the hicolor set, from which a taskbar takes the sharpest fit; the scalable one draws any
    // size.
    const auto sizes = display.iconSizes(window);
    for (const int size : {48, 128, 256})
        EXPECT_NE(std::find(sizes.begin(), sizes.end(), std::make_pair(size, size)), sizes.end())
            << "_NET_WM_ICON has no " << size << " x " << size << " picture; it has "
            << ::testing::PrintToString(sizes);
    EXPECT_EQ(QApplication::windowIcon().pixmap(QSize(512, 512)).size(), QSize(512, 512))
        << "drawn from the scalable icon, not the largest picture";
    EXPECT_FALSE(Control<QWidget>("pnl1")->isVisible()) << "the progress strip shows only during a download";
}

TEST_F(ProgramTest, EnterInTheKeywordBoxListsTheMatchingVideos) {
    ASSERT_TRUE(Search(QStringLiteral("treadmill"))) << "the results page did not load";
    std::vector<std::string> addresses;
    for (const Link& link : VideoLinks())
        addresses.push_back(link.address);
    EXPECT_EQ(addresses, std::vector<std::string>{Program.site + "/index/cats-on-a-treadmill.html"});
}

TEST_F(ProgramTest, AResultDroppedOnTheLogoIsDownloadedIntoMyVideos) {
    EmptyVideoFolder();
    ASSERT_TRUE(Search(QStringLiteral("cats")));
    const auto link = VideoLink("cats-on-a-treadmill");
    ASSERT_TRUE(link.has_value()) << "no link to the video on the results page";
    const auto resolved = Resolve(*link);
    ASSERT_TRUE(resolved.has_value()) << "the video page names no video";
    const auto served = Fetch(resolved->videoUrl);
    ASSERT_TRUE(served.has_value()) << "the demo site did not serve " << resolved->videoUrl;

    ASSERT_TRUE(DropOnLogo(*link));
    EXPECT_TRUE(Control<QWidget>("pnl1")->isVisible()) << "the progress strip shows while downloading";
    auto* g1 = Control<TGauge>("g1");
    std::vector<int> gauge;
    const bool asked = WaitUntil(
        [&] {
            if (gauge.empty() || gauge.back() != g1->progress())
                gauge.push_back(g1->progress());
            return NewQuestions() > 0;
        },
        kDownloadTimeoutMs);
    ASSERT_TRUE(asked) << "the finished question did not come";
    EXPECT_TRUE(std::is_sorted(gauge.begin(), gauge.end())) << "the gauge only rises";
    EXPECT_GT(*std::max_element(gauge.begin(), gauge.end()), 0) << "the gauge rose";

    const auto& question = Program.dialogs->questions.back();
    EXPECT_EQ(question.caption, "Congratulation");
    ASSERT_FALSE(Program.dialogs->captions.empty());
    EXPECT_EQ(Program.dialogs->captions.back().netWmName, "Congratulation")
        << "as the window system shows it";
    EXPECT_EQ(Program.dialogs->captions.back().wmName, "Congratulation");
    EXPECT_EQ(question.text, "Download finished. The video is saved as " + resolved->savePath +
                                 ". Do you want to open the folder to view the video?");
    EXPECT_TRUE(NewMessages().empty());
    ASSERT_TRUE(WaitForIdle());
    EXPECT_TRUE(Program.dialogs->folders.empty()) << "answered No: no folder opened";

    QFile saved(QString::fromStdString(resolved->savePath));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly)) << resolved->savePath;
    const QByteArray bytes = saved.readAll();
    EXPECT_EQ(bytes.size(), served->size());
    EXPECT_TRUE(bytes == *served) << "the saved file differs from the served one";
    EXPECT_EQ(VideoFiles(), QStringList{QFileInfo(saved).fileName()}) << "no scratch file left";
    EXPECT_TRUE(QFileInfo::exists(QStringLiteral("youtube.0")))
        << "the scratch page stays in the working directory";
}

TEST_F(ProgramTest, StopDuringTheLargeVideoLeavesNoFileAndNoMessage) {
    EmptyVideoFolder();
    ASSERT_TRUE(Search(QStringLiteral("sunrise")));
    const auto link = VideoLink("sunrise-over-the-hills");
    ASSERT_TRUE(link.has_value());
    const auto resolved = Resolve(*link);
    ASSERT_TRUE(resolved.has_value());
    ASSERT_TRUE(DropOnLogo(*link));
    auto* g1 = Control<TGauge>("g1");
    ASSERT_TRUE(WaitUntil([g1] { return g1->progress() > 0; }, kDownloadTimeoutMs))
        << "the gauge did not rise";
    EXPECT_TRUE(Busy);
    EXPECT_LT(g1->progress(), 100) << "the large video is sent slowly";
    EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(resolved->savePath + ".down")))
        << "the video arrives in its scratch file";

    QTest::mouseClick(Control<QPushButton>("Button1"), Qt::LeftButton);
    ASSERT_TRUE(WaitForIdle()) << "the stopped job did not end";
    EXPECT_TRUE(NewMessages().empty());
    EXPECT_EQ(NewQuestions(), 0u);
    EXPECT_TRUE(VideoFiles().isEmpty()) << VideoFiles().join(QStringLiteral(", ")).toStdString();
}

TEST_F(ProgramTest, MessagePagesShowTheirMessages) {
    struct Case {
        const char* keywords;
        const char* video;
        std::string message;
    };
    const Case cases[] = {
        {"removed", "old-removed-video",
         "The Break URL is not correct or too old, Please change another URL"},
        {"missing", "missing-file", "Download error, please check your internet connection and retry"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.video);
        EmptyVideoFolder();
        const std::size_t before = Program.dialogs->messages.size();
        const std::size_t captionsBefore = Program.dialogs->captions.size();
        ASSERT_TRUE(Search(QString::fromLatin1(c.keywords)));
        const auto link = VideoLink(c.video);
        ASSERT_TRUE(link.has_value());
        ASSERT_TRUE(DropOnLogo(*link));
        ASSERT_TRUE(WaitForIdle());
        const std::vector<std::string> shown(Program.dialogs->messages.begin() +
                                                 static_cast<std::ptrdiff_t>(before),
                                             Program.dialogs->messages.end());
        EXPECT_EQ(shown, std::vector<std::string>{c.message});
        ASSERT_EQ(Program.dialogs->captions.size(), captionsBefore + 1);
        EXPECT_EQ(Program.dialogs->captions.back().netWmName, "Vantrel 1.2") << "the application title";
        EXPECT_EQ(Program.dialogs->captions.back().wmName, "Vantrel 1.2");
        EXPECT_EQ(NewQuestions(), 0u);
        EXPECT_TRUE(VideoFiles().isEmpty());
    }
}

// The video of `link`, as the site serves it, and where the program will save it.
struct Expected {
    ResolvedVideo resolved;
    QByteArray served;
};

std::optional<Expected> ExpectedVideo(const Link& link) {
    const auto resolved = Resolve(link);
    if (!resolved)
        return std::nullopt;
    const auto served = Fetch(resolved->videoUrl);
    if (!served)
        return std::nullopt;
    return Expected{*resolved, *served};
}

// "Copy link address" from the browser's own menu on the link, as a person would: a right click on the
// link in the page, then a click on the item. Whether the clipboard then holds the link's address.
bool CopyLinkAddressInTheBrowser(const Link& link) {
    auto* wb1 = Control<QWebEngineView>("wb1");
    std::optional<QVariant> centre;
    wb1->page()->runJavaScript(
        QStringLiteral(
            "(() => { const a = Array.from(document.querySelectorAll('a'))"
            ".find(a => a.href === '%1'); if (!a) return null; a.scrollIntoView();"
            " const r = a.getBoundingClientRect(); return [r.left + r.width / 2, r.top + r.height / 2]; })()")
            .arg(QString::fromStdString(link.address)),
        [&centre](const QVariant& result) { centre = result; });
    if (!WaitUntil([&] { return centre.has_value(); }, kPageTimeoutMs) || centre->toList().size() != 2)
        return false;
    const QPoint at(centre->toList()[0].toInt(), centre->toList()[1].toInt());
    QAction* copy = wb1->pageAction(QWebEnginePage::CopyLinkToClipboard);
    QGuiApplication::clipboard()->clear();
    QTest::mouseClick(FormWindow(), Qt::RightButton, {}, InForm(wb1, at));
    QMenu* menu = nullptr;
    if (!WaitUntil(
            [&] {
                menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
                return menu && menu->isVisible() && menu->actions().contains(copy) && copy->isEnabled();
            },
            kPageTimeoutMs))
        return false;
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(copy).center());
    return WaitUntil(
        [&] { return QGuiApplication::clipboard()->text().trimmed().toStdString() == link.address; });
}

bool CopyLinkAddressThenCtrlVOnTheLogo(const Link& link) {
    if (!CopyLinkAddressInTheBrowser(link))
        return false;
    auto* img1 = Control<QWidget>("img1");
    if (!ActivateWindow())
        return false;
    QTest::mouseClick(FormWindow(), Qt::LeftButton, {}, InForm(img1, img1->rect().center()));
    if (!WaitUntil([] { return Control<QFrame>("pnl3")->hasFocus(); }))
        return false;
    return PressCtrlV();
}

TEST_F(ProgramTest, EveryWayInBesidesADragDownloadsTheVideoIntoMyVideos) {
    ASSERT_TRUE(Search(QStringLiteral("cats")));
    const auto link = VideoLink("cats-on-a-treadmill");
    ASSERT_TRUE(link.has_value());
    const auto expected = ExpectedVideo(*link);
    ASSERT_TRUE(expected.has_value()) << "the demo site did not serve the video";
    std::vector<WayIn> ways = WaysIn();
    ways.push_back({"Copy link address in the browser, then Ctrl+V on the logo", QClipboard::Clipboard,
                    [&link] { return CopyLinkAddressThenCtrlVOnTheLogo(*link); }});
    for (const WayIn& way : ways) {
        SCOPED_TRACE(way.name);
        EmptyVideoFolder();
        DroppedUrl.clear();
        const std::size_t questions = Program.dialogs->questions.size();
        const std::size_t messages = Program.dialogs->messages.size();
        // As a copied link often is: with a line break after it.
        PutText(QString::fromStdString(link->address) + QStringLiteral("\n"), way.from);

        ASSERT_TRUE(way.handOver());

        ASSERT_TRUE(
            WaitUntil([&] { return Program.dialogs->questions.size() > questions; }, kDownloadTimeoutMs))
            << "the finished question did not come";
        EXPECT_EQ(DroppedUrl, link->address) << "trimmed";
        const auto& question = Program.dialogs->questions.back();
        EXPECT_EQ(question.caption, "Congratulation");
        EXPECT_EQ(question.text, "Download finished. The video is saved as " + expected->resolved.savePath +
                                     ". Do you want to open the folder to view the video?");
        EXPECT_EQ(Program.dialogs->messages.size(), messages) << "no message besides the question";
        ASSERT_TRUE(WaitForIdle());
        QFile saved(QString::fromStdString(expected->resolved.savePath));
        ASSERT_TRUE(saved.open(QIODevice::ReadOnly)) << expected->resolved.savePath;
        EXPECT_TRUE(saved.readAll() == expected->served) << "the saved file differs from the served one";
        EXPECT_EQ(VideoFiles(), QStringList{QFileInfo(saved).fileName()});
    }
}

TEST_F(ProgramTest, WhileADownloadRunsEveryWayInIsRefused) {
    EmptyVideoFolder();
    ASSERT_TRUE(Search(QStringLiteral("sunrise")));
    const auto slow = VideoLink("sunrise-over-the-hills");
    ASSERT_TRUE(slow.has_value());
    // The second link leads to a server of the test's own, which counts what reaches it.
    test::FixtureServer other;
    const std::string second = other.url("/index/cats-on-a-treadmill.html");
    ASSERT_TRUE(DropOnLogo(*slow));
    auto* g1 = Control<TGauge>("g1");
    ASSERT_TRUE(WaitUntil([g1] { return g1->progress() > 0; }, kDownloadTimeoutMs))
        << "the gauge did not rise";
    for (const WayIn& way : WaysIn()) {
        SCOPED_TRACE(way.name);
        ASSERT_TRUE(Busy) << "the large video is still on its way";
        PutText(QString::fromStdString(second), way.from);

        // The menu's item is disabled then: the way ends at the open menu.
        const bool done = way.handOver();
        EXPECT_EQ(done, std::string(way.name).find("Paste link") == std::string::npos);
        WaitUntil([] { return false; }, 300);

        EXPECT_EQ(other.requestCount(), 0u) << "no request for the second link";
        EXPECT_EQ(DroppedUrl, slow->address) << "the running job's link stays";
        EXPECT_TRUE(NewMessages().empty());
        EXPECT_EQ(NewQuestions(), 0u);
    }
    QTest::mouseClick(Control<QPushButton>("Button1"), Qt::LeftButton);
    ASSERT_TRUE(WaitForIdle());
    EXPECT_TRUE(NewMessages().empty());
}

// Runs xdotool, which hands its input to the X server as a keyboard or a mouse would; whether it succeeded.
bool Xdotool(const std::vector<std::string>& arguments) {
    test::ChildProcess xdotool;
    if (!xdotool.start(XDOTOOL_PROGRAM, arguments))
        return false;
    const auto status = xdotool.stop(0, std::chrono::seconds(10));
    return status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0;
}

// Three Ctrl+V on the focused logo in one burst, through the X server and the window's own key handling:
// the two that wait in the queue while the first one's job starts are refused.
TEST_F(ProgramTest, ThreeCtrlVInOneBurstRunOneJobWithOneEndBox) {
    EmptyVideoFolder();
    test::FixtureServer fixture;
    const std::string page = "<html><head><meta name=\"embed_video_thumb_url\" content=\"" +
                             fixture.url("/media/burst.jpg") + "\"></head><body>burst</body></html>";
    fixture.route("/index/burst.html", test::Response::text(page));
    const std::int64_t size = 200'000;
    fixture.route("/media/burst.flv", test::Response::generated(size));
    const std::string link = fixture.url("/index/burst.html");
    const auto resolved = ResolveVideo(page, link, VideoFolder(Program.programFolder));
    ASSERT_TRUE(resolved.has_value());
    PutText(QString::fromStdString(link), QClipboard::Clipboard);

    // The logo takes the focus from a click through the X server.
    ASSERT_TRUE(ActivateWindow());
    auto* img1 = Control<QWidget>("img1");
    const QPoint at = img1->mapToGlobal(img1->rect().center());
    ASSERT_TRUE(
        Xdotool({"mousemove", "--sync", std::to_string(at.x()), std::to_string(at.y()), "click", "1"}));
    ASSERT_TRUE(WaitUntil([] { return Control<QFrame>("pnl3")->hasFocus(); })) << "the logo has no focus";
    // The UI thread waits while xdotool runs: all three presses are in the queue before the first is handled.
    ASSERT_TRUE(Xdotool({"key", "--delay", "0", "ctrl+v", "ctrl+v", "ctrl+v"}));

    ASSERT_TRUE(WaitUntil([&] { return NewQuestions() > 0 || !NewMessages().empty(); }, kDownloadTimeoutMs))
        << "the job did not end";
    ASSERT_TRUE(WaitForIdle());
    WaitUntil([] { return false; }, 500); // what a second job would show comes now

    EXPECT_EQ(NewQuestions(), 1u) << "one end box";
    EXPECT_TRUE(NewMessages().empty());
    ASSERT_FALSE(Program.dialogs->questions.empty());
    EXPECT_EQ(Program.dialogs->questions.back().text,
              "Download finished. The video is saved as " + resolved->savePath +
                  ". Do you want to open the folder to view the video?");
    std::size_t pages = 0, videos = 0;
    for (const test::Request& request : fixture.requests()) {
        pages += request.target == "/index/burst.html" ? 1 : 0;
        videos += request.target == "/media/burst.flv" ? 1 : 0;
    }
    EXPECT_EQ(pages, 1u) << "one job: its page fetched once";
    EXPECT_EQ(videos, 1u) << "one worker";
    QFile saved(QString::fromStdString(resolved->savePath));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly)) << resolved->savePath;
    EXPECT_TRUE(saved.readAll().toStdString() == test::FixtureServer::patternBytes(size));
    EXPECT_EQ(VideoFiles(), QStringList{QFileInfo(saved).fileName()});
}

// A link to an https page on nginx, pasted on the logo: the page and its https video come over TLS, checked
// against the test's own authority, and the video arrives byte for byte.
TEST_F(ProgramTest, AnHttpsPageAndItsHttpsVideoArriveWhole) {
    if (test::ExternalServer::binary(test::ExternalServer::Kind::Nginx).empty())
        GTEST_SKIP() << "nginx is not installed";
    std::string why;
    const test::TestPki* pki = test::TestPki::shared(why);
    ASSERT_TRUE(pki) << why;
    pki->trust();
    EmptyVideoFolder();
    QTemporaryDir www;
    ASSERT_TRUE(www.isValid());
    const std::filesystem::path root = www.path().toStdString();
    std::filesystem::create_directories(root / "index");
    std::filesystem::create_directories(root / "media");
    const std::string video = test::FixtureServer::patternBytes(400'000);
    test::WriteFile(root / "media" / "secure.flv", video);
    const auto nginx = test::ExternalServer::startNginxTls(root.string(), *pki, "good", why);
    ASSERT_TRUE(nginx) << why;
    const std::string page = "<html><head><meta name=\"embed_video_thumb_url\" content=\"" +
                             nginx->url("/media/secure.jpg") + "\"></head><body>secure</body></html>";
    test::WriteFile(root / "index" / "secure.html", page);
    const std::string link = nginx->url("/index/secure.html");
    const auto resolved = ResolveVideo(page, link, VideoFolder(Program.programFolder));
    ASSERT_TRUE(resolved.has_value());
    ASSERT_EQ(resolved->videoUrl.rfind("https://", 0), 0u) << resolved->videoUrl;
    PutText(QString::fromStdString(link), QClipboard::Clipboard);

    ASSERT_TRUE(PasteFromTheMenu());

    ASSERT_TRUE(WaitUntil([&] { return NewQuestions() > 0 || !NewMessages().empty(); }, kDownloadTimeoutMs))
        << "the job did not end";
    ASSERT_TRUE(WaitForIdle());
    EXPECT_TRUE(NewMessages().empty());
    ASSERT_EQ(NewQuestions(), 1u);
    EXPECT_EQ(Program.dialogs->questions.back().text,
              "Download finished. The video is saved as " + resolved->savePath +
                  ". Do you want to open the folder to view the video?");
    EXPECT_TRUE(test::ReadFile(resolved->savePath) == video) << "the saved file differs from the served one";
    const std::string log = nginx->accessLog();
    EXPECT_NE(log.find("GET /index/secure.html HTTP/1.1 200 TLSv1.3"), std::string::npos) << log;
    EXPECT_NE(log.find("GET /media/secure.flv HTTP/1.1 200 TLSv1.3"), std::string::npos) << log;
}

TEST_F(ProgramTest, TextWithoutALinkWarnsAsADropDoes) {
    for (const WayIn& way : WaysIn()) {
        SCOPED_TRACE(way.name);
        const std::size_t before = Program.dialogs->messages.size();
        PutText(QStringLiteral("  cats on a treadmill\n"), way.from);

        ASSERT_TRUE(way.handOver());
        ASSERT_TRUE(
            WaitUntil([&] { return Program.dialogs->messages.size() >= before + 2; }, kJobEndTimeoutMs));
        ASSERT_TRUE(WaitForIdle());

        EXPECT_EQ(DroppedUrl, "cats on a treadmill");
        const std::vector<std::string> shown(Program.dialogs->messages.begin() +
                                                 static_cast<std::ptrdiff_t>(before),
                                             Program.dialogs->messages.end());
        const std::vector<std::string> expected = {
            "Please Drag URL correctly", "Download error, please check your internet connection and retry"};
        EXPECT_EQ(shown, expected);
    }
    EXPECT_EQ(NewQuestions(), 0u);
}

} // namespace
} // namespace vantrel

// Starts the demo site, then the program against it with its program folder and working directory in
// temporary folders; the tests run once the window is shown, and their result is the exit code.
int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    // Everything is on loopback: no proxy from the environment for the program's worker.
    vantrel::test::ClearProxyEnvironment();

    QTemporaryDir programFolder;
    QTemporaryDir workingDirectory;
    if (!programFolder.isValid() || !workingDirectory.isValid() || !QDir::setCurrent(workingDirectory.path()))
        return 1;
    vantrel::test::DemoSiteProcess site;
    std::string error;
    if (!site.start(DEMO_SITE_PROGRAM, vantrel::kSiteStartTimeoutMs, error)) {
        std::fprintf(stderr, "demo site: %s\n", error.c_str());
        return 1;
    }

    vantrel::test::WindowSystemDialogs dialogs;
    vantrel::ProgramSetup setup;
    setup.makerSite = QString::fromStdString(site.address());
    setup.programFolder = programFolder.path().toStdString() + "/";
    bool ran = false;
    int result = 1;
    setup.shown = [&](vantrel::TForm1& form) {
        vantrel::Program = {&form, &dialogs, site.address(), setup.programFolder, {}};
        auto* wb1 = form.findChild<QWebEngineView*>(QStringLiteral("wb1"));
        if (wb1)
            QObject::connect(wb1, &QWebEngineView::loadFinished, wb1, [wb1](bool ok) {
                vantrel::Program.loads.push_back({wb1->url().toString(), wb1->title(), ok});
            });
        QTimer::singleShot(0, &form, [&] {
            // The program has started once the start page has come or failed.
            vantrel::test::WaitUntil([] { return !vantrel::Program.loads.empty(); }, vantrel::kPageTimeoutMs);
            result = RUN_ALL_TESTS();
            ran = true;
            // No worker may outlive the temporary folders.
            vantrel::test::WaitUntil([] { return vantrel::test::RunningWorkers() == 0; }, 20000);
            QCoreApplication::exit(result);
        });
    };
    vantrel::RunProgram(argc, argv, dialogs, setup);
    site.stop();
    QDir::setCurrent(QDir::tempPath());
    return ran ? result : 1;
}
