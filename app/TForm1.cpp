#include "app/TForm1.h"

#include "app/AccessibleRoles.h"
#include "app/ApplicationInfo.h"
#include "app/Dialogs.h"
#include "app/TGauge.h"
#include "app/WindowSystem.h"
#include "base/MessageChannel.h"
#include "base/SharedState.h"
#include "droptarget/LinkHandover.h"
#include "droptarget/TDragAndDropOLE.h"
#include "jobs/JobControl.h"
#include "jobs/SiteHosts.h"
#include "skin/SkinLog.h"

#include <QAccessible>
#include <QApplication>
#include <QCoreApplication>
#include <QFrame>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QPixmap>
#include <QPushButton>
#include <QShowEvent>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QWebEngineView>
#include <algorithm>
#include <cctype>
#include <utility>

namespace vantrel {

namespace {

constexpr int kTopPanelHeight = 161;

// What the window's handlers could not do, for the developer; shown unless turned off, e.g.
// QT_LOGGING_RULES="vantrel.window.warning=false".
Q_LOGGING_CATEGORY(lcWindow, "vantrel.window", QtWarningMsg)

// Panels take the colour of buttons, like the system's panels; the window itself is white.
void PaintAsPanel(QWidget* widget) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, QGuiApplication::palette().color(QPalette::Button));
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}

QFrame* NewPanel(QWidget* parent, const char* name, QFrame::Shadow bevel) {
    auto* panel = new QFrame(parent);
    panel->setObjectName(QLatin1String(name));
    panel->setFrameShape(bevel == QFrame::Plain ? QFrame::NoFrame : QFrame::Panel);
    panel->setFrameShadow(bevel);
    panel->setLineWidth(1);
    PaintAsPanel(panel);
    return panel;
}

bool IsHexDigit(QChar c) {
    return c.unicode() < 0x80 && std::isxdigit(c.unicode());
}

// The address as typed, for the browser: a "%" that starts no escape becomes "%25", since an address cannot
// carry it; escapes typed as such stay. QUrl does the rest as a browser does (blanks as %20, other letters
// as UTF-8 escapes). Handed to QUrl as it is, one lone "%" makes it encode every "%", escapes included.
QUrl TypedAddress(const QString& text) {
    QString address;
    address.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const bool escape = i + 2 < text.size() && IsHexDigit(text[i + 1]) && IsHexDigit(text[i + 2]);
        if (text[i] == QLatin1Char('%') && !escape)
            address += QStringLiteral("%25");
        else
            address += text[i];
    }
    return QUrl(address, QUrl::TolerantMode);
}

// The logo for a device of `ratio` device pixels per logical pixel: the 1x picture, or the one drawn at 2x or
// 3x, the least sharp that is at least as sharp (else the sharpest), with its device pixel ratio; the colour
// of its bottom-left pixel transparent.
QPixmap Logo(qreal ratio) {
    const int scale = ratio <= 1 ? 1 : ratio <= 2 ? 2 : 3;
    QImage image(scale == 1 ? QStringLiteral(":/vantrel/logo.bmp")
                            : QStringLiteral(":/vantrel/logo@%1x.png").arg(scale));
    if (image.isNull())
        return {};
    image.setDevicePixelRatio(scale);
    QPixmap logo = QPixmap::fromImage(image);
    logo.setMask(logo.createMaskFromColor(image.pixelColor(0, image.height() - 1), Qt::MaskInColor));
    return logo;
}

} // namespace

QString TForm1::DefaultMakerSite() {
    return QStringLiteral("http://") + QLatin1String(kMakerHost);
}

QString TForm1::StepsText() {
    const QString host = QLatin1String(kVideoHost);
    // The domain is the host without its "www."; it is written with a capital first letter.
    QString domain = host.startsWith(QLatin1String("www.")) ? host.mid(4) : host;
    if (!domain.isEmpty())
        domain[0] = domain[0].toUpper();
    const QString breakLine = QStringLiteral("\r\n\r\n");
    return QStringLiteral("Step1: Type keywords above and click \"Search Break Video\" button.") + breakLine +
           QStringLiteral("Step2: Drag Break link to the left image.(For example:") + host +
           QStringLiteral("/index/cats-on-a-treadmill.html)") + breakLine +
           QStringLiteral("Step3: Enjoy your ") + domain + QStringLiteral(" video downloading.");
}

TForm1::TForm1(Dialogs& dialogs, QString makerSite, std::string programFolder, QWidget* parent)
    : SkinForm(parent), m_dialogs(dialogs), m_makerSite(std::move(makerSite)),
      m_launcher(ApplicationInfo::appId()), m_attention(*this) {
    // The boxes are transient for this window.
    m_dialogs.setOwner(this);
    SetUpFrame();
    CreateControls();
    m_channel = MessageChannel::create(
        [this](unsigned message, std::uint64_t wParam) { HandleMessage(message, wParam); },
        [this](int percent) { HandleProgress(percent); });
    m_jobs = std::make_unique<JobControl>(*this, m_channel, std::move(programFolder));
    FormCreate();
}

