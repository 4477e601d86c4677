/*
 * Drives the TForm1 main window end to end against a loopback FixtureServer that serves the start
 * page, the search results, video pages and video bodies, with message boxes answered in advance
 * by ScriptedDialogs and the save folder inside a temporary directory. Each test builds the window
 * in SetUp, or rebuilds it with other limits or other dialogs, and acts on it through mouse, key
 * and drag events sent to child controls found by object name. It then waits with WaitUntil for
 * page loads, worker downloads and boxes to settle. Results are read back from geometry, texts,
 * accessibility interfaces, the server's recorded requests, files under the program folder and the
 * globals Busy, StopRequested and DroppedUrl. TearDown destroys the window before the server, then
 * waits for the count of running workers to reach zero.
 */
#include "app/TForm1.h"

#include "app/LauncherRecorder.h"
#include "app/ScreenCursor.h"
#include "app/ScriptedDialogs.h"
#include "app/TGauge.h"
#include "base/SharedState.h"
#include "jobs/JobControl.h"
#include "jobs/SiteHosts.h"
#include "support/EventLoopWait.h"
#include "support/FixtureServer.h"
#include "support/LinkDrop.h"
#include "support/LogCapture.h"
#include "support/QtPrinters.h"
#include "support/RunningWorkers.h"
#include "support/X11Display.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAccessibleValueInterface>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QTranslator>
#include <QUrl>
#include <QWebEngineView>
#include <QWindow>
#include <algorithm>
#include <atomic>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace vantrel {
namespace {

using test::Cut;
using test::FixtureServer;
using test::Response;
using test::ScriptedDialogs;
using test::WaitUntil;

// The start page's title: SetUp serves it at /blankbreak.html, and ShowAndLoad waits until the
// browser reports it, as proof that the start page has loaded.
constexpr char kStartTitle[] = "Vantrel start page";
// The path at which the tests serve the video body; the thumbnail address that VideoPage writes
// has the same stem, with .jpg in place of .flv.
constexpr char kVideoPath[] = "/thumbs/cats-on-a-treadmill.flv";
// The size in bytes of every generated video body of this size; the finished file must have
// exactly this many bytes.
constexpr std::int64_t kVideoSize = 300000;
// A worker whose server vanished without a word still ends soon.
const JobLimits kWorkerLimits{.workerReadTimeout = 5000};
// The backdrop's colour; the screen checks compare pixels against it to tell where the window's
// outline is cut away and where the window was drawn.
const QColor kDesktopGrey(96, 112, 128);

// Puts kVideoHost as the first path segment, so an address built from this path on the loopback
// server still names the video site's host in its path.
std::string LinkPath() {
    return std::string("/") + kVideoHost + "/index/cats-on-a-treadmill.html";
}

// Press and release go straight to the widget through sendEvent, so the widget has handled both
// when this returns; the window system never sees them.
void Click(QWidget* widget) {
    const QPointF at = QRectF(widget->rect()).center();
    QMouseEvent press(QEvent::MouseButtonPress, at, widget->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &press);
    // The release carries NoButton as the buttons held, because no button is down once it is
    // released.
    QMouseEvent release(QEvent::MouseButtonRelease, at, widget->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &release);
}

// Press and release without modifiers, sent synchronously to the widget itself rather than routed
// by focus.
void PressKey(QWidget* widget, int key) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &release);
}

// A link dragged from the embedded browser and dropped: enter, move and drop, as Qt delivers them.
bool DropLink(QWidget* widget, const std::string& address) {
    // The text is a title and not the address, so a target can only get the link from the URL
    // list.
    QMimeData mime;
    mime.setText(QStringLiteral("Cats on a treadmill"));
    mime.setUrls({QUrl(QString::fromStdString(address))});
    // The drop lands at (30, 30) in the widget's own coordinates; callers assert on the returned
    // value.
    return test::DropOn(widget, mime, QPoint(30, 30));
}

// The outcome of DragOverWindow; when the move is refused both stay false, because the drop is
// then never sent.
struct WindowDrag {
    bool offered = false; // the last move was accepted: the cursor shows that a drop is possible
    // Set only after an accepted move: the drop event itself was accepted.
    bool dropped = false;
};

// A link dragged from another program over `control` and released there, as the window system hands the
// drag to the window: Qt looks for the control under the point that takes drops, and a drag that no control
// takes ends with a leave, not a drop.
WindowDrag DragOverWindow(QWidget* form, QWidget* control, const std::string& address) {
    // Here the text and the URL list both carry the address.
    QMimeData mime;
    mime.setText(QString::fromStdString(address));
    mime.setUrls({QUrl(QString::fromStdString(address))});
    // All three actions are offered, so the target is free to choose any one of them.
    const Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
    // The events go to the QWindow and not to the widget, so Qt's own dispatch finds the widget
    // under the point, as it does for a real drag.
    QWindow* window = form->windowHandle();
    // The form is the top-level widget, so its coordinates are the window's; the point is the
    // control's centre.
    const QPoint at = control->mapTo(form, control->rect().center());
    WindowDrag outcome;
    QDragEnterEvent enter(at, actions, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &enter);
    // The move, one pixel right of the enter point, decides offered: its acceptance is what a real
    // drag's cursor would show.
    QDragMoveEvent move(at + QPoint(1, 0), actions, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &move);
    outcome.offered = move.isAccepted();
    // A refused drag ends with a leave, as the window system sends one, so the form's drag state
    // is not left half open.
    if (!outcome.offered) {
        QDragLeaveEvent leave;
        QCoreApplication::sendEvent(window, &leave);
        return outcome;
    }
    // The drop comes at the move's point, with NoButton, since the button has been released by
    // then.
    QDropEvent drop(QPointF(at + QPoint(1, 0)), actions, &mime, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &drop);
    outcome.dropped = drop.isAccepted();
    return outcome;
}

// A page whose only clue to the video is the embed_video_thumb_url meta tag, which points at the
// loopback server's .jpg thumbnail. The "page names no video" case serves a page that has no such
// tag.
std::string VideoPage(const FixtureServer& server) {
    return "<html><head><meta name=\"embed_video_thumb_url\" content=\"" +
           server.url("/thumbs/cats-on-a-treadmill") + ".jpg\"></head><body>Cats</body></html>";
}

// The window against a loopback server playing the maker's site and the video site, with its video folder
// in a temporary program folder and its message boxes answered in advance.
class TForm1Test : public ::testing::Test {
protected:
    void SetUp() override {
        // The whole fixture depends on the temporary folder, so the test stops here if it could
        // not be made.
        ASSERT_TRUE(folder.isValid());
        // The trailing slash matters, because SavePath appends "My Videos/..." to this string
        // directly.
        programFolder = folder.path().toStdString() + "/";
        server = std::make_unique<FixtureServer>();
        // The start page, whose title is what ShowAndLoad waits for.
        server->route("/blankbreak.html", Response::text(std::string("<html><head><title>") + kStartTitle +
                                                         "</title></head><body>Start</body></html>"));
        // The search page, so that every search the tests make loads a page.
        server->route("/breakse.html", Response::text("<html><head><title>Results</title></head></html>"));
        // The window gets the server's root as its site, the temporary program folder and
        // kWorkerLimits; tests that need other limits or dialogs build their own window.
        form = std::make_unique<TForm1>(dialogs, QString::fromStdString(server->url("")), programFolder,
                                        kWorkerLimits);
    }

    void TearDown() override {
        // The window goes first, while the server still runs.
        form.reset();
        // A worker still running ends once its server is gone; none may outlive the test's folder.
        server.reset();
        // Waits up to 20 s; an EXPECT rather than an ASSERT, so that a worker that lingers fails
        // the test and TearDown still finishes.
        EXPECT_TRUE(WaitUntil([] { return test::RunningWorkers() == 0; }, 20000));
    }

    // Searches the whole tree under the form by object name. A missing control adds a failure that
    // names it and returns null, so callers that go on to use it must assert that it is not null.
    template <class T> T* Control(const char* name) {
        T* control = form->findChild<T*>(QLatin1String(name));
        EXPECT_NE(control, nullptr) << name;
        return control;
    }

    // Shows the window and waits until the start page is on screen.
    void ShowAndLoad() {
        form->show();
        auto* wb1 = Control<QWebEngineView>("wb1");
        // Waits up to 30 s; on failure the message shows the title the browser did reach.
        ASSERT_TRUE(WaitUntil([wb1] { return wb1->title() == QLatin1String(kStartTitle); }, 30000))
            << "title: " << wb1->title().toStdString();
    }

    // The request targets that begin with /breakse.html, in order of arrival; rfind with position
    // 0 is a prefix test. Tests take the count before an action and read the element at that index
    // after it.
    std::vector<std::string> SearchTargets() const {
        std::vector<std::string> targets;
        for (const auto& request : server->requests())
            if (request.target.rfind("/breakse.html", 0) == 0)
                targets.push_back(request.target);
        return targets;
    }

    // Where a finished download is expected; the scratch file while it runs is this path plus
    // ".down".
    std::string SavePath() const { return programFolder + "My Videos/cats-on-a-treadmill.flv"; }
    QString StartSlowDownload();

    // The skin's frame around the client area: the outer size is the client size grown by these
    // margins.
    QMargins Insets() const { return form->skin().clientInsets; }

    // An action of the skin's system menu, found by object name; a missing one adds a failure and
    // gives null.
    QAction* MenuAction(const char* name) {
        auto* action = form->systemMenu()->findChild<QAction*>(QLatin1String(name));
        EXPECT_NE(action, nullptr) << name;
        return action;
    }

