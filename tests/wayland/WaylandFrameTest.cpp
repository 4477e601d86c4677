// The skinned frame as a native Wayland client: the compositor carries out maximise, the frame keeps its
// roll-up and smallest size, and the outline mask reaches the window.
#include "skin/SkinForm.h"

#include <QApplication>
#include <QEvent>
#include <QScreen>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>

namespace vantrel {
namespace {

constexpr int kWaitMs = 10000;
constexpr int kCaptionHeight = 55;
const QSize kClient(500, 300);

bool waitFor(const std::function<bool()>& done) {
    return QTest::qWaitFor(done, kWaitMs);
}

// Counts the window's update requests: Qt delivers one asked for after a paint only once the compositor has
// shown that paint's frame.
class UpdateRequests : public QObject {
public:
    int count = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::UpdateRequest)
            ++count;
        return QObject::eventFilter(watched, event);
    }
};

// Waits until the compositor has shown a frame of the window as it is now, and the window has handled what
// came before it. Events on one connection come in order: whatever the compositor answered to the window's
// earlier commits (a configure) reaches the window ahead of that frame.
bool waitForShownFrame(SkinForm& form) {
    UpdateRequests requests;
    form.windowHandle()->installEventFilter(&requests);
    // Painted and committed now, with a request for the compositor's word that it is shown.
    form.repaint();
    form.windowHandle()->requestUpdate();
    const bool shown = waitFor([&] { return requests.count >= 1; });
    form.windowHandle()->removeEventFilter(&requests);
    // The frame's own calls queued by the configure.
    QCoreApplication::processEvents();
    return shown;
}

bool compositorMaximized(const SkinForm& form) {
    return form.windowHandle() && form.windowHandle()->windowStates().testFlag(Qt::WindowMaximized);
}

class WaylandFrame : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(QGuiApplication::platformName().toStdString(), "wayland");
        form.setWindowTitle(QStringLiteral("Vantrel 1.2"));
        form.setClientSize(kClient);
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form, kWaitMs));
        normal = form.size();
    }

    void click(const char* name) {
        const QWidget* button = form.findChild<QWidget*>(QString::fromLatin1(name));
        ASSERT_NE(button, nullptr);
        QTest::mouseClick(form.windowHandle(), Qt::LeftButton, {},
                          button->mapTo(&form, button->rect().center()));
    }

    SkinForm form;
    QSize normal;
};

TEST_F(WaylandFrame, MaximiseTogglesThroughTheCompositor) {
    click("maximizeButton");
    ASSERT_TRUE(waitFor([&] { return compositorMaximized(form) && form.size() != normal; }))
        << "the compositor did not maximise the window";
    EXPECT_TRUE(form.isFrameMaximized());
    EXPECT_EQ(form.width(), form.screen()->geometry().width()) << "as wide as the output";
    EXPECT_EQ(form.clientSize(), form.size().shrunkBy(form.skin().clientInsets));

    click("maximizeButton");
    ASSERT_TRUE(waitFor([&] { return !compositorMaximized(form) && form.size() == normal; }))
        << "the window did not come back to its size";
    EXPECT_FALSE(form.isFrameMaximized());
    EXPECT_EQ(form.clientSize(), kClient);
}

TEST_F(WaylandFrame, RollUpKeepsTheCaptionBandAlsoFromMaximised) {
    struct Case {
        const char* name;
        bool maximized;
    } cases[] = {{"normal", false}, {"maximised", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.maximized) {
            form.maximizeWindow();
            ASSERT_TRUE(waitFor([&] { return compositorMaximized(form) && form.size() != normal; }));
        }
        const int width = form.width();
        const QSize unrolled = form.size();
        click("rollUpButton");
        // The compositor's answer to leaving maximised comes later; the band must hold through it.
        ASSERT_TRUE(waitFor([&] { return !compositorMaximized(form) && form.height() == kCaptionHeight; }));
        ASSERT_TRUE(waitForShownFrame(form)) << "the compositor showed no frame of the band";
        EXPECT_EQ(form.size(), QSize(width, kCaptionHeight));
        EXPECT_TRUE(form.isRolledUp());
        EXPECT_EQ(form.isFrameMaximized(), c.maximized);
        EXPECT_FALSE(form.clientArea()->isVisible());

        click("rollUpButton");
        ASSERT_TRUE(waitFor([&] { return form.size() == unrolled; })) << "not unrolled";
        EXPECT_EQ(compositorMaximized(form), c.maximized);
        EXPECT_TRUE(form.clientArea()->isVisible());
        if (c.maximized) {
            form.restoreWindow();
            ASSERT_TRUE(waitFor([&] { return !compositorMaximized(form) && form.size() == normal; }));
        }
    }
}

TEST_F(WaylandFrame, MaximiseButtonOnARolledUpMaximisedWindowRestores) {
    form.maximizeWindow();
    ASSERT_TRUE(waitFor([&] { return compositorMaximized(form) && form.size() != normal; }));
    form.rollUp();
    ASSERT_TRUE(waitFor([&] { return !compositorMaximized(form) && form.height() == kCaptionHeight; }));
    click("maximizeButton");
    ASSERT_TRUE(waitFor([&] { return form.size() == normal; })) << form.width() << " x " << form.height();
    EXPECT_FALSE(form.isFrameMaximized());
    EXPECT_FALSE(form.isRolledUp());
    EXPECT_FALSE(compositorMaximized(form));
    EXPECT_TRUE(form.clientArea()->isVisible());
}

TEST_F(WaylandFrame, NoSmallerThanTheSkinAllows) {
    form.resize(100, 10);
    ASSERT_TRUE(waitFor([&] { return form.size() == QSize(277, 55); }))
        << form.width() << " x " << form.height();
    EXPECT_EQ(form.windowHandle()->minimumSize(), QSize(277, 55));
}

TEST_F(WaylandFrame, TheOutlineShapesTheWindow) {
    // Under Wayland the mask is the surface's input region: clicks on the cut-away corners go through.
    const QRegion mask = form.windowHandle()->mask();
    ASSERT_FALSE(mask.isEmpty());
    EXPECT_EQ(mask, form.mask());
    EXPECT_FALSE(mask.contains(QPoint(0, 0)));
    EXPECT_TRUE(mask.contains(QPoint(form.width() / 2, form.height() / 2)));
}

} // namespace
} // namespace vantrel

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