TForm1::~TForm1() {
    FormDestroy();
}

void TForm1::SetUpFrame() {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(ApplicationInfo::title());
    // Every other setting of the frame (its buttons, the fonts and colours without a skin, the system
    // menu's look) is SkinForm's default.
}

void TForm1::CreateControls() {
    // The window's font and white background belong to the client area: the frame keeps the skin's look.
    QWidget* client = clientArea();
    QFont font;
    font.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Microsoft Sans Serif"),
                      QStringLiteral("Liberation Sans")});
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(10);
    client->setFont(font);
    QPalette palette = client->palette();
    palette.setColor(QPalette::Window, Qt::white);
    client->setPalette(palette);
    client->setAutoFillBackground(true);

    wb1 = new QWebEngineView(client);
    wb1->setObjectName(QStringLiteral("wb1"));
    // The browser's drawing surfaces come as its children are shown.
    wb1->installEventFilter(this);

    pnl2 = NewPanel(client, "pnl2", QFrame::Raised);

    pnl3 = NewPanel(pnl2, "pnl3", QFrame::Plain);
    pnl3->setGeometry(7, 7, 308, 153);
    img1 = new QLabel(pnl3);
    img1->setObjectName(QStringLiteral("img1"));
    img1->setGeometry(4, 0, 300, 150);
    img1->setScaledContents(true);
    img1->setPixmap(Logo(img1->devicePixelRatioF()));

    edt1 = new QLineEdit(kPlaceholder, pnl2);
    edt1->setObjectName(QStringLiteral("edt1"));
    edt1->setGeometry(315, 47, 225, 21);
    edt1->installEventFilter(this);
    // Links go to the logo panel only: a link dropped here would just be pasted into the keywords.
    edt1->setAcceptDrops(false);

    btn1 = new QToolButton(pnl2);
    btn1->setObjectName(QStringLiteral("btn1"));
    btn1->setGeometry(549, 41, 141, 31);
    btn1->setText(QStringLiteral("Search Break Video"));
    btn1->setFocusPolicy(Qt::NoFocus);
    connect(btn1, &QToolButton::clicked, this, [this] {
        try {
            btn1Click();
        } catch (...) {
            // A search that cannot start leaves the page as it is.
            logUnexpected(lcWindow(), "the search button");
        }
    });

    lbl4 = new QLabel(StepsText(), pnl2);
    lbl4->setObjectName(QStringLiteral("lbl4"));
    lbl4->setGeometry(319, 78, 473, 65);
    lbl4->setTextFormat(Qt::PlainText);
    lbl4->setWordWrap(true);
    lbl4->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    pnl1 = NewPanel(pnl2, "pnl1", QFrame::Plain);
    pnl1->setGeometry(320, 16, 369, 25);
    lbl2 = new QLabel(QStringLiteral("Downloading... "), pnl1);
    lbl2->setObjectName(QStringLiteral("lbl2"));
    lbl2->setGeometry(0, 0, 74, 25);
    QPalette labelPalette = lbl2->palette();
    labelPalette.setColor(QPalette::Window, QGuiApplication::palette().color(QPalette::HighlightedText));
    lbl2->setPalette(labelPalette);
    lbl2->setAutoFillBackground(true);
    g1 = new TGauge(pnl1);
    g1->setObjectName(QStringLiteral("g1"));
    g1->setGeometry(81, 0, 216, 25);
    Button1 = new QPushButton(QStringLiteral("Stop"), pnl1);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setGeometry(296, 0, 73, 25);
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });

    DescribeForAssistiveTechnology(client);

    // From here on the layout follows the client area's size.
    client->installEventFilter(this);
    setClientSize({kClientWidth, kClientHeight});
    // A hidden window's client area gets its resize event only when shown; the places are needed sooner.
    LayOutClient();
    centerOnScreen();
}