    // Every control at its place of the design, relative to its parent; the top panel and the browser
    // share the client area's width, and the browser takes the height below the panel.
    void ExpectDesignPlaces() {
        // The client size is read first, because the browser's and the top panel's widths follow
        // it. Example: with the design client of 826x592 the browser is expected at {0, 161, 826,
        // 431}.
        const QSize client = form->clientArea()->size();
        const Case cases[] = {
            {"wb1", "clientArea", {0, 161, client.width(), client.height() - 161}},
            {"pnl2", "clientArea", {0, 0, client.width(), 161}},
            {"pnl3", "pnl2", {7, 7, 308, 153}},
            {"img1", "pnl3", {4, 0, 300, 150}},
            {"edt1", "pnl2", {315, 47, 225, 21}},
            {"btn1", "pnl2", {549, 41, 141, 31}},
            {"lbl4", "pnl2", {319, 78, 473, 80}},
            {"pnl1", "pnl2", {320, 16, 369, 25}},
            {"lbl2", "pnl1", {0, 0, 74, 25}},
            {"g1", "pnl1", {81, 0, 216, 25}},
            {"Button1", "pnl1", {296, 0, 73, 25}},
        };
        // Each control is checked for both its parent's name and its geometry; the trace names the
        // control in every failure.
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            QWidget* control = Control<QWidget>(c.name);
            ASSERT_NE(control, nullptr);
            ASSERT_NE(control->parentWidget(), nullptr);
            EXPECT_EQ(control->parentWidget()->objectName().toStdString(), c.parent);
            EXPECT_EQ(control->geometry(), c.geometry);
        }
    }

    // The window on screen, over a plain grey desktop that shows its outline.
    bool ShowOverDesktop() {
        // A frameless window the size of the primary screen, painted grey and made anew on each
        // call.
        desktop = std::make_unique<QWidget>(nullptr, Qt::FramelessWindowHint);
        QPalette grey = desktop->palette();
        grey.setColor(QPalette::Window, kDesktopGrey);
        desktop->setPalette(grey);
        desktop->setAutoFillBackground(true);
        desktop->setGeometry(QGuiApplication::primaryScreen()->geometry());
        desktop->show();
        // The backdrop must be exposed before the form is shown, so that the form stacks above it.
        if (!WaitUntil([&] { return desktop->windowHandle() && desktop->windowHandle()->isExposed(); }))
            return false;
        // Raised and activated so the form lies over the backdrop and receives keys.
        form->show();
        form->raise();
        form->activateWindow();
        return WaitUntil([&] { return form->windowHandle() && form->windowHandle()->isExposed(); });
    }

    // One control's expected parent and geometry in ExpectDesignPlaces.
    struct Case {
        const char* name;
        const char* parent;
        QRect geometry;
    };

    // Removed together with its contents when the fixture is destroyed, which is QTemporaryDir's
    // default.
    QTemporaryDir folder;
    std::string programFolder;
    std::unique_ptr<FixtureServer> server;
    // Scripted answers and a record of every box the window shows; tests clear its lists between
    // cases.
    ScriptedDialogs dialogs;
    // Declared after dialogs, which it is given, so it is destroyed before them.
    std::unique_ptr<TForm1> form;
    // Set only by ShowOverDesktop.
    std::unique_ptr<QWidget> desktop;
};

TEST_F(TForm1Test, EveryControlSitsAtItsPlace) {
    form->show();
    EXPECT_EQ(form->objectName(), "Form1");
    // The client area keeps the design size of 826x592 after show.
    EXPECT_EQ(form->clientSize(), QSize(826, 592));
    QWidget* client = form->clientArea();
    ASSERT_NE(client, nullptr);
    EXPECT_EQ(client->parentWidget(), form.get());
    // The client area starts at the skin's left and top insets inside the frame.
    EXPECT_EQ(client->geometry(), QRect(QPoint(Insets().left(), Insets().top()), QSize(826, 592)));
    // Example: with insets of l, t, r and b the frame is (826 + l + r) x (592 + t + b).
    EXPECT_EQ(form->size(), QSize(826, 592).grownBy(Insets()));
    ExpectDesignPlaces();
}

// In each language the texts fit their controls as the layout places them: the steps within the label, every
// button's and label's text within its width, the placeholder within the keyword box. English is the source.
TEST_F(TForm1Test, EachLanguagesTextsFitTheirPlaces) {
    struct Case {
        const char* language;
        const char* search; // the search button's text, which shows the translation was taken
    };
    // Each language's search button text, checked to show that the translation was taken.
    const Case cases[] = {
        {"en", "Search Break Video"},     {"de", "Break-Videos suchen"},       {"fr", "Rechercher sur Break"},
        {"es", "Buscar vídeos de Break"}, {"pt_BR", "Buscar vídeos do Break"}, {"zh_CN", "搜索 Break 视频"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        // A fresh translator for each case; the English source needs none.
        QTranslator translator;
        const bool english = std::string(c.language) == "en";
        if (!english) {
            // The catalogue is compiled into the resources; a language whose file does not load
            // stops the test.
            ASSERT_TRUE(translator.load(
                QStringLiteral(":/vantrel/i18n/vantrel_%1.qm").arg(QLatin1String(c.language))));
            // Installed before the window is built, so the constructor sets the translated texts.
            QCoreApplication::installTranslator(&translator);
        }
        // The old window is destroyed before the new one is made, so only one exists at a time.
        form.reset();
        // Built without kWorkerLimits: these cases start no job.
        form = std::make_unique<TForm1>(dialogs, QString::fromStdString(server->url("")), programFolder);
        // Removed at once: the texts are already set, and the next case starts with no translator
        // installed.
        if (!english)
            QCoreApplication::removeTranslator(&translator);
        EXPECT_EQ(Control<QToolButton>("btn1")->text().toStdString(), c.search);
        auto* lbl4 = Control<QLabel>("lbl4");
        // The height the wrapped steps need at the label's width must not exceed the label's
        // height.
        EXPECT_LE(lbl4->heightForWidth(lbl4->width()), lbl4->height()) << lbl4->text().toStdString();
        for (const char* name : {"btn1", "lbl2", "Button1"}) {
            SCOPED_TRACE(name);
            auto* control = Control<QWidget>(name);
            const QString text = control->property("text").toString();
            // Measured on the trimmed text, so the trailing blank of "Downloading... " does not
            // count; the text plus 8 pixels must fit within the control's width.
            EXPECT_LE(control->fontMetrics().horizontalAdvance(text.trimmed()) + 8, control->width())
                << text.toStdString();
        }
        auto* edt1 = Control<QLineEdit>("edt1");
        // The box holds the placeholder as ordinary text, so its width is measured like a typed
        // text's.
        EXPECT_LE(edt1->fontMetrics().horizontalAdvance(edt1->text()) + 8, edt1->width())
            << edt1->text().toStdString();
    }
}

TEST_F(TForm1Test, TheWindowIsCentredWhiteAndWritesInSmallSansSerif) {
    form->show();
    // The work area, without the parts reserved by panels, is what the window is centred in.
    const QRect desktop = QGuiApplication::primaryScreen()->availableGeometry();
    const QPoint offCentre = form->geometry().center() - desktop.center();
    // A manhattan distance of up to 2 pixels allows for rounding when the sizes are odd.
    EXPECT_LE(offCentre.manhattanLength(), 2) << offCentre.x() << "," << offCentre.y();
    EXPECT_EQ(form->windowTitle(), "Vantrel 1.2");
    EXPECT_EQ(form->captionText(), "Vantrel 1.2") << "the caption shows the whole title";
    // The window's own background and font are the client area's; the frame is the skin's.
    QWidget* client = form->clientArea();
    EXPECT_EQ(client->palette().color(QPalette::Window), QColor(Qt::white));
    EXPECT_TRUE(client->autoFillBackground());
    // Pixel size, not point size, so the result does not depend on the screen's resolution.
    EXPECT_EQ(client->font().pixelSize(), 10);
    EXPECT_EQ(Control<QWidget>("lbl4")->font().pixelSize(), 10) << "the controls take the window's font";
    // The top panel is drawn raised, while the logo panel and the progress strip have no frame at
    // all.
    EXPECT_EQ(Control<QFrame>("pnl2")->frameShadow(), QFrame::Raised);
    EXPECT_EQ(Control<QFrame>("pnl3")->frameShape(), QFrame::NoFrame);
    EXPECT_EQ(Control<QFrame>("pnl1")->frameShape(), QFrame::NoFrame);
}

// A setting's value as the table below writes it: a font as family, pixels and "bold", a colour as #rrggbb.
std::string Describe(const QVariant& value) {
    if (value.metaType().id() == QMetaType::QFont) {
        const QFont font = value.value<QFont>();
        return font.family().toStdString() + " " + std::to_string(font.pixelSize()) + "px" +
               (font.bold() ? " bold" : "");
    }
    if (value.metaType().id() == QMetaType::QColor)
        return value.value<QColor>().name().toStdString();
    return value.toString().toStdString();
}

// The active group of the application's palette, as "#rrggbb", so the expectations follow the
// palette of the running system.
std::string SystemColour(QPalette::ColorRole role) {
    return QGuiApplication::palette().color(QPalette::Active, role).name().toStdString();
}

TEST_F(TForm1Test, TheWindowIsASkinnedFrameWithTheDesignSettings) {
    // Checked through the meta-object by class name.
    EXPECT_TRUE(form->inherits("vantrel::SkinForm"));
    EXPECT_TRUE(form->hasSkin()) << "the built-in skin loads";
    EXPECT_TRUE(form->windowFlags().testFlag(Qt::FramelessWindowHint)) << "no system title bar";
    // Compared as ints, so a failure prints the numbers of the flag sets.
    EXPECT_EQ(int(form->borderIcons()),
              int(SkinForm::SystemMenu | SkinForm::Minimize | SkinForm::Maximize | SkinForm::RollUp));
    struct Case {
        const char* property;
        std::string expected;
    };
    // The system's button shadow is the palette's Dark.
    const Case cases[] = {
        {"defCaptionFont", "Arial 14px bold"},
        {"defCaptionColor", SystemColour(QPalette::ButtonText)},
        {"defInactiveCaptionFont", "Arial 14px bold"},
        {"defInactiveCaptionColor", SystemColour(QPalette::Dark)},
        {"defMenuItemFont", "Arial 14px"},
        {"defMenuItemColor", SystemColour(QPalette::WindowText)},
        {"defMenuItemHeight", "20"},
        {"useDefaultSysMenu", "true"},
        {"magnetic", "false"},
        {"magneticSize", "5"},
        {"minHeight", "0"},
        {"minWidth", "0"},
        {"showObjectHint", "false"},
        {"menusAlphaBlend", "false"},
        {"menusAlphaBlendValue", "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.property);
        const QVariant value = form->property(c.property);
        // An invalid QVariant means the form declares no property by that name.
        ASSERT_TRUE(value.isValid()) << "no such property";
        EXPECT_EQ(Describe(value), c.expected);
    }
    // Shown first, because isVisible is false for any child of a hidden window.
    form->show();
    for (const char* name :
         {"systemMenuButton", "minimizeButton", "maximizeButton", "rollUpButton", "closeButton"}) {
        SCOPED_TRACE(name);
        const auto* button = form->findChild<QAbstractButton*>(QLatin1String(name));
        ASSERT_NE(button, nullptr);
        EXPECT_TRUE(button->isVisible());
        EXPECT_TRUE(button->toolTip().isEmpty()) << "no hints";
    }
    // The minimum size is exactly the skin's smallest, with no larger minimum added on top.
    EXPECT_EQ(form->minimumSize(), QSize(277, 55)) << "the skin's smallest size and no more";
}

TEST_F(TForm1Test, TheOutlineIsCutFromTheSkinsMask) {
    form->show();
    // The outline is checked only once the window is on screen.
    ASSERT_TRUE(WaitUntil([&] { return form->windowHandle() && form->windowHandle()->isExposed(); }));
    const QRegion mask = form->mask();
    ASSERT_FALSE(mask.isEmpty()) << "no outline is set";
    // The mask reaches every edge of the window, so no border strip is cut off.
    EXPECT_EQ(mask.boundingRect(), form->rect());
    const int w = form->width(), h = form->height();
    // Three of the corner pixels must lie outside the mask.
    EXPECT_FALSE(mask.contains(QPoint(0, 0))) << "the rounded corners are cut away";
    EXPECT_FALSE(mask.contains(QPoint(w - 1, 0)));
    EXPECT_FALSE(mask.contains(QPoint(0, h - 1)));
    // Every pixel of the client area must lie inside the outline.
    EXPECT_TRUE(mask.contains(form->clientArea()->geometry())) << "the whole client area shows";
}

TEST_F(TForm1Test, TheLayoutFollowsTheClientArea) {
    struct Step {
        const char* name;
        std::function<void()> act;
        bool maximized;
        // A function, so the expected size is worked out after act has run, from the insets and
        // screen of that moment.
        std::function<QSize()> client;
    };
    const auto designSize = [] { return QSize(826, 592); };
    // A maximised frame fills its screen's work area, so the client area is that area less the
    // insets.
    const auto workArea = [&] { return form->screen()->availableGeometry().size().shrunkBy(Insets()); };
    // The order matters: each restore returns to the size from before its maximise, so the menu's
    // restore brings back the smallest size reached in the step before it.
    const Step steps[] = {
        {"maximised by its button", [&] { Click(Control<QWidget>("maximizeButton")); }, true, workArea},
        {"restored by its button", [&] { Click(Control<QWidget>("maximizeButton")); }, false, designSize},
        {"made larger", [&] { form->resize(1000, 800); }, false,
         [&] { return QSize(1000, 800).shrunkBy(Insets()); }},
        {"made narrower than the top panel", [&] { form->resize(400, 300); }, false,
         [&] { return QSize(400, 300).shrunkBy(Insets()); }},
        {"made as small as it goes", [&] { form->resize(1, 1); }, false,
         [&] { return QSize(277 - Insets().left() - Insets().right(), 0); }},
        {"maximised by the menu's action", [&] { MenuAction("maximizeAction")->trigger(); }, true, workArea},
        {"restored by the menu's action", [&] { MenuAction("restoreAction")->trigger(); }, false,
         [&] { return QSize(277 - Insets().left() - Insets().right(), 0); }},
        {"given the design size back", [&] { form->setClientSize(QSize(826, 592)); }, false, designSize},
    };
    form->show();
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.act();
        // Waits up to 2 s for the resize to settle; the result is not asserted, since the EXPECTs
        // below report what went wrong.
        WaitUntil([&] { return form->clientArea()->size() == step.client(); }, 2000);
        EXPECT_EQ(form->isFrameMaximized(), step.maximized);
        EXPECT_EQ(form->clientArea()->size(), step.client());
        const QSize client = form->clientArea()->size();
        EXPECT_EQ(Control<QWidget>("pnl2")->geometry(), QRect(0, 0, client.width(), 161));
        EXPECT_EQ(Control<QWidget>("wb1")->geometry(),
                  QRect(0, 161, client.width(), std::max(0, client.height() - 161)));
        EXPECT_EQ(Control<QWidget>("edt1")->geometry(), QRect(315, 47, 225, 21)) << "the inner places stay";
    }
    // The last step restores the design size, so every place can be checked again.
    ExpectDesignPlaces();
}

TEST_F(TForm1Test, TheRollUpButtonHidesEverythingBelowTheCaptionAndUnrollingRestoresTheClient) {
    // The strip pnl1 is left out: it is hidden while idle, rolled up or not.
    const char* const shown[] = {"wb1", "pnl2", "pnl3", "img1", "edt1", "btn1", "lbl4"};
    form->show();
    // The geometry to which unrolling must return.
    const QRect normal = form->geometry();
    auto* rollUp = Control<QWidget>("rollUpButton");
    ASSERT_NE(rollUp, nullptr);

    Click(rollUp);
    EXPECT_TRUE(form->isRolledUp());
    // Rolled up, the frame keeps its position and width and is 55 high, the same height as the
    // skin's minimum.
    EXPECT_EQ(form->geometry(), QRect(normal.topLeft(), QSize(normal.width(), 55)))
        << "the caption band alone";
    EXPECT_FALSE(form->clientArea()->isVisible());
    for (const char* name : shown) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(Control<QWidget>(name)->isVisible());
    }

    // The same button unrolls the frame.
    Click(rollUp);
    EXPECT_FALSE(form->isRolledUp());
    EXPECT_EQ(form->geometry(), normal);
    EXPECT_EQ(form->clientSize(), QSize(826, 592));
    EXPECT_TRUE(form->clientArea()->isVisible());
    for (const char* name : shown) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(Control<QWidget>(name)->isVisible());
    }
    EXPECT_FALSE(Control<QWidget>("pnl1")->isVisible()) << "the progress strip stays hidden while idle";
    ExpectDesignPlaces();
}

