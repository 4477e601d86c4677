/*
 * Drives Qt drag events at a panel registered as the drop target and checks how each kind of data
 * is taken or refused. The fixture builds the panel pnl3 with its picture img1, a message channel
 * that feeds JobControl, and the TDragAndDropOLE target. The job's page fetches go to a loopback
 * FixtureServer. DragAndDrop sends enter, move and drop in that order and records each answer, so
 * a test can compare acceptance and action at every step. Results are read from the shared
 * DroppedUrl and Busy state, the FakeJobWindow's shown messages and steps, the server's request
 * log and the scratch page file.
 */
#include "droptarget/DropTargetAdapter.h"

#include "base/MessageChannel.h"
#include "base/SharedState.h"
#include "droptarget/MimeDataObject.h"
#include "droptarget/TDragAndDropOLE.h"
#include "jobs/JobControl.h"
#include "support/FakeJobWindow.h"
#include "support/FixtureServer.h"

#include <QCoreApplication>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QTemporaryDir>
#include <QUrl>
#include <QWidget>
#include <atomic>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace vantrel {
namespace {

using test::FakeJobWindow;
using test::FixtureServer;
using test::Response;

// The actions a browser link drag offers; the target is expected to pick the copy from them.
constexpr Qt::DropActions kBrowserActions = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;

// The data of a link dragged from the embedded browser: its caption as text, its address as URL.
std::unique_ptr<QMimeData> BrowserLink(const std::string& address, const QString& caption) {
    // Both text and URL are set, so the tests can check that the target hands on the address and
    // not the caption.
    auto mime = std::make_unique<QMimeData>();
    mime->setText(caption);
    mime->setUrls({QUrl(QString::fromStdString(address))});
    return mime;
}

std::unique_ptr<QMimeData> SelectedText(const QString& text) {
    auto mime = std::make_unique<QMimeData>();
    mime->setText(text);
    return mime;
}

// Local file URLs with a plain-text path beside them; although text is present, AFileDragIsRefused
// expects a refusal.
std::unique_ptr<QMimeData> Files() {
    auto mime = std::make_unique<QMimeData>();
    mime->setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/a.txt")),
                   QUrl::fromLocalFile(QStringLiteral("/tmp/b.flv"))});
    mime->setText(QStringLiteral("/tmp/a.txt"));
    return mime;
}

// What Qt does to a widget during one drag: enter, at once a move, then a drop or a leave.
struct DragOutcome {
    bool enterAccepted = false;
    Qt::DropAction enterAction = Qt::IgnoreAction;
    bool moveAccepted = false;
    bool dropAccepted = false;
    Qt::DropAction dropAction = Qt::IgnoreAction;
};

// sendEvent delivers each event synchronously, so its answer can be read right after it returns.
DragOutcome DragAndDrop(QWidget* widget, const QMimeData& mime, Qt::DropActions actions = kBrowserActions) {
    DragOutcome outcome;
    const QPoint at(20, 20);
    QDragEnterEvent enter(at, actions, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &enter);
    outcome.enterAccepted = enter.isAccepted();
    outcome.enterAction = enter.dropAction();
    QDragMoveEvent move(at + QPoint(1, 1), actions, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &move);
    outcome.moveAccepted = move.isAccepted();
    // The drop carries no pressed button, since the button has been released by the time a drop
    // arrives.
    QDropEvent drop(QPointF(at + QPoint(1, 1)), actions, &mime, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &drop);
    outcome.dropAccepted = drop.isAccepted();
    outcome.dropAction = drop.dropAction();
    return outcome;
}

// The logo panel with its picture, registered as the drop target of a window whose messages go to the
// real job control; the job's page fetches go to a loopback fixture server.
class DropTargetAdapterTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The save folder is a temporary directory; if it cannot be made, setup stops before
        // anything else is built.
        ASSERT_TRUE(programFolder.isValid());
        // Together with the "untouched" marker, this lets each test tell whether any drop reached
        // DroppedUrl.
        ResetSharedState();
        DroppedUrl = "untouched";
        // img1 is owned by pnl3 and covers most of it, so drops on the picture have to reach the
        // panel's target as well.
        img1 = new QLabel(&pnl3);
        img1->setGeometry(4, 0, 300, 150);
        pnl3.resize(308, 153);
        // Messages go to JobControl's handler; the progress handler does nothing.
        channel = MessageChannel::create(
            [this](unsigned message, std::uint64_t wParam) { jobs->HandleMessage(message, wParam); },
            [](int) {});
        // The lambda reaches jobs through this, so jobs must exist before the first message is
        // handled.
        jobs = std::make_unique<JobControl>(
            window, channel, SaveFolders::BesideProgram(programFolder.path().toStdString() + "/"));
        // The target is built last, once the channel and the job control it feeds exist.
        dropTarget = std::make_unique<TDragAndDropOLE>(&pnl3, channel);
        // Removing the scratch page first lets ScratchPage report "<missing>" when no job wrote
        // it.
        QFile::remove(QString::fromStdString(JobControl::kScratchPageFile));
    }
    // Order matters. The target goes first so nothing more is posted, then close drops pending
    // messages before JobControl, which the channel's handler calls, is destroyed.
    void TearDown() override {
        dropTarget.reset();
        channel->close();
        jobs.reset();
        ResetSharedState();
    }

    // "<missing>" marks a file that could not be opened.
    static std::string ScratchPage() {
        QFile file(QString::fromStdString(JobControl::kScratchPageFile));
        if (!file.open(QIODevice::ReadOnly))
            return "<missing>";
        return file.readAll().toStdString();
    }

    QTemporaryDir programFolder;
    FixtureServer server;
    FakeJobWindow window;
    QWidget pnl3;
    // Owned by pnl3; the fixture keeps only a pointer to it.
    QLabel* img1 = nullptr;
    std::shared_ptr<MessageChannel> channel;
    std::unique_ptr<JobControl> jobs;
    std::unique_ptr<TDragAndDropOLE> dropTarget;
};