void TForm1::DescribeForAssistiveTechnology(QWidget* client) {
    // What assistive technology tells of the controls; nothing of it shows.
    struct Accessible {
        QWidget* control;
        const char* name;
        const char* description;
    };
    const Accessible accessible[] = {
        {edt1, "Keywords", "Words to search the video site for; Enter searches"},
        {btn1, "Search Break Video", "Shows the videos that match the keywords in the browser below"},
        {pnl3, "Drop a video link here",
         "Drag the link of a video page here to download its video, or copy the link and press Ctrl+V here, "
         "or choose \"Paste link\" from this panel's menu"},
        {pnl1, "Download progress strip", "Shown while a video downloads"},
        {g1, "Download progress", "Percentage of the video downloaded"},
        {Button1, "Stop", "Stops the download and keeps no part of the video"},
    };
    for (const Accessible& a : accessible) {
        a.control->setAccessibleName(QLatin1String(a.name));
        a.control->setAccessibleDescription(QLatin1String(a.description));
    }
    // A window of panels, as screen readers expect; the logo panel is the drop target's own (a button).
    AccessibleRoles::assign(this, QAccessible::Window);
    for (QWidget* panel : {client, static_cast<QWidget*>(pnl2), static_cast<QWidget*>(pnl1)})
        AccessibleRoles::assign(panel, QAccessible::Grouping);
    // Told once when a stop has ended the download; nothing of it shows.
    m_stopNotice = new QWidget(client);
    m_stopNotice->setObjectName(QStringLiteral("stopNotice"));
    m_stopNotice->setAccessibleName(kStoppedNotice);
    m_stopNotice->setGeometry(0, 0, 0, 0);
    m_stopNotice->hide();
    AccessibleRoles::assign(m_stopNotice, QAccessible::Notification);
}

void TForm1::LayOutClient() {
    const QSize client = clientArea()->size();
    pnl2->setGeometry(0, 0, client.width(), kTopPanelHeight);
    wb1->setGeometry(0, kTopPanelHeight, client.width(), std::max(0, client.height() - kTopPanelHeight));
}

void TForm1::FormCreate() {
    pnl1->hide();
    // Our drag-and-drop layer needs no per-thread start-up; registering the panel is all there is.
    DropTarget = std::make_unique<TDragAndDropOLE>(pnl3, m_channel);
    m_linkHandover = std::make_unique<LinkHandover>(pnl3, DropTarget.get());
    // Tab goes on from the keyword box to the logo panel, now that the panel takes the focus.
    QWidget::setTabOrder(edt1, pnl3);
    // Then Stop while a download runs, then the page.
    QWidget::setTabOrder(pnl3, Button1);
    QWidget::setTabOrder(Button1, wb1);
    ResetSharedState();
}

void TForm1::FormDestroy() {
    // A close during a download ends the process at once: the dock's progress must have left by then.
    m_launcher.hideProgress();
    m_launcher.flush();
    m_linkHandover.reset();
    DropTarget.reset();
    // From here on nothing the worker posts reaches this window.
    m_channel->close();
    DroppedUrl.clear();
}

QString TForm1::StartAddress() const {
    return m_makerSite + QStringLiteral("/blankbreak.html");
}

QString TForm1::SearchAddress(const QString& keywords) const {
    return m_makerSite + QStringLiteral("/breakse.html?q=") + keywords;
}

void TForm1::FormShow() {
    wb1->load(QUrl(StartAddress(), QUrl::TolerantMode));
}

void TForm1::btn1Click() {
    const QString keywords = edt1->text();
    if (keywords.isEmpty())
        return;
    // Blanks and ampersands go into the address as typed.
    wb1->load(TypedAddress(SearchAddress(keywords)));
}

void TForm1::edt1KeyDown(int key) {
    if (key == Qt::Key_Return || key == Qt::Key_Enter)
        btn1Click();
}

void TForm1::edt1Click() {
    if (edt1->text() == kPlaceholder)
        edt1->clear();
}

void TForm1::Button1Click() {
    m_stopPressed = pnl1->isVisible();
    try {
        m_jobs->Button1Click();
    } catch (...) {
        // Stop never fails as far as the user can tell.
        logUnexpected(lcWindow(), "the Stop button");
    }
}

void TForm1::showEvent(QShowEvent* event) {
    SkinForm::showEvent(event);
    // Shown by the program, not restored from the taskbar.
    if (!event->spontaneous())
        FormShow();
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
    try {
        if (watched == wb1 && event->type() == QEvent::ChildPolished) {
            HideOffscreenWindowsFromAssistiveTechnology();
        } else if (watched == clientArea() && event->type() == QEvent::Resize) {
            // The top panel keeps to the top edge; the browser fills the rest.
            LayOutClient();
        } else if (watched == edt1) {
            if (event->type() == QEvent::KeyPress) {
                // The key goes on to the box: the handler only looks at it.
                edt1KeyDown(static_cast<QKeyEvent*>(event)->key());
            } else if (event->type() == QEvent::MouseButtonRelease) {
                const auto* mouse = static_cast<QMouseEvent*>(event);
                if (mouse->button() == Qt::LeftButton && edt1->rect().contains(mouse->position().toPoint()))
                    edt1Click();
            }
        }
    } catch (...) {
        // A handler never lets a failure out into the event loop; the event goes on as usual.
        logUnexpected(lcWindow(), "a window event");
    }
    return SkinForm::eventFilter(watched, event);
}