TEST_F(TForm1Test, OnScreenTheSkinnedFrameSurroundsTheLayout) {
    ASSERT_TRUE(ShowOverDesktop());
    auto* wb1 = Control<QWebEngineView>("wb1");
    // The start page must be loaded so that the browser has something painted.
    ASSERT_TRUE(WaitUntil([wb1] { return wb1->title() == QLatin1String(kStartTitle); }, 30000));
    const QRect frame = form->geometry();
    // The client area's offset from the frame's top-left corner, in the pixels of the grabbed
    // image.
    const QPoint client = form->mapToGlobal(form->clientArea()->pos()) - frame.topLeft();
    // The top panel's background colour, which the grabbed pixel must match.
    const QColor panel = Control<QWidget>("pnl2")->palette().color(QPalette::Window);
    QImage shot;
    // Window id 0 grabs the screen itself at the frame's rectangle, so the backdrop behind a cut
    // corner is included.
    const auto grab = [&](const QRect& area) {
        return form->screen()->grabWindow(0, area.x(), area.y(), area.width(), area.height());
    };
    const auto at = [&](QPoint p) { return shot.pixelColor(p); };
    // Painting reaches the screen some time after the window is exposed.
    const auto look = [&] {
        shot = grab(frame).toImage();
        // The frame's corner is grey, the caption band's middle, 3 pixels down, is not grey, and a
        // point 700 right and 150 down in the client area shows the panel's colour.
        return !shot.isNull() && at({0, 0}) == kDesktopGrey && at({frame.width() / 2, 3}) != kDesktopGrey &&
               at(client + QPoint(700, 150)) == panel;
    };
    // The wait is not asserted; the three EXPECTs below say which part failed, comparing colour
    // names so that failures print readable values.
    WaitUntil(look, 10000);
    ASSERT_FALSE(shot.isNull());
    EXPECT_EQ(at({0, 0}).name(), kDesktopGrey.name()) << "the corner is cut from the outline";
    EXPECT_NE(at({frame.width() / 2, 3}).name(), kDesktopGrey.name()) << "the caption band is drawn";
    EXPECT_EQ(at(client + QPoint(700, 150)).name(), panel.name()) << "the top panel sits in the client area";
}

TEST_F(TForm1Test, ControlsShowTheirTexts) {
    const std::string host = kVideoHost;
    std::string domain = host.rfind("www.", 0) == 0 ? host.substr(4) : host;
    domain[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(domain[0])));
    // The steps are separated by "\r\n\r\n", and the example link is the host followed by the
    // page's path.
    const std::string steps = "Step1: Type keywords above and click \"Search Break Video\" button.\r\n\r\n"
                              "Step2: Drag Break link to the left image.(For example:" +
                              host + "/index/cats-on-a-treadmill.html)\r\n\r\nStep3: Enjoy your " + domain +
                              " video downloading.";
    struct Case {
        const char* name;
        QString text;
        std::string expected;
    };
    const Case cases[] = {
        {"edt1", Control<QLineEdit>("edt1")->text(), "Type Keywords Here"},
        {"btn1", Control<QToolButton>("btn1")->text(), "Search Break Video"},
        {"lbl4", Control<QLabel>("lbl4")->text(), steps},
        {"lbl2", Control<QLabel>("lbl2")->text(), "Downloading... "},
        {"Button1", Control<QPushButton>("Button1")->text(), "Stop"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.text.toStdString(), c.expected);
    }
    // The static text equals the label's, so the label shows StepsText unchanged.
    EXPECT_EQ(TForm1::StepsText().toStdString(), steps);
    EXPECT_NE(steps.find("Enjoy your Break.com video"), std::string::npos) << "with the default host";
}

