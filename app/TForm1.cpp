#include "app/TForm1.h"

#include "app/AccessibleRoles.h"
#include "app/Dialogs.h"
#include "app/TGauge.h"
#include "base/BoundaryLog.h"
#include "base/MessageChannel.h"
#include "base/SharedState.h"
#include "desktop/ApplicationInfo.h"
#include "desktop/WindowSystem.h"
#include "droptarget/LinkHandover.h"
#include "droptarget/TDragAndDropOLE.h"
#include "jobs/JobControl.h"
#include "jobs/SiteHosts.h"

#include <QAccessible>
#include <QApplication>
#include <QCoreApplication>
#include <QFileInfo>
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
    return tr("Step1: Type keywords above and click \"Search Break Video\" button.") + breakLine +
           tr("Step2: Drag Break link to the left image.(For example:%1/index/cats-on-a-treadmill.html)")
               .arg(host) +
           breakLine + tr("Step3: Enjoy your %1 video downloading.").arg(domain);
}

TForm1::TForm1(Dialogs& dialogs, QString makerSite, std::string programFolder, JobLimits limits,
               QWidget* parent)
    : SkinForm(parent), m_dialogs(dialogs), m_makerSite(std::move(makerSite)),
      m_launcher(ApplicationInfo::appId()), m_attention(*this) {
    connect(&m_attention.notification(), &JobNotification::actionInvoked, this,
            [this](const QString& key) { NotificationAction(key); });
    // The boxes are transient for this window.
    m_dialogs.setOwner(this);
    SetUpFrame();
    CreateControls();
    m_channel = MessageChannel::create(
        [this](unsigned message, std::uint64_t wParam) { HandleMessage(message, wParam); },
        [this](int percent) { HandleProgress(percent); });
    m_jobs = std::make_unique<JobControl>(*this, m_channel, std::move(programFolder), limits);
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

    edt1 = new QLineEdit(tr(kPlaceholderText), pnl2);
    edt1->setObjectName(QStringLiteral("edt1"));
    edt1->setGeometry(315, 47, 225, 21);
    edt1->installEventFilter(this);
    // Links go to the logo panel only: a link dropped here would just be pasted into the keywords.
    edt1->setAcceptDrops(false);

    btn1 = new QToolButton(pnl2);
    btn1->setObjectName(QStringLiteral("btn1"));
    btn1->setGeometry(549, 41, 141, 31);
    btn1->setText(tr("Search Break Video"));
    btn1->setFocusPolicy(Qt::NoFocus);
    // A search that cannot start leaves the page as it is.
    connect(btn1, &QToolButton::clicked, this,
            [this] { Guarded(lcWindow(), "the search button", [this] { btn1Click(); }); });

    lbl4 = new QLabel(StepsText(), pnl2);
    lbl4->setObjectName(QStringLiteral("lbl4"));
    // Down to the panel's edge: room for a step that takes two lines, as steps do in longer languages.
    lbl4->setGeometry(319, 78, 473, 80);
    lbl4->setTextFormat(Qt::PlainText);
    lbl4->setWordWrap(true);
    lbl4->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    pnl1 = NewPanel(pnl2, "pnl1", QFrame::Plain);
    pnl1->setGeometry(320, 16, 369, 25);
    lbl2 = new QLabel(tr("Downloading... "), pnl1);
    lbl2->setObjectName(QStringLiteral("lbl2"));
    lbl2->setGeometry(0, 0, 74, 25);
    QPalette labelPalette = lbl2->palette();
    labelPalette.setColor(QPalette::Window, QGuiApplication::palette().color(QPalette::HighlightedText));
    lbl2->setPalette(labelPalette);
    lbl2->setAutoFillBackground(true);
    g1 = new TGauge(pnl1);
    g1->setObjectName(QStringLiteral("g1"));
    g1->setGeometry(81, 0, 216, 25);
    Button1 = new QPushButton(tr("Stop"), pnl1);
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
        {edt1, QT_TR_NOOP("Keywords"), QT_TR_NOOP("Words to search the video site for; Enter searches")},
        {btn1, QT_TR_NOOP("Search Break Video"),
         QT_TR_NOOP("Shows the videos that match the keywords in the browser below")},
        {pnl3, QT_TR_NOOP("Drop a video link here"),
         QT_TR_NOOP("Drag the link of a video page here to download its video, or copy the link and press "
                    "Ctrl+V here, or choose \"Paste link\" from this panel's menu")},
        {pnl1, QT_TR_NOOP("Download progress strip"), QT_TR_NOOP("Shown while a video downloads")},
        {g1, QT_TR_NOOP("Download progress"), QT_TR_NOOP("Percentage of the video downloaded")},
        {Button1, QT_TR_NOOP("Stop"), QT_TR_NOOP("Stops the download and keeps no part of the video")},
    };
    for (const Accessible& a : accessible) {
        a.control->setAccessibleName(tr(a.name));
        a.control->setAccessibleDescription(tr(a.description));
    }
    // A window of panels, as screen readers expect; the logo panel is the drop target's own (a button).
    AccessibleRoles::assign(this, QAccessible::Window);
    for (QWidget* panel : {client, static_cast<QWidget*>(pnl2), static_cast<QWidget*>(pnl1)})
        AccessibleRoles::assign(panel, QAccessible::Grouping);