void TForm1::HandleMessage(unsigned message, std::uint64_t wParam) {
    try {
        m_jobs->HandleMessage(message, wParam);
    } catch (...) {
        // A handler never lets a failure out into the event loop.
        logUnexpected(lcWindow(), "a message from the download");
    }
}

void TForm1::HandleProgress(int percent) {
    ShowProgress(percent);
}

void TForm1::ShowProgress(int percent) {
    g1->setProgress(percent);
    m_launcher.setProgress(g1->progress());
}

void TForm1::BeforeJobBox(bool askAttention) {
    m_launcher.hideProgress();
    // Asked only for a window that is not the active one, and withdrawn once it is active again.
    if (askAttention)
        m_attention.ask();
}

void TForm1::AfterJobBox() {
    m_attention.withdraw();
}

void TForm1::ProcessPendingMessages() {
    QCoreApplication::processEvents();
}

void TForm1::SetGauge(int percent) {
    ShowProgress(percent);
}

void TForm1::SetReconnecting(bool reconnecting) {
    g1->setReconnecting(reconnecting);
}

void TForm1::SetProgressStripVisible(bool visible) {
    // Focus in the strip would fall into the browser's hidden parts when it hides: it goes to the logo.
    if (!visible && pnl1->isAncestorOf(QApplication::focusWidget()))
        pnl3->setFocus(Qt::OtherFocusReason);
    pnl1->setVisible(visible);
    if (!visible && std::exchange(m_stopPressed, false))
        AnnounceStop();
    if (visible)
        m_launcher.showProgress(g1->progress());
    else
        m_launcher.hideProgress();
}

void TForm1::SetSearchEnabled(bool enabled) {
    btn1->setEnabled(enabled);
}

void TForm1::ShowBusyCursor(bool busy) {
    if (busy == m_busyCursor)
        return;
    m_busyCursor = busy;
    if (busy)
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QGuiApplication::restoreOverrideCursor();
    // The UI thread blocks next: the window system must have taken the cursor by then, not merely been sent
    // it.
    FlushToWindowSystem();
}

void TForm1::ShowMessage(const std::string& text, JobMessage kind) {
    // Of the plain messages only the download error ends a download the user may have stopped watching.
    BeforeJobBox(kind == JobMessage::DownloadError);
    const QPointer<QWidget> focus = FocusBeforeBox();
    m_dialogs.showMessage(QString::fromStdString(text));
    AfterJobBox();
    FocusAfterBox(focus);
}

bool TForm1::AskYesNo(const std::string& text, const std::string& caption) {
    // The one question is the finished download's.
    BeforeJobBox(true);
    const QPointer<QWidget> focus = FocusBeforeBox();
    const bool yes = m_dialogs.askYesNo(QString::fromStdString(text), QString::fromStdString(caption));
    AfterJobBox();
    FocusAfterBox(focus);
    return yes;
}

QPointer<QWidget> TForm1::FocusBeforeBox() {
    // A box ends the job: a stop pressed before it is not the end that is told.
    m_stopPressed = false;
    return focusWidget();
}

void TForm1::FocusAfterBox(const QPointer<QWidget>& before) {
    // Back to where the user was, or to the logo when that control has gone with the progress strip.
    QWidget* focus = before && before->isVisible() && before->isEnabled() && !pnl1->isAncestorOf(before)
                         ? before.data()
                         : pnl3;
    focus->setFocus(Qt::OtherFocusReason);
    m_focusToTell = focus;
    // Qt tells assistive technology of the focus before the window is active again, when a screen reader
    // still ignores it; told again once the window is active.
    if (isActiveWindow())
        TellFocus();
}

void TForm1::TellFocus() {
    QTimer::singleShot(0, this, [this] {
        QWidget* focus = std::exchange(m_focusToTell, nullptr);
        if (!focus || focus != focusWidget())
            return;
        QAccessibleEvent event(focus, QAccessible::Focus);
        QAccessible::updateAccessibility(&event);
    });
}

void TForm1::AnnounceStop() {
    // After the focus has moved to the logo, so that the logo is told first and the stop after it. A
    // notification shown is what a screen reader speaks of an object that does not have the focus.
    QTimer::singleShot(0, this, [this] {
        m_stopNotice->show();
        QTimer::singleShot(kNoticeMs, m_stopNotice, &QWidget::hide);
    });
}

void TForm1::changeEvent(QEvent* event) {
    SkinForm::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && m_focusToTell)
        TellFocus();
}

void TForm1::OpenFolder(const std::string& path) {
    m_dialogs.openFolder(QString::fromStdString(path));
}

} // namespace vantrel