TEST_F(TForm1Test, TheLogoIsCompiledInAndTheProgressStripHiddenWhileIdle) {
    form->show();
    const auto* img1 = Control<QLabel>("img1");
    ASSERT_NE(img1, nullptr);
    // The pixmap has the label's own size of 300x150, and the label scales its contents to fit.
    EXPECT_EQ(img1->pixmap().size(), QSize(300, 150));
    EXPECT_TRUE(img1->hasScaledContents());
    const QImage logo(QStringLiteral(":/vantrel/logo.bmp"));
    EXPECT_EQ(logo.size(), QSize(300, 150));
    EXPECT_EQ(logo.depth(), 32) << "a 24-bit picture, held by Qt in 32 bits";
    EXPECT_FALSE(logo.hasAlphaChannel());
    EXPECT_FALSE(Control<QWidget>("pnl1")->isVisible());
    EXPECT_TRUE(Control<QWidget>("btn1")->isEnabled());
    // The globals the window shares with its job start out idle: not busy, no stop asked for and
    // no dropped address.
    EXPECT_FALSE(Busy);
    EXPECT_FALSE(StopRequested);
    EXPECT_TRUE(DroppedUrl.empty());
}

TEST_F(TForm1Test, ShowingTheWindowLoadsTheStartPage) {
    ShowAndLoad();
    auto* wb1 = Control<QWebEngineView>("wb1");
    // The browser's address is the start page on the site given to the constructor.
    EXPECT_EQ(wb1->url(), QUrl(QString::fromStdString(server->url("/blankbreak.html"))));
    const auto requests = server->requests();
    ASSERT_FALSE(requests.empty());
    // The first request the server sees is the GET of the start page.
    EXPECT_EQ(requests.front().method, "GET");
    EXPECT_EQ(requests.front().target, "/blankbreak.html");
    EXPECT_EQ(form->StartAddress().toStdString(), server->url("/blankbreak.html"));
}

TEST_F(TForm1Test, TheDefaultSiteIsTheMakersHost) {
    // The maker's host with the http scheme and no path.
    EXPECT_EQ(TForm1::DefaultMakerSite().toStdString(), std::string("http://") + kMakerHost);
}

TEST_F(TForm1Test, SearchesPutTheKeywordsIntoTheAddressAsTyped) {
    struct Case {
        const char* name;
        QString keywords;
        bool byEnter;
        std::string target;
    };
    // The expected targets keep the keywords as typed: blanks are sent as %20 and an ampersand
    // passes through unescaped, so "tom & jerry" gives "q=tom%20&%20jerry".
    const Case cases[] = {
        {"plain, by the button", QStringLiteral("cats"), false, "/breakse.html?q=cats"},
        {"plain, by Enter", QStringLiteral("dogs"), true, "/breakse.html?q=dogs"},
        {"blanks", QStringLiteral("cats on treadmill"), false, "/breakse.html?q=cats%20on%20treadmill"},
        {"ampersand", QStringLiteral("cats&dogs"), true, "/breakse.html?q=cats&dogs"},
        {"blanks and ampersand", QStringLiteral("tom & jerry"), false, "/breakse.html?q=tom%20&%20jerry"},
        {"the placeholder is searched like any words", TForm1::kPlaceholder, false,
         "/breakse.html?q=Type%20Keywords%20Here"},
    };
    ShowAndLoad();
    auto* edt1 = Control<QLineEdit>("edt1");
    auto* btn1 = Control<QToolButton>("btn1");
    auto* wb1 = Control<QWebEngineView>("wb1");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The number of searches so far; the new one will be at this index.
        const std::size_t before = SearchTargets().size();
        edt1->setText(c.keywords);
        if (c.byEnter)
            PressKey(edt1, Qt::Key_Return);
        else
            btn1->click();
        // Waits up to 20 s for the new search to reach the server.
        ASSERT_TRUE(WaitUntil([&] { return SearchTargets().size() > before; }, 20000));
        EXPECT_EQ(SearchTargets()[before], c.target);
        // SearchAddress joins the search page's address and the keywords without escaping; the
        // escaping seen by the server happens later, on the request.
        EXPECT_EQ(form->SearchAddress(c.keywords),
                  QString::fromStdString(server->url("/breakse.html?q=")) + c.keywords);
        // The browser ends on the results page with the same encoded address the server received.
        EXPECT_TRUE(
            WaitUntil([&] { return wb1->url().toEncoded().toStdString() == server->url(c.target); }, 20000))
            << wb1->url().toEncoded().toStdString();
        // After Return the box's text is still there and unchanged.
        EXPECT_EQ(edt1->text(), c.keywords) << "Enter is not swallowed, and the box keeps its text";
    }
}

TEST_F(TForm1Test, AnEmptyBoxSearchesNothing) {
    ShowAndLoad();
    auto* edt1 = Control<QLineEdit>("edt1");
    edt1->clear();
    Control<QToolButton>("btn1")->click();
    // Key_Enter here, while the other test uses Key_Return; neither may search an empty box.
    PressKey(edt1, Qt::Key_Enter);
    // Whatever comes next is the first search: the empty ones sent nothing.
    edt1->setText(QStringLiteral("after"));
    Control<QToolButton>("btn1")->click();
    ASSERT_TRUE(WaitUntil([&] { return !SearchTargets().empty(); }, 20000));
    // Exactly one search arrived, which shows that both empty attempts sent nothing.
    EXPECT_EQ(SearchTargets(), std::vector<std::string>{"/breakse.html?q=after"});
}

TEST_F(TForm1Test, ClickingTheBoxRemovesOnlyTheUnchangedPlaceholder) {
    struct Case {
        const char* name;
        QString before;
        QString after;
    };
    // Only the exact placeholder is cleared on a click; an extra blank or a change of case counts
    // as the user's words and stays.
    const Case cases[] = {
        {"placeholder", TForm1::kPlaceholder, QString()},
        {"other words", QStringLiteral("cats"), QStringLiteral("cats")},
        {"placeholder with a blank more", TForm1::kPlaceholder + QLatin1Char(' '),
         TForm1::kPlaceholder + QLatin1Char(' ')},
        {"placeholder in small letters", TForm1::kPlaceholder.toLower(), TForm1::kPlaceholder.toLower()},
        {"empty", QString(), QString()},
    };
    form->show();
    auto* edt1 = Control<QLineEdit>("edt1");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        edt1->setText(c.before);
        // Clicked as the user does; the box is cleared by the press or release handling, not by
        // focus alone.
        Click(edt1);
        EXPECT_EQ(edt1->text(), c.after);
    }
}

TEST_F(TForm1Test, ADropOnTheLogoRunsToTheFinishedQuestion) {
    struct Case {
        const char* name;
        bool answer;
        std::vector<std::string> folders;
    };
    // Yes gives exactly one folder opened, the program's My Videos folder with its trailing slash;
    // No opens none.
    const Case cases[] = {
        {"Yes opens the folder", true, {programFolder + "My Videos/"}},
        {"No leaves it closed", false, {}},
    };
    // The page points at the thumbnail, and the video is served in full at kVideoPath.
    server->route(LinkPath(), Response::text(VideoPage(*server)));
    server->route(kVideoPath, Response::generated(kVideoSize));
    form->show();
    auto* img1 = Control<QWidget>("img1");
    auto* pnl1 = Control<QWidget>("pnl1");
    auto* btn1 = Control<QWidget>("btn1");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts with empty records, one scripted answer, and no file left from the case
        // before.
        dialogs.questions.clear();
        dialogs.folders.clear();
        dialogs.answers = {c.answer};
        QFile::remove(QString::fromStdString(SavePath()));

        // The page is fetched during the drop, so by the time DropLink returns the job is running
        // and the strip is up.
        ASSERT_TRUE(DropLink(img1, server->url(LinkPath())));
        EXPECT_EQ(DroppedUrl, server->url(LinkPath()));
        EXPECT_TRUE(pnl1->isVisible()) << "the worker runs";
        EXPECT_TRUE(Busy);

        // Up to 30 s for the whole download and the finished question.
        ASSERT_TRUE(WaitUntil([&] { return !dialogs.questions.empty(); }, 30000));
        EXPECT_EQ(dialogs.questions[0].caption, "Congratulation");
        // The full saved path appears in the question's text.
        EXPECT_EQ(dialogs.questions[0].text, "Download finished. The video is saved as " + SavePath() +
                                                 ". Do you want to open the folder to view the video?");
        EXPECT_EQ(dialogs.folders, c.folders);
        EXPECT_TRUE(dialogs.messages.empty());
        // The finished file has the full size, and the scratch ".down" file is gone, renamed or
        // removed.
        EXPECT_EQ(QFileInfo(QString::fromStdString(SavePath())).size(), kVideoSize);
        EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(SavePath() + ".down")));
        // The gauge is left at 100 after the strip is hidden.
        EXPECT_EQ(Control<TGauge>("g1")->progress(), 100);
        EXPECT_FALSE(pnl1->isVisible());
        EXPECT_TRUE(btn1->isEnabled());
        EXPECT_FALSE(Busy);
    }
    QFile video(QString::fromStdString(SavePath()));
    ASSERT_TRUE(video.open(QIODevice::ReadOnly));
    // Compared with ==, so a failure does not print both 300000-byte strings.
    EXPECT_TRUE(video.readAll().toStdString() == FixtureServer::patternBytes(kVideoSize))
        << "the bytes served";
}

TEST_F(TForm1Test, FailedJobsSayWhy) {
    struct Case {
        const char* name;
        std::string dropped;
        Response page;
        Response video;
        bool workerStarts;
        std::vector<std::string> messages;
    };
    // The first address is a path with no route on the server; the second serves a page without
    // the meta tag; the third finds the video page but gets a 404 for the video. Only the third
    // reaches the worker.
    const Case cases[] = {
        {"the page cannot be fetched",
         server->url("/missing/" + std::string(kVideoHost) + "/index/a.html"),
         Response::text(""),
         Response::text(""),
         false,
         {JobControl::kDownloadError}},
        {"the page names no video",
         server->url(LinkPath()),
         Response::text("<html>nothing</html>"),
         Response::text(""),
         false,
         {JobControl::kNoVideo}},
        {"the video cannot be fetched",
         server->url(LinkPath()),
         Response::text(VideoPage(*server)),
         Response::text("gone", 404, "Not Found"),
         true,
         {JobControl::kDownloadError}},
    };
    form->show();
    auto* pnl1 = Control<QWidget>("pnl1");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dialogs.messages.clear();
        // Both routes are replaced in every case, so nothing of the case before is served.
        server->route(LinkPath(), c.page);
        server->route(kVideoPath, c.video);

        ASSERT_TRUE(DropLink(Control<QWidget>("img1"), c.dropped));
        // Whether the strip is up is decided during the drop: it shows only when the page named a
        // video and the worker started.
        EXPECT_EQ(pnl1->isVisible(), c.workerStarts);
        // Up to 30 s for the job to end, whichever way it fails.
        ASSERT_TRUE(WaitUntil([&] { return !Busy; }, 30000));

        EXPECT_EQ(dialogs.messages, c.messages);
        EXPECT_TRUE(dialogs.questions.empty());
        EXPECT_FALSE(pnl1->isVisible());
        EXPECT_TRUE(Control<QWidget>("btn1")->isEnabled());
        // No file is saved under the final name after any failure.
        EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(SavePath())));
    }
}