#if QT_VERSION < QT_VERSION_CHECK(6, 8, 0)
    // The stop's notice where Qt has no announcement (before 6.8): a screen reader speaks of an object that
    // does not have the focus only when it shows, and a notification that shows is spoken politely. It is
    // 0x0 so that nothing of it shows on the screen.
    m_stopNotice = new QWidget(client);
    m_stopNotice->setObjectName(QStringLiteral("stopNotice"));
    m_stopNotice->setAccessibleName(tr(kStoppedNoticeText));
    m_stopNotice->setGeometry(0, 0, 0, 0);
    m_stopNotice->hide();
    AccessibleRoles::assign(m_stopNotice, QAccessible::Notification);
#endif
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
    // The dock's progress and a notification still shown leave with the window, whatever the download was
    // doing; the flush waits until the bus has had both.
    m_launcher.hideProgress();
    m_attention.withdraw();
    m_launcher.flush();
    m_linkHandover.reset();
    DropTarget.reset();
    // From here on nothing the worker posts reaches this window; then a running download is stopped and its
    // thread joined, its scratch file left behind.
    m_channel->close();
    m_jobs->EndAtClose();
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
    if (edt1->text() == tr(kPlaceholderText))
        edt1->clear();
}

void TForm1::Button1Click() {
    m_stopPressed = pnl1->isVisible();
    // Stop never fails as far as the user can tell.
    Guarded(lcWindow(), "the Stop button", [this] { m_jobs->Button1Click(); });
}

void TForm1::showEvent(QShowEvent* event) {
    SkinForm::showEvent(event);
    // Shown by the program, not restored from the taskbar.
    if (!event->spontaneous())
        FormShow();
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
    // A handler never lets a failure out into the event loop; the event goes on as usual.
    Guarded(lcWindow(), "a window event", [&] {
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
    });
    return SkinForm::eventFilter(watched, event);
}

void TForm1::HandleMessage(unsigned message, std::uint64_t wParam) {
    // A handler never lets a failure out into the event loop.
    Guarded(lcWindow(), "a message from the download", [&] { m_jobs->HandleMessage(message, wParam); });
}

void TForm1::HandleProgress(int percent) {
    ShowProgress(percent);
}

void TForm1::ShowProgress(int percent) {
    g1->setProgress(percent);
    m_launcher.setProgress(g1->progress());
}

void TForm1::BeforeJobBox(bool askAttention, const JobNotification::Notice* notice) {
    m_launcher.hideProgress();
    // Asked only for a window that is not the active one, and withdrawn once it is active again.
    if (askAttention)
        m_attention.ask(notice);
}

void TForm1::SetNotificationsEnabled(bool enabled) {
    if (!enabled)
        m_attention.notification().disable();
}

void TForm1::NotificationAction(const QString& key) {
    if (m_noticeFile.isEmpty())
        return;
    if (key == QLatin1String("default"))
        m_dialogs.openFile(m_noticeFile);
    else if (key == QLatin1String("show-in-folder"))
        m_dialogs.openFolder(QString::fromStdString(VideoFolder(m_jobs->ProgramFolder()) + "/"),
                             m_noticeFile);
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

void TForm1::ShowMessage(const std::string& text, JobMessage kind, const std::string& details) {
    // Of the plain messages only the download error ends a download the user may have stopped watching.
    const JobNotification::Notice notice{
        QString::fromStdString(text), {}, {}, QStringLiteral("transfer.error")};
    BeforeJobBox(kind == JobMessage::DownloadError, &notice);
    const QPointer<QWidget> focus = FocusBeforeBox();
    m_dialogs.showMessage(QString::fromStdString(text), QString::fromStdString(details));
    AfterJobBox();
    FocusAfterBox(focus);
}

bool TForm1::AskYesNo(const std::string& text, const std::string& caption) {
    // The one question is the finished download's: its notification offers the video and its folder.
    m_noticeFile = QString::fromStdString(m_jobs->SavePath());
    const JobNotification::Notice notice{
        tr("Download finished"),
        QFileInfo(m_noticeFile).fileName(),
        {QStringLiteral("default"), tr("Open video"), QStringLiteral("show-in-folder"), tr("Show in folder")},
        QStringLiteral("transfer.complete")};
    BeforeJobBox(true, &notice);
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
    // After the focus has moved to the logo, so that the logo is told first and the stop after it.
    QTimer::singleShot(0, this, [this] {
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
        // Polite, as Qt makes it: after what the screen reader is saying.
        QAccessibleAnnouncementEvent announcement(this, tr(kStoppedNoticeText));
        QAccessible::updateAccessibility(&announcement);
#else
        // Hidden again after a while, so that the next stop shows it anew.
        m_stopNotice->show();
        QTimer::singleShot(kNoticeMs, m_stopNotice, &QWidget::hide);
#endif
    });
}

void TForm1::changeEvent(QEvent* event) {
    SkinForm::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && m_focusToTell)
        TellFocus();
}

void TForm1::OpenFolder(const std::string& path, const std::string& file) {
    m_dialogs.openFolder(QString::fromStdString(path), QString::fromStdString(file));
}

} // namespace vantrel