TEST_F(DropTargetAdapterTest, ABrowserLinkOnThePanelOrThePictureStartsAJobWithItsAddress) {
    const std::string path = "/www.break.com/index/cats-on-a-treadmill.html";
    // The server answers this path with a page that names no video.
    server.route(path, Response::text("<html>no thumbnail here</html>"));
    QWidget* const widgets[] = {&pnl3, img1};
    for (QWidget* widget : widgets) {
        SCOPED_TRACE(widget == img1 ? "img1" : "pnl3");
        // Cleared for each widget so that each pass sees only its own job's messages.
        window.shown.clear();
        const std::size_t requestsBefore = server.requestCount();
        const auto link = BrowserLink(server.url(path), QStringLiteral("Cats on a treadmill"));

        const DragOutcome outcome = DragAndDrop(widget, *link);

        EXPECT_TRUE(outcome.enterAccepted);
        // Of the three offered actions, only copy is chosen at the enter.
        EXPECT_EQ(outcome.enterAction, Qt::CopyAction);
        EXPECT_TRUE(outcome.moveAccepted);
        EXPECT_TRUE(outcome.dropAccepted);
        EXPECT_EQ(outcome.dropAction, Qt::CopyAction) << "a copy: the source keeps its link";
        EXPECT_EQ(DroppedUrl, server.url(path));
        // The page was fetched inside the drop: by the time it returned, the job had run to its end.
        ASSERT_EQ(server.requestCount(), requestsBefore + 1);
        EXPECT_EQ(server.requests().back().target, path);
        EXPECT_EQ(ScratchPage(), "<html>no thumbnail here</html>");
        // A page without a video ends the job with the kNoVideo message alone.
        EXPECT_EQ(window.shown, std::vector<std::string>{"message: " + JobControl::kNoVideo});
        // Busy is clear again because the job ran to its end within the drop.
        EXPECT_FALSE(Busy);
    }
}

TEST_F(DropTargetAdapterTest, TheBusyCursorCoversThePageFetchAndIsGoneBeforeAnyMessage) {
    struct Case {
        const char* name;
        std::string path;
        Response page;
        std::string message;
    };
    const Case cases[] = {
        {"the page names no video", "/www.break.com/index/no-video.html", Response::text("<html>none</html>"),
         JobControl::kNoVideo},
        {"the page cannot be fetched", "/www.break.com/index/gone.html",
         Response::text("gone", 404, "Not Found"), JobControl::kDownloadError},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        window.steps.clear();
        // The UI thread waits in the fetch while the handler runs.
        std::atomic<int> busyAtFetch{-1};
        // The route answers with the case's page; the handler runs during the drop, while c is
        // still alive.
        server.route(c.path, [&](const test::Request&) {
            // Sampled on the server side while the fetch is pending, so 1 shows the cursor was up
            // during the fetch; -1 would mean the handler never ran.
            busyAtFetch = window.busyCursor ? 1 : 0;
            return c.page;
        });
        const auto link = BrowserLink(server.url(c.path), QStringLiteral("A video"));

        ASSERT_TRUE(DragAndDrop(img1, *link).dropAccepted);

        EXPECT_EQ(busyAtFetch, 1) << "the busy cursor is up while the page is fetched";
        // The steps give the order: the cursor goes off before the message, both for a missing
        // video and for a 404 that yields kDownloadError.
        const std::vector<std::string> expected = {"busy cursor on", "busy cursor off",
                                                   "message: " + c.message};
        EXPECT_EQ(window.steps, expected);
        EXPECT_FALSE(window.busyCursor);
    }
}

TEST_F(DropTargetAdapterTest, PlainSelectedTextStartsAJobThatWarnsAboutTheLink) {
    // Text with no URL; the target takes it as it stands.
    const auto text = SelectedText(QStringLiteral("cats on a treadmill"));

    const DragOutcome outcome = DragAndDrop(img1, *text);

    EXPECT_TRUE(outcome.dropAccepted);
    EXPECT_EQ(DroppedUrl, "cats on a treadmill");
    // The job warns that the text is not a link and then reports a download error, without
    // contacting the server.
    const std::vector<std::string> expected = {"message: " + JobControl::kUrlWarning,
                                               "message: " + JobControl::kDownloadError};
    EXPECT_EQ(window.shown, expected);
    EXPECT_EQ(server.requestCount(), 0u);
}