// Drops the link of a large video sent slowly and waits until its first bytes are in the scratch file,
// whose path it gives; empty when the download did not get that far.
QString TForm1Test::StartSlowDownload() {
    // A 64 MiB body sent with 20 ms between blocks lasts far longer than any of the tests that use
    // it.
    Response slow = Response::generated(64 * 1024 * 1024);
    slow.blockDelay = std::chrono::milliseconds(20);
    server->route(LinkPath(), Response::text(VideoPage(*server)));
    server->route(kVideoPath, slow);
    form->show();
    // The scratch file beside the final path, which holds the bytes while the download runs.
    const QString scratch = QString::fromStdString(SavePath() + ".down");
    // An empty result means either the drop was refused or no byte reached the scratch file within
    // 20 s; callers assert on it.
    if (!DropLink(Control<QWidget>("img1"), server->url(LinkPath())) ||
        !WaitUntil([&] { return QFileInfo(scratch).size() > 0; }, 20000))
        return {};
    return scratch;
}

TEST_F(TForm1Test, StopEndsTheDownloadSilently) {
    const QString scratch = StartSlowDownload();
    ASSERT_FALSE(scratch.isEmpty()) << "the download did not start";
    // Stop is pressed mid-download.
    Control<QPushButton>("Button1")->click();

    ASSERT_TRUE(WaitUntil([] { return !Busy; }, 20000));
    EXPECT_TRUE(dialogs.messages.empty());
    EXPECT_TRUE(dialogs.questions.empty());
    EXPECT_FALSE(Control<QWidget>("pnl1")->isVisible());
    // The stop request is cleared again once the job has ended.
    EXPECT_FALSE(StopRequested);
    EXPECT_TRUE(WaitUntil([] { return test::RunningWorkers() == 0; }, 20000));
    // A stopped download keeps nothing: neither the scratch file nor the final file exists.
    EXPECT_FALSE(QFileInfo::exists(scratch));
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(SavePath())));
}

// The system's proxy comes from a PAC script whose host accepts and never answers: the job still ends, at
// the worker's limit with the download error, or at once and silently at Stop; never by a direct fetch.
TEST_F(TForm1Test, APacHostThatNeverAnswersEndsTheJobAtTheLimitOrAtStop) {
    FixtureServer pacHost;
    // The PAC host accepts the request and stalls, never sending an answer.
    auto stall = Response::text("");
    stall.cut = Cut::Stall;
    stall.cutAt = -1;
    pacHost.route("/proxy.pac", stall);
    server->route(LinkPath(), Response::text(VideoPage(*server)));
    server->route(kVideoPath, Response::generated(kVideoSize));
    struct Case {
        const char* name;
        bool stop;
        int limit; // the worker's, in ms
    } cases[] = {{"the limit", false, 2000}, {"Stop", true, 60000}};
    // The destructor removes the proxy variable and the logging rules, even when an ASSERT leaves
    // the test early.
    struct ProxySetting {
        ~ProxySetting() {
            unsetenv("http_proxy");
            QLoggingCategory::setFilterRules(QString());
        }
    } setting;
    // Why the job failed is logged by job control, as info.
    QLoggingCategory::setFilterRules(QStringLiteral("vantrel.jobs.info=true"));
    // The PAC host lives through both cases, so the count of requests it expects keeps rising.
    std::size_t asked = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Rebuilt with the case's limit for both the read and the proxy look-up.
        form.reset();
        form = std::make_unique<TForm1>(
            dialogs, QString::fromStdString(server->url("")), programFolder,
            JobLimits{.workerReadTimeout = c.limit, .workerProxyLookUpTimeout = c.limit});
        form->show();
        // Set for each case after the window is built; the destructor of setting removes it at the
        // end.
        setenv("http_proxy", ("pac+" + pacHost.url("/proxy.pac")).c_str(), 1);
        dialogs.messages.clear();
        dialogs.messageDetails.clear();
        // An ASSERT inside the lambda returns from the lambda only, and the checks after LoggedBy
        // still run.
        const test::Logged logged = test::LoggedBy([&] {
            ASSERT_TRUE(DropLink(Control<QWidget>("img1"), server->url(LinkPath())));
            // The job asks the PAC host before anything else can go on.
            ASSERT_TRUE(pacHost.waitForRequests(++asked)) << "the look-up asks the PAC host";
            if (c.stop)
                Control<QPushButton>("Button1")->click();
            ASSERT_TRUE(WaitUntil([] { return !Busy; }, 30000));
            EXPECT_TRUE(WaitUntil([] { return test::RunningWorkers() == 0; }, 20000));
        });
        if (c.stop) {
            EXPECT_TRUE(dialogs.messages.empty());
        } else {
            // At the limit the job ends with the download error.
            EXPECT_EQ(dialogs.messages, std::vector<std::string>{JobControl::kDownloadError});
            const QString why = logged.lines.join(u'\n');
            // The log gives both the PAC script's address and the timeout as the reason.
            EXPECT_TRUE(why.contains(
                QString::fromStdString("Could not fetch the PAC script at " + pacHost.url("/proxy.pac"))))
                << why.toStdString();
            EXPECT_TRUE(why.contains(QLatin1String("timed out"))) << why.toStdString();
            // The box offers the reason that the log has as its details.
            ASSERT_EQ(dialogs.messageDetails.size(), 1u);
            EXPECT_NE(dialogs.messageDetails[0].find("Could not fetch the PAC script at " +
                                                     pacHost.url("/proxy.pac")),
                      std::string::npos)
                << dialogs.messageDetails[0];
            // The details offered in the box are the same text the log holds.
            EXPECT_TRUE(why.contains(QString::fromStdString(dialogs.messageDetails[0]))) << why.toStdString();
        }
        EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(SavePath())));
        // The video path is never requested at the server itself, so no direct fetch replaced the
        // unreachable proxy.
        for (const auto& request : server->requests())
            EXPECT_NE(request.target, kVideoPath) << "never a direct connection instead of the proxy";
    }
}

TEST_F(TForm1Test, AfterStopTheFocusIsOnTheLogoAndAScreenReaderIsToldOfTheStop) {
    const QString scratch = StartSlowDownload();
    ASSERT_FALSE(scratch.isEmpty()) << "the download did not start";
    // The window must be active, because the key goes through the window to the focused control.
    form->activateWindow();
    ASSERT_TRUE(WaitUntil([&] { return form->isActiveWindow(); }));
    auto* Button1 = Control<QPushButton>("Button1");
    // Tab reason, as if the user had tabbed to Stop.
    Button1->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(WaitUntil([Button1] { return Button1->hasFocus(); }));
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    // Qt's own announcement: what it hands to the screen reader's bridge.
    static QStringList announced;
    announced.clear();
    QAccessible::installUpdateHandler([](QAccessibleEvent* event) {
        if (event->type() == QAccessible::Announcement)
            announced << static_cast<QAccessibleAnnouncementEvent*>(event)->message();
    });
    // Space presses the focused Stop button.
    QTest::keyClick(form->windowHandle(), Qt::Key_Space);

    ASSERT_TRUE(WaitUntil([] { return !Busy; }, 20000));
    // Once the strip is hidden, focus moves to the logo panel.
    EXPECT_TRUE(Control<QWidget>("pnl3")->hasFocus()) << "not into the browser's hidden parts";
    EXPECT_TRUE(WaitUntil([] { return !announced.isEmpty(); }));
    // The handler is removed before the list is read, so no later event is added.
    QAccessible::installUpdateHandler(nullptr);
    EXPECT_EQ(announced.join(u'\n').toStdString(), "Download stopped");
    EXPECT_EQ(form->findChild<QWidget*>(QStringLiteral("stopNotice")), nullptr) << "no stand-in";
#else
    // Before Qt 6.8 the window uses a notice widget, hidden until a stop.
    auto* notice = Control<QWidget>("stopNotice");
    ASSERT_FALSE(notice->isVisible());
    QTest::keyClick(form->windowHandle(), Qt::Key_Space);

    ASSERT_TRUE(WaitUntil([] { return !Busy; }, 20000));
    EXPECT_TRUE(Control<QWidget>("pnl3")->hasFocus()) << "not into the browser's hidden parts";
    ASSERT_TRUE(WaitUntil([notice] { return notice->isVisible(); }));
    // The notice is exposed as a Notification whose name is the message, while its size stays
    // empty.
    QAccessibleInterface* told = QAccessible::queryAccessibleInterface(notice);
    ASSERT_NE(told, nullptr);
    EXPECT_EQ(told->role(), QAccessible::Notification);
    EXPECT_EQ(told->text(QAccessible::Name).toStdString(), "Download stopped");
    EXPECT_TRUE(notice->size().isEmpty()) << "nothing of it shows";
#endif
    EXPECT_TRUE(dialogs.messages.empty()) << "no box";
}

TEST_F(TForm1Test, AfterABoxTheFocusIsBackWhereItWasOrOnTheLogoWhenThatGoesWithTheStrip) {
    struct Case {
        const char* name;
        const char* focused;
        const char* after;
    };
    // Focus returns to where it was, except from Stop, which is hidden with the strip; in that
    // case it goes to the logo panel.
    const Case cases[] = {
        {"the keyword box", "edt1", "edt1"},
        {"the logo", "pnl3", "pnl3"},
        {"Stop, which goes with the strip", "Button1", "pnl3"},
    };
    form->show();
    form->activateWindow();
    ASSERT_TRUE(WaitUntil([&] { return form->isActiveWindow(); }));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The strip is shown, so that Button1 is visible and can take focus.
        form->SetProgressStripVisible(true);
        auto* focused = Control<QWidget>(c.focused);
        focused->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(WaitUntil([focused] { return focused->hasFocus(); }));
        // ScriptedDialogs answers the box at once, so focus is checked right after.
        form->ShowMessage(JobControl::kDownloadError, JobMessage::DownloadError, {});
        EXPECT_TRUE(Control<QWidget>(c.after)->hasFocus());
        // Hiding the strip afterwards leaves the focus where the box put it.
        form->SetProgressStripVisible(false);
        EXPECT_TRUE(Control<QWidget>(c.after)->hasFocus());
    }
}

