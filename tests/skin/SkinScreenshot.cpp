/*
 * Draws a demo window with the program's main-window layout inside the skinned frame and saves a
 * screen capture of it. fillDemoClient fills the frame's client area with fixed-geometry widgets
 * and a painted logo. saveSkinScreenshot first shows a grey backdrop over the primary screen, then
 * shows, activates and waits for the frame, and finally grabs the screen in a margin around it.
 * The order matters: the backdrop must be up before the grab so that the frame's outline stands
 * against a known colour.
 */
#include "SkinScreenshot.h"

#include "skin/SkinForm.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QTest>

namespace vantrel {
namespace {

// Each wait for exposure or activation gives up after this many milliseconds.
constexpr int kWaitMs = 5000;

// The main window's layout, with plain stand-ins for the browser and the logo.
void fillDemoClient(QWidget* client) {
    // Without autoFillBackground the palette's white Window colour would not be painted behind the
    // children.
    client->setAutoFillBackground(true);
    QPalette white = client->palette();
    white.setColor(QPalette::Window, Qt::white);
    client->setPalette(white);
    QFont small = client->font();
    small.setPixelSize(10);
    client->setFont(small);

    // The panel is 826 wide, the client width set in saveSkinScreenshot, and 161 high; the browser
    // below takes 431, and 161 + 431 = 592, the client height.
    auto* top = new QFrame(client);
    top->setGeometry(0, 0, 826, 161);
    top->setFrameStyle(QFrame::Panel | QFrame::Raised);
    top->setAutoFillBackground(true);
    // The application palette restores the usual panel colour inside the white client.
    top->setPalette(QApplication::palette());

    QPixmap logo(300, 150);
    {
        // The painter lives in its own block so that painting ends before the pixmap is handed to
        // the label.
        QPainter p(&logo);
        QLinearGradient g(0, 0, 0, 150);
        g.setColorAt(0, QColor(250, 180, 60));
        g.setColorAt(1, QColor(210, 90, 20));
        p.fillRect(logo.rect(), g);
        p.setPen(Qt::white);
        p.setFont(QFont("Arial", 40, QFont::Bold));
        // The title is centred in the picture less its bottom 30 pixels and the hint below from 70
        // pixels down, so the two lines sit apart.
        p.drawText(logo.rect().adjusted(0, 0, 0, -30), Qt::AlignCenter, "Vantrel");
        p.setFont(QFont("Arial", 11));
        p.drawText(logo.rect().adjusted(0, 70, 0, 0), Qt::AlignCenter, "drop a video link here");
    }
    auto* dropPanel = new QWidget(top);
    // The 300 by 150 picture sits 4 pixels in from the left of this 308 by 153 panel.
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

} // namespace

// Returns 2 as soon as either window fails to show, and otherwise the result of saving the file.
int saveSkinScreenshot(const QString& path) {
    // A plain desktop behind the window shows its outline.
    QWidget desktop(nullptr, Qt::FramelessWindowHint);
    QPalette grey = desktop.palette();
    grey.setColor(QPalette::Window, QColor(96, 112, 128));
    desktop.setPalette(grey);
    desktop.setAutoFillBackground(true);
    // The backdrop covers the whole primary screen, so the margin grabbed around the frame is
    // grey.
    desktop.setGeometry(QGuiApplication::primaryScreen()->geometry());
    desktop.show();
    if (!QTest::qWaitForWindowExposed(&desktop, kWaitMs))
        return 2;

    SkinForm form;
    form.setWindowTitle(QStringLiteral("Vantrel 1.2"));
    // The size is the client area's, and the frame adds its borders and caption around it.
    form.setClientSize({826, 592});
    fillDemoClient(form.clientArea());
    form.move(40, 40);
    form.show();
    // Activation is awaited so that the capture shows the frame in its active state.
    form.activateWindow();
    if (!QTest::qWaitForWindowExposed(&form, kWaitMs) || !QTest::qWaitForWindowActive(&form, kWaitMs))
        return 2;
    // A short extra wait lets the last paints after activation reach the screen.
    QTest::qWait(300);
    // Twenty pixels on each side take in the backdrop; with the frame at 40,40 the capture starts
    // at 20,20.
    const QRect shot = form.geometry().adjusted(-20, -20, 20, 20);
    // Window id 0 grabs from the screen itself, so the backdrop and the frame are captured
    // together.
    const QPixmap pixels = form.screen()->grabWindow(0, shot.x(), shot.y(), shot.width(), shot.height());
    // QPixmap::save picks the file format from the path's suffix.
    return pixels.save(path) ? 0 : 1;
}

} // namespace vantrel