TEST_F(DropTargetAdapterTest, AFileDragIsRefused) {
    const auto files = Files();

    const DragOutcome outcome = DragAndDrop(&pnl3, *files);

    EXPECT_FALSE(outcome.enterAccepted) << "no copy effect, so Qt shows the no-drop cursor";
    EXPECT_FALSE(outcome.moveAccepted);
    EXPECT_FALSE(outcome.dropAccepted);
    EXPECT_EQ(DroppedUrl, "untouched");
    EXPECT_TRUE(window.shown.empty());
    // The files offer the drop target's query no text.
    const FormatEtc text{CF_TEXT, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    // The same refusal shows at the data-object level: a query for CF_TEXT in global memory gets
    // DV_E_FORMATETC, though the mime data has a text/plain entry.
    EXPECT_EQ(MimeDataObject(files.get()).QueryGetData(text), DV_E_FORMATETC);
}

TEST_F(DropTargetAdapterTest, AnEmptyOrBlankTextIsRefusedLikeAFile) {
    struct Case {
        const char* name;
        std::vector<std::pair<QString, QByteArray>> formats;
    };
    // Blank text counts as no text: empty text, white space alone, and a moz-url whose address and
    // caption are both empty.
    const Case cases[] = {
        {"empty text", {{"text/plain", ""}}},
        {"only white space", {{"text/plain", " \r\n\t"}}},
        {"an empty link with an empty caption", {{"text/x-moz-url", "\n"}, {"text/plain", ""}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QMimeData mime;
        // Formats are set as raw bytes, so each case controls exactly what the target sees.
        for (const auto& [format, data] : c.formats)
            mime.setData(format, data);

        const DragOutcome outcome = DragAndDrop(img1, mime);

        EXPECT_FALSE(outcome.enterAccepted) << "no copy effect, so Qt shows the no-drop cursor";
        EXPECT_FALSE(outcome.moveAccepted);
        EXPECT_FALSE(outcome.dropAccepted);
        EXPECT_EQ(DroppedUrl, "untouched");
        EXPECT_TRUE(window.shown.empty()) << "no message";
        EXPECT_FALSE(Busy.load()) << "no job";
        EXPECT_EQ(server.requestCount(), 0u);
    }
}

TEST_F(DropTargetAdapterTest, ADragWhileBusyIsRefusedAndItsDropDoesNothing) {
    server.route("/v.html", Response::text("page"));
    // Busy is set before the drag, as while a job runs.
    Busy = true;
    const auto link = BrowserLink(server.url("/v.html"), QStringLiteral("A video"));

    const DragOutcome outcome = DragAndDrop(img1, *link);

    EXPECT_TRUE(outcome.enterAccepted) << "the text is there";
    EXPECT_FALSE(outcome.moveAccepted) << "but nothing may be dropped while a job runs";
    EXPECT_FALSE(outcome.dropAccepted);
    EXPECT_EQ(DroppedUrl, "untouched");
    EXPECT_TRUE(window.shown.empty());
    EXPECT_EQ(server.requestCount(), 0u);
    // The refused drop leaves Busy as it was.
    EXPECT_TRUE(Busy);
}

TEST_F(DropTargetAdapterTest, ADragThatLeavesDropsNothing) {
    // The address is never fetched, because the drag leaves before it drops.
    const auto link = BrowserLink("http://127.0.0.1:1/v.html", QStringLiteral("A video"));
    QDragEnterEvent enter(QPoint(5, 5), kBrowserActions, link.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&pnl3, &enter);
    ASSERT_TRUE(enter.isAccepted());
    // After the leave, the target keeps nothing from the enter, so the stray drop that follows is
    // refused.
    QDragLeaveEvent leave;
    QCoreApplication::sendEvent(&pnl3, &leave);
    QDropEvent drop(QPointF(5, 5), kBrowserActions, link.get(), Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&pnl3, &drop);

    EXPECT_FALSE(drop.isAccepted());
    EXPECT_EQ(DroppedUrl, "untouched");
    EXPECT_TRUE(window.shown.empty());
}

TEST_F(DropTargetAdapterTest, OtherWidgetsAndARevokedPanelOfferNoDropForTheTarget) {
    // A line edit in another window with no target registered; a drag over it must not reach
    // DroppedUrl.
    QWidget window1;
    auto* edt1 = new QLineEdit(&window1);
    const auto link = BrowserLink("http://127.0.0.1:1/v.html", QStringLiteral("A video"));

    // The outcome is ignored; only the shared state is checked at the end.
    DragAndDrop(edt1, *link);
    // Destroying the target revokes the panel: acceptDrops turns false and drops on img1 are
    // refused.
    dropTarget.reset();
    const DragOutcome revoked = DragAndDrop(img1, *link);

    EXPECT_FALSE(revoked.dropAccepted);
    EXPECT_FALSE(pnl3.acceptDrops());
    EXPECT_EQ(DroppedUrl, "untouched");
    EXPECT_TRUE(window.shown.empty());
}

} // namespace
} // namespace vantrel