TEST_F(TForm1Test, ClosingTheWindowMidDownloadStopsAndJoinsTheWorker) {
    const QString scratch = StartSlowDownload();
    ASSERT_FALSE(scratch.isEmpty()) << "the download did not start";

    // Closed mid-download, then destroyed.
    form->close();
    form.reset();

    // Stopped the one way, and its thread joined before the window was gone.
    EXPECT_EQ(test::RunningWorkers(), 0) << "the close waits for the worker";
    EXPECT_TRUE(QFileInfo::exists(scratch)) << "the scratch file of the cut-off video stays";
    const qint64 sizeAtClose = QFileInfo(scratch).size();
    // Nothing writes the scratch file any more, and nothing reaches the closed window.
    WaitUntil([] { return false; }, 300);
    EXPECT_EQ(QFileInfo(scratch).size(), sizeAtClose);
    EXPECT_TRUE(dialogs.messages.empty());
    EXPECT_TRUE(dialogs.questions.empty());
    // Removed so the next window finds no scratch file.
    QFile::remove(scratch);

    // A new window starts from a clean state and works.
    form = std::make_unique<TForm1>(dialogs, QString::fromStdString(server->url("")), programFolder);
    EXPECT_FALSE(Busy);
    ShowAndLoad();
}

TEST_F(TForm1Test, TheKeywordBoxOffersNoDropForTheTarget) {
    form->show();
    auto* edt1 = Control<QLineEdit>("edt1");
    edt1->clear();
    // The result is ignored, because the box may refuse the drop.
    DropLink(edt1, server->url(LinkPath()));
    // A 100 ms pause, running the event loop, for anything the drop might have set off.
    WaitUntil([] { return false; }, 100);
    EXPECT_TRUE(DroppedUrl.empty());
    EXPECT_TRUE(dialogs.messages.empty());
    EXPECT_FALSE(Busy);
    // The link's page was never requested.
    for (const auto& request : server->requests())
        EXPECT_NE(request.target, LinkPath()) << "no page fetched";
}

TEST_F(TForm1Test, OnlyTheLogoPanelTakesADroppedLink) {
    struct Case {
        const char* name;
        bool takes;
    };
    // The progress strip's controls first, while it is shown; then the logo, whose job hides it again.
    const Case cases[] = {
        {"edt1", false}, {"btn1", false},    {"lbl4", false}, {"pnl2", false}, {"lbl2", false},
        {"g1", false},   {"Button1", false}, {"img1", true},  {"pnl3", true},
    };
    // A page without the meta tag, so a taken drop ends with kNoVideo and starts no worker.
    server->route(LinkPath(), Response::text("<html>nothing</html>"));
    ASSERT_TRUE(ShowOverDesktop());
    // Forced visible so that the strip's controls can be found under the point.
    form->SetProgressStripVisible(true);
    auto* edt1 = Control<QLineEdit>("edt1");
    // The box holds known words, so any text pasted into it would show.
    edt1->setText(QStringLiteral("cats"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DroppedUrl.clear();
        dialogs.messages.clear();
        QWidget* control = Control<QWidget>(c.name);
        ASSERT_NE(control, nullptr);
        // DragOverWindow finds the control by position, so it must be visible.
        ASSERT_TRUE(control->isVisible());

        const WindowDrag drag = DragOverWindow(form.get(), control, server->url(LinkPath()));

        EXPECT_EQ(drag.offered, c.takes);
        EXPECT_EQ(drag.dropped, c.takes);
        // Only a taken drop sets the address; a refused one leaves it empty.
        EXPECT_EQ(DroppedUrl, c.takes ? server->url(LinkPath()) : "");
        EXPECT_EQ(dialogs.messages,
                  c.takes ? std::vector<std::string>{JobControl::kNoVideo} : std::vector<std::string>{});
        EXPECT_EQ(edt1->text().toStdString(), "cats") << "nothing pasted into the keywords";
        EXPECT_FALSE(Busy);
    }
}

TEST_F(TForm1Test, TheMakersServerGetsTheKeywordsAsTyped) {
    struct Case {
        const char* name;
        QString keywords;
        std::string requestLine;
    };
    const Case cases[] = {
        {"blanks and an ampersand", QStringLiteral("cats & dogs"),
         "GET /breakse.html?q=cats%20&%20dogs HTTP/1.1"},
        {"a lone percent beside a typed escape", QStringLiteral("50% a%26b"),
         "GET /breakse.html?q=50%25%20a%26b HTTP/1.1"},
        {"a word beyond ASCII", QStringLiteral("K\u00e4tzchen"),
         "GET /breakse.html?q=K%C3%A4tzchen HTTP/1.1"},
    };
    const auto searches = [&] {
        std::vector<std::string> lines;
        for (const auto& request : server->requests())
            if (request.target.rfind("/breakse.html", 0) == 0)
                lines.push_back(request.raw.substr(0, request.raw.find("\r\n")));
        return lines;
    };
    ShowAndLoad();
    auto* edt1 = Control<QLineEdit>("edt1");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t before = searches().size();
        edt1->setText(c.keywords);
        Control<QToolButton>("btn1")->click();
        ASSERT_TRUE(WaitUntil([&] { return searches().size() > before; }, 20000));
        EXPECT_EQ(searches()[before], c.requestLine);
    }
}

TEST_F(TForm1Test, TheBusyCursorIsUpWhileThePageIsFetched) {
    // The handler runs while the UI thread waits in the fetch: nothing of Qt's runs to send the cursor then.
    std::atomic<int> cursorAtFetch{-1};
    std::mutex onScreenLock; // guards onScreenAtFetch, written on the server's thread
    std::optional<test::ScreenCursor> onScreenAtFetch;
    // The handler runs on the server's thread while the window's thread waits in the fetch.
    server->route(LinkPath(), [&](const test::Request&) {
        const QCursor* cursor = QGuiApplication::overrideCursor();
        // With no override cursor it records BitmapCursor + 1, which is not WaitCursor's value, so
        // the check below fails.
        cursorAtFetch = cursor ? int(cursor->shape()) : int(Qt::BitmapCursor) + 1;
        const std::lock_guard lock(onScreenLock);
        // What the X server shows at this moment, read while Qt's thread is blocked in the fetch.
        onScreenAtFetch = test::ScreenCursor::Current();
        return Response::text("<html>nothing</html>");
    });
    ASSERT_TRUE(ShowOverDesktop());
    // No override cursor may be set before the drop.
    ASSERT_EQ(QGuiApplication::overrideCursor(), nullptr);
    // The pointer over the window, where its cursor shows: the arrow, as the X server has it.
    auto* lbl4 = Control<QWidget>("lbl4");
    // The pointer is put over the window, so the cursor shown is the window's own.
    QCursor::setPos(lbl4->mapToGlobal(lbl4->rect().center()));
    // Flushes to the X server before its cursor is read.
    QGuiApplication::sync();
    const auto before = test::ScreenCursor::Current();
    ASSERT_TRUE(before.has_value()) << "no cursor from the X server";

    ASSERT_TRUE(DropLink(Control<QWidget>("img1"), server->url(LinkPath())));

    // The fetch ran inside the drop, so the value is set by the time DropLink returns.
    EXPECT_EQ(cursorAtFetch, int(Qt::WaitCursor));
    {
        const std::lock_guard lock(onScreenLock);
        ASSERT_TRUE(onScreenAtFetch.has_value());
        // Whichever frame of the wait cursor is up, it is not the arrow.
        EXPECT_NE(onScreenAtFetch, before) << "the X server shows another cursor during the fetch";
    }
    // The page names no video, so the job ends with that box.
    EXPECT_EQ(dialogs.messages, std::vector<std::string>{JobControl::kNoVideo});
    // The override is removed once the fetch is done.
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr) << "the cursor is restored";
    EXPECT_TRUE(test::ScreenCursor::Current() == before) << "the X server shows the arrow again";
}

// Readable names for the roles the tests expect, so that failures print words; any other role
// prints as "role" and its number.
std::string RoleName(QAccessible::Role role) {
    switch (role) {
    case QAccessible::EditableText:
        return "editable text";
    case QAccessible::Button:
        return "button";
    case QAccessible::ProgressBar:
        return "progress bar";
    case QAccessible::Border:
        return "border"; // what Qt makes of a plain frame
    case QAccessible::ButtonMenu:
        return "button with menu";
    case QAccessible::Grouping:
        return "grouping";
    case QAccessible::Window:
        return "window";
    default:
        return "role " + std::to_string(int(role));
    }
}

TEST_F(TForm1Test, ControlsTellAssistiveTechnologyWhatTheyAre) {
    struct Case {
        const char* control;
        std::string name;
        std::string description;
        std::string role;
    };
    const Case cases[] = {
        {"edt1", "Keywords", "Words to search the video site for; Enter searches", "editable text"},
        {"btn1", "Search Break Video", "Shows the videos that match the keywords in the browser below",
         "button"},
        {"pnl3", "Drop a video link here",
         "Drag the link of a video page here to download its video, or copy the link and press Ctrl+V here, "
         "or choose \"Paste link\" from this panel's menu",
         "button with menu"},
        {"pnl1", "Download progress strip", "Shown while a video downloads", "grouping"},
        {"g1", "Download progress", "Percentage of the video downloaded", "progress bar"},
        {"Button1", "Stop", "Stops the download and keeps no part of the video", "button"},
    };
    form->show();
    // The strip is shown and the gauge set to 37, so that g1 and Button1 can be queried and the
    // gauge's value is known.
    form->SetProgressStripVisible(true);
    form->SetGauge(37);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.control);
        QAccessibleInterface* control = QAccessible::queryAccessibleInterface(Control<QWidget>(c.control));
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(control->text(QAccessible::Name).toStdString(), c.name);
        EXPECT_EQ(control->text(QAccessible::Description).toStdString(), c.description);
        EXPECT_EQ(RoleName(control->role()), c.role);
    }
    // A window of panels: no frame inside the window, where a screen reader would take it for the window.
    EXPECT_EQ(RoleName(QAccessible::queryAccessibleInterface(form.get())->role()), "window");
    for (const char* panel : {"clientArea", "pnl2"}) {
        SCOPED_TRACE(panel);
        EXPECT_EQ(RoleName(QAccessible::queryAccessibleInterface(Control<QWidget>(panel))->role()),
                  "grouping");
    }
    QAccessibleInterface* g1 = QAccessible::queryAccessibleInterface(Control<QWidget>("g1"));
    ASSERT_NE(g1, nullptr);
    // The gauge's value runs from 0 to 100 and is read out as "37%".
    QAccessibleValueInterface* value = g1->valueInterface();
    ASSERT_NE(value, nullptr) << "the gauge has a value";
    EXPECT_EQ(value->minimumValue().toInt(), 0);
    EXPECT_EQ(value->maximumValue().toInt(), 100);
    EXPECT_EQ(value->currentValue().toInt(), 37);
    EXPECT_EQ(g1->text(QAccessible::Value).toStdString(), "37%");
}

// Scripted message boxes that, as each one appears, give the dock's last word a moment to arrive (a real box
// runs the event loop too) and note whether the progress had gone from the dock by then.
class DockWatchingDialogs : public ScriptedDialogs {
public:
    explicit DockWatchingDialogs(const test::LauncherRecorder& recorder) : m_recorder(recorder) {}

    // The dock's state is recorded before the scripted box answers, as the state at the moment the
    // box would open.
    void showMessage(const QString& text, const QString& details) override {
        dockClearedAtBox.push_back(DockCleared());
        ScriptedDialogs::showMessage(text, details);
    }
    bool askYesNo(const QString& text, const QString& caption) override {
        dockClearedAtBox.push_back(DockCleared());
        return ScriptedDialogs::askYesNo(text, caption);
    }

    std::vector<bool> dockClearedAtBox;

private:
    // Waits up to 5 s, running the event loop, for the last recorded update to hide the progress;
    // false on a timeout.
    bool DockCleared() const {
        return WaitUntil(
            [&] {
                const auto& updates = m_recorder.updates;
                return !updates.empty() && updates.back().visible == false;
            },
            5000);
    }

    // Held by reference, so the recorder must outlive these dialogs.
    const test::LauncherRecorder& m_recorder;
};

TEST_F(TForm1Test, TheDockMirrorsTheGaugeWhileADownloadRunsAndLetsGoAtEveryEnd) {
    test::LauncherRecorder recorder;
    // The test is skipped when the recorder cannot listen on a session bus.
    if (!recorder.listening())
        GTEST_SKIP() << "no session bus: ctest runs the window's tests under dbus-run-session";
    DockWatchingDialogs watched(recorder);
    enum class End { Finished, Failed, Stopped, Closed };
    struct Case {
        const char* name;
        Response video;
        End end;
        int bodies; // the bodies whose progress the gauge shows; 0: not looked at
    };
    // Sent slowly enough for the window to see each body's progress.
    Response redirect = Response::redirect(302, server->url("/real.flv"));
    redirect.bodySize = 200000;
    redirect.blockDelay = std::chrono::milliseconds(10);
    Response real = Response::generated(kVideoSize);
    real.blockDelay = std::chrono::milliseconds(10);
    Response slow = Response::generated(64 * 1024 * 1024);
    slow.blockDelay = std::chrono::milliseconds(20);
    const Case cases[] = {
        {"finished", Response::generated(kVideoSize), End::Finished, 1},
        {"a redirect's body, then the video's", redirect, End::Finished, 2},
        {"failed", Response::text("gone", 404, "Not Found"), End::Failed, 0},
        {"stopped", slow, End::Stopped, 0},
        {"window closed", slow, End::Closed, 0},
    };
    server->route(LinkPath(), Response::text(VideoPage(*server)));
    server->route("/real.flv", real);
    const QString scratch = QString::fromStdString(SavePath() + ".down");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a new window; assigning destroys the one before, unless the Closed case
        // has already reset it.
        form = std::make_unique<TForm1>(watched, QString::fromStdString(server->url("")), programFolder,
                                        kWorkerLimits);
        form->show();
        server->route(kVideoPath, c.video);
        // Updates are cleared after the window is shown, so only the job's updates are counted.
        recorder.updates.clear();
        watched.dockClearedAtBox.clear();
        QFile::remove(QString::fromStdString(SavePath()));

        auto* g1 = Control<TGauge>("g1");
        std::vector<double> gauge;
        // Notes the gauge's fraction only while busy, and only when it differs from the last value
        // noted.
        auto sample = [&] {
            const double value = g1->progress() / 100.0;
            if (Busy && (gauge.empty() || gauge.back() != value))
                gauge.push_back(value);
        };
        ASSERT_TRUE(DropLink(Control<QWidget>("img1"), server->url(LinkPath())));
        // For a stop or a close, the end is brought about once bytes have reached the scratch
        // file, sampling the gauge while waiting.
        if (c.end == End::Stopped || c.end == End::Closed) {
            ASSERT_TRUE(WaitUntil(
                [&] {
                    sample();
                    return QFileInfo(scratch).size() > 0;
                },
                20000));
            if (c.end == End::Stopped) {
                Control<QPushButton>("Button1")->click();
            } else {
                form->close();
                form.reset();
            }
        }
        // A closed window's job never ends: nothing reaches the window any more.
        ASSERT_TRUE(WaitUntil(
            [&] {
                // With the window gone there is no Busy to wait for.
                if (!form)
                    return true;
                sample();
                return !Busy;
            },
            30000));
        // -1 means there is no gauge left to compare with.
        const double last = form ? g1->progress() / 100.0 : -1;
        // Whatever the end, the last update must hide the progress, within 5 s.
        ASSERT_TRUE(WaitUntil(
            [&] { return !recorder.updates.empty() && recorder.updates.back().visible == false; }, 5000))
            << "the dock still shows the progress";

        // The dock knows the program by its desktop entry's id.
        const auto& updates = recorder.updates;
        for (const auto& update : updates) {
            // Every update carries the signature "(sa{sv})" and the program's desktop entry as its
            // URI.
            EXPECT_EQ(update.signature.toStdString(), "(sa{sv})");
            EXPECT_EQ(update.appUri.toStdString(), "application://com.vantrel_soft.Vantrel.desktop");
        }
        // At least one update that shows the progress and one that hides it.
        ASSERT_GE(updates.size(), 2u);
        EXPECT_EQ(updates.front().visible, true) << "shown with the progress strip";
        EXPECT_EQ(updates.front().progress, 0.0);
        // Every update before the last shows the progress; the last takes it away.
        std::vector<double> progress;
        // Every update except the last shows the progress and carries a value.
        for (std::size_t i = 0; i + 1 < updates.size(); ++i) {
            EXPECT_EQ(updates[i].visible, true) << "update " << i;
            ASSERT_TRUE(updates[i].progress.has_value()) << "update " << i;
            progress.push_back(*updates[i].progress);
        }
        // Sent only when the gauge changes: each body's values rise, and a new body starts again lower.
        int bodies = 1;
        std::size_t inBody = 1;
        for (std::size_t i = 1; i < progress.size(); ++i) {
            EXPECT_NE(progress[i], progress[i - 1]) << "update " << i << " repeats the one before";
            if (progress[i] < progress[i - 1]) {
                ++bodies;
                inBody = 0;
            }
            // Whole percents from 0 to 100 give at most 101 distinct values per body.
            EXPECT_LE(++inBody, 101u) << "at most 101 updates a body";
        }
        if (c.bodies > 0) {
            EXPECT_EQ(bodies, c.bodies);
        }
        if (last >= 0) {
            EXPECT_EQ(progress.back(), last) << "the dock's last value is the gauge's";
        }
        if (c.end == End::Finished) {
            EXPECT_EQ(progress.back(), 1.0);
        }
        // The gauge's values, as the test saw them, come in the same order on the dock.
        std::size_t at = 0;
        for (const double value : gauge) {
            while (at < progress.size() && progress[at] != value)
                ++at;
            EXPECT_LT(at, progress.size())
                << "the gauge showed " << value << " but the dock did not, in order";
        }
        // One box for a finished or failed job, none for a stop or a close, and at each box the
        // dock had already let go.
        const std::size_t boxes = c.end == End::Finished || c.end == End::Failed ? 1 : 0;
        EXPECT_EQ(watched.dockClearedAtBox, std::vector<bool>(boxes, true))
            << "the dock lets go before the box appears";
    }
}

TEST_F(TForm1Test, AJobThatEndsUnseenAsksForAttentionAndAStopAsksNothing) {
    test::X11Display manager;
    ASSERT_TRUE(manager.connected());
    // Another window manager running is a failure here, not a reason to skip.
    ASSERT_TRUE(manager.actAsWindowManager()) << "another window manager runs";
    std::vector<test::X11Display::StateRequest> requests;
    // Collects the _NET_WM_STATE requests the window manager received since the last call.
    auto pump = [&] {
        for (auto& request : manager.takeStateRequests())
            requests.push_back(std::move(request));
    };
    auto demands = [&](std::uint32_t window) {
        return std::count_if(requests.begin(), requests.end(), [&](const auto& request) {
            // In EWMH, action 1 adds a state; only an added DEMANDS_ATTENTION for this window
            // counts.
            return request.window == window && request.action == 1 &&
                   std::find(request.states.begin(), request.states.end(),
                             "_NET_WM_STATE_DEMANDS_ATTENTION") != request.states.end();
        });
    };
    struct Case {
        const char* name;
        Response video;
        bool stopFirst; // a silent Stop before the finished download
        std::vector<std::string> messages;
    };
    Response slow = Response::generated(64 * 1024 * 1024);
    slow.blockDelay = std::chrono::milliseconds(20);
    // The first two cases end with a box; the third first stops a slow download silently, then
    // finishes a download.
    const Case cases[] = {
        {"the finished question", Response::generated(kVideoSize), false, {}},
        {"the download error", Response::text("gone", 404, "Not Found"), false, {JobControl::kDownloadError}},
        {"a Stop, then the finished question", Response::generated(kVideoSize), true, {}},
    };
    server->route(LinkPath(), Response::text(VideoPage(*server)));
    const QString scratch = QString::fromStdString(SavePath() + ".down");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        form = std::make_unique<TForm1>(dialogs, QString::fromStdString(server->url("")), programFolder,
                                        kWorkerLimits);
        dialogs.messages.clear();
        form->show();
        // Pumping while waiting, so that no request is missed.
        ASSERT_TRUE(WaitUntil([&] {
            pump();
            return form->windowHandle() && form->windowHandle()->isExposed();
        }));
        // 200 ms more of pumping to drain the requests that come from mapping the window.
        WaitUntil(
            [&] {
                pump();
                return false;
            },
            200);
        // The window's X id, which the requests name.
        const auto window = static_cast<std::uint32_t>(form->winId());
        // The user works in another program's window.
        ASSERT_NE(manager.focusWindowOfItsOwn(), 0u);
        ASSERT_TRUE(WaitUntil([&] {
            pump();
            return !form->isActiveWindow();
        }));
        // Only the requests from here on are counted.
        requests.clear();

        if (c.stopFirst) {
            server->route(kVideoPath, slow);
            ASSERT_TRUE(DropLink(Control<QWidget>("img1"), server->url(LinkPath())));
            ASSERT_TRUE(WaitUntil(
                [&] {
                    pump();
                    return QFileInfo(scratch).size() > 0;
                },
                20000));
            Control<QPushButton>("Button1")->click();
            ASSERT_TRUE(WaitUntil(
                [&] {
                    pump();
                    return !Busy;
                },
                20000));
            pump();
            // A silent Stop adds no attention request.
            EXPECT_EQ(demands(window), 0) << "a silent Stop asks for nothing";
        }
        server->route(kVideoPath, c.video);
        ASSERT_TRUE(DropLink(Control<QWidget>("img1"), server->url(LinkPath())));
        ASSERT_TRUE(WaitUntil(
            [&] {
                pump();
                return !Busy;
            },
            30000));
        // Up to 5 s for the demand to arrive; not asserted, since the exact count is checked next.
        WaitUntil(
            [&] {
                pump();
                return demands(window) > 0;
            },
            5000);
        // Exactly one: none came late from the Stop.
        EXPECT_EQ(demands(window), 1) << "the window asks the window manager for attention";
        EXPECT_EQ(dialogs.messages, c.messages);
        // The window is destroyed before the next case.
        form.reset();
    }
}

// The actions Qt's bridges (AT-SPI, among others) offer for a control: its own, and "Increase" and
// "Decrease" besides for whatever has a value, asked for just after the action interface.
QStringList BridgeActions(QAccessibleInterface* control) {
    QStringList actions;
    // The control's own actions come first, so front is the first of them.
    if (QAccessibleActionInterface* own = control->actionInterface())
        actions = own->actionNames();
    if (control->valueInterface())
        actions << QAccessibleActionInterface::increaseAction()
                << QAccessibleActionInterface::decreaseAction();
    return actions;
}

TEST_F(TForm1Test, TheLogoOffersPasteLinkAndTheGaugeNoAction) {
    form->show();
    form->SetProgressStripVisible(true);
    QAccessibleInterface* pnl3 = QAccessible::queryAccessibleInterface(Control<QWidget>("pnl3"));
    QAccessibleInterface* g1 = QAccessible::queryAccessibleInterface(Control<QWidget>("g1"));
    ASSERT_NE(pnl3, nullptr);
    ASSERT_NE(g1, nullptr);
    const QStringList panelActions = BridgeActions(pnl3);
    ASSERT_FALSE(panelActions.isEmpty());
    EXPECT_EQ(panelActions.front().toStdString(), "Paste link");
    // The gauge has a value but must offer no action at all, not even Increase or Decrease.
    EXPECT_TRUE(BridgeActions(g1).isEmpty()) << BridgeActions(g1).join(QLatin1Char(',')).toStdString();
    EXPECT_NE(g1->valueInterface(), nullptr) << "the gauge still has its value";
}

// The browser's hidden drawing windows ("Offscreen") are not shown beside the window.
TEST_F(TForm1Test, AssistiveTechnologySeesNoStrayWindow) {
    ShowAndLoad();
    QAccessibleInterface* application = QAccessible::queryAccessibleInterface(qApp);
    ASSERT_NE(application, nullptr);
    std::string windows;
    // The class names and titles of the top-level windows are gathered for the failure messages;
    // every window besides the form must never have been given a platform window.
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
        windows +=
            std::string(window->metaObject()->className()) + " \"" + window->title().toStdString() + "\" ";
        if (window != form->windowHandle()) {
            EXPECT_EQ(window->handle(), nullptr) << "never put on screen: " << windows;
        }
    }
    std::vector<std::string> names;
    // The application's accessible children, named by their titles; only the form's may be there.
    for (int i = 0; i < application->childCount(); ++i)
        if (QAccessibleInterface* child = application->child(i))
            names.push_back(child->text(QAccessible::Name).toStdString());
    EXPECT_EQ(names, std::vector<std::string>{"Vantrel 1.2"}) << windows;
}

TEST_F(TForm1Test, TabReachesTheLogoPanelWhichShowsItsFocus) {
    ASSERT_TRUE(ShowOverDesktop());
    auto* edt1 = Control<QLineEdit>("edt1");
    auto* pnl3 = Control<QWidget>("pnl3");
    // The walk starts from the keyword box.
    edt1->setFocus();
    ASSERT_TRUE(WaitUntil([edt1] { return edt1->hasFocus(); }));
    // What the X server shows of the panel and a band round it.
    const auto onScreen = [&] {
        QGuiApplication::sync();
        WaitUntil([] { return false; }, 100);
        const QRect band(pnl3->mapTo(form.get(), QPoint(-3, -3)), pnl3->size() + QSize(6, 6));
        return form->screen()
            ->grabWindow(form->winId(), band.x(), band.y(), band.width(), band.height())
            .toImage();
    };
    // At most 10 Tabs to reach the panel.
    for (int presses = 0; presses < 10 && !pnl3->hasFocus(); ++presses)
        QTest::keyClick(form->windowHandle(), Qt::Key_Tab);
    ASSERT_TRUE(pnl3->hasFocus()) << "focus on " << QApplication::focusWidget()->metaObject()->className();
    const QImage focused = onScreen();
    // Away again, to a control far from the panel.
    QTest::keyClick(form->windowHandle(), Qt::Key_Tab);
    ASSERT_FALSE(pnl3->hasFocus());
    ASSERT_FALSE(edt1->hasFocus());
    const QImage unfocused = onScreen();

    // The style's focus frame runs round the panel, just outside it, and goes with the focus; the panel
    // itself is unchanged.
    int changedRound = 0;
    int changedInside = 0;
    for (int y = 0; y < focused.height(); ++y)
        for (int x = 0; x < focused.width(); ++x) {
            if (focused.pixel(x, y) == unfocused.pixel(x, y))
                continue;
            // Example: for a 308x153 panel the image is 314x159, and a pixel is inside when x is
            // from 3 to 310 and y from 3 to 155.
            const bool inside = x >= 3 && y >= 3 && x < focused.width() - 3 && y < focused.height() - 3;
            ++(inside ? changedInside : changedRound);
        }
    // More changed pixels than the panel's perimeter, so the frame runs all the way round.
    EXPECT_GT(changedRound, 2 * (pnl3->width() + pnl3->height())) << "a frame all round";
    EXPECT_EQ(changedInside, 0) << "the picture itself unchanged";
}

TEST_F(TForm1Test, PasteKeysGoWhereTheFocusIs) {
    struct Case {
        const char* name;
        const char* focus;
        int key;
        Qt::KeyboardModifier modifier;
        bool job;
        std::string keywords;
    };
    // On the logo both paste keys start a job with the clipboard's address; in the keyword box the
    // clipboard text, "\r\n" included, is added after "cats"; in the browser the key goes to the
    // page and nothing else changes.
    const Case cases[] = {
        {"Ctrl+V on the logo", "pnl3", Qt::Key_V, Qt::ControlModifier, true, "cats"},
        {"Shift+Insert on the logo", "pnl3", Qt::Key_Insert, Qt::ShiftModifier, true, "cats"},
        {"Ctrl+V in the keyword box pastes there", "edt1", Qt::Key_V, Qt::ControlModifier, false,
         "cats" + server->url(LinkPath()) + "\r\n"},
        {"Ctrl+V in the browser goes to the page", "wb1", Qt::Key_V, Qt::ControlModifier, false, "cats"},
    };
    // A page without a video, so a job ends at once with kNoVideo.
    server->route(LinkPath(), Response::text("<html>nothing</html>"));
    ASSERT_TRUE(ShowOverDesktop());
    auto* edt1 = Control<QLineEdit>("edt1");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DroppedUrl.clear();
        dialogs.messages.clear();
        edt1->setText(QStringLiteral("cats"));
        // The clipboard ends in "\r\n", yet the logo's job gets the address without it.
        QGuiApplication::clipboard()->setText(QString::fromStdString(server->url(LinkPath())) +
                                              QStringLiteral("\r\n"));
        QWidget* focus = Control<QWidget>(c.focus);
        focus->setFocus();
        ASSERT_TRUE(WaitUntil([focus] { return focus->hasFocus(); }));

        // Sent to the window, so Qt routes the key to the focused control.
        QTest::keyClick(form->windowHandle(), Qt::Key(c.key), c.modifier);

        EXPECT_EQ(DroppedUrl, c.job ? server->url(LinkPath()) : "");
        EXPECT_EQ(dialogs.messages,
                  c.job ? std::vector<std::string>{JobControl::kNoVideo} : std::vector<std::string>{});
        EXPECT_EQ(edt1->text().toStdString(), c.keywords);
        EXPECT_FALSE(Busy);
    }
}

} // namespace
} // namespace vantrel
