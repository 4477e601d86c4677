#pragma once

#include "desktop/LauncherEntry.h"
#include "desktop/WindowAttention.h"
#include "jobs/IJobWindow.h"
#include "jobs/JobLimits.h"
#include "jobs/LinkResolution.h"
#include "skin/SkinForm.h"

#include <QPointer>
#include <QString>
#include <memory>
#include <string>

class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class QWebEngineView;

namespace vantrel {

class Dialogs;
class JobControl;
class LinkHandover;
class MessageChannel;
class TDragAndDropOLE;
class TGauge;

// The program's one window: the embedded browser with the maker's pages, the keyword box and search
// button, the logo panel that takes dropped links, and the progress strip of the running download.
// It is the window job control works with, and it owns the job control, its message channel and the
// drop target. UI thread only.
//
// The window is a skinned frame: the controls live in clientArea(), at places relative to it; the top panel
// keeps to the top at full width and the browser fills the rest, whatever size the client area takes
// (maximised too). The frame's settings are the form's own properties: the caption
// buttons, fallback fonts and colours, the standard system menu, no snapping, no hints, opaque menus.
class TForm1 : public SkinForm, public IJobWindow {
    Q_OBJECT

public:
    // The English sources; the window shows them translated (tr).
    static constexpr const char* kPlaceholderText = QT_TR_NOOP("Type Keywords Here");
    inline static const QString kPlaceholder = QString::fromLatin1(kPlaceholderText);
    // What a screen reader says when Stop has ended a download; nothing shows on screen.
    static constexpr const char* kStoppedNoticeText = QT_TR_NOOP("Download stopped");
    static constexpr int kClientWidth = 826;
    static constexpr int kClientHeight = 592;

    // "http://" + the maker's host: where the start page and the search page live.
    static QString DefaultMakerSite();
    // The three steps shown beside the logo.
    static QString StepsText();

    // `dialogs` shows every message box and opens folders; it must outlive the window. `makerSite` is the
    // scheme and host (and port) of the maker's pages, without a trailing "/". `programFolder` ends in "/";
    // the jobs write where SaveFolders::For chooses for it. A job's fetches keep to `limits`.
    explicit TForm1(Dialogs& dialogs, QString makerSite = DefaultMakerSite(),
                    std::string programFolder = ProgramFolder(), JobLimits limits = {},
                    QWidget* parent = nullptr);
    ~TForm1() override;
    TForm1(const TForm1&) = delete;
    TForm1& operator=(const TForm1&) = delete;

    // makerSite + "/blankbreak.html".
    QString StartAddress() const;
    // makerSite + "/breakse.html?q=" + the keywords exactly as typed.
    QString SearchAddress(const QString& keywords) const;

    void ProcessPendingMessages() override;
    void SetGauge(int percent) override;
    void SetReconnecting(bool reconnecting) override;
    void SetProgressStripVisible(bool visible) override;
    void SetSearchEnabled(bool enabled) override;
    void ShowBusyCursor(bool busy) override;
    void ShowMessage(const std::string& text, JobMessage kind, const std::string& details) override;
    bool AskYesNo(const std::string& text, const std::string& caption) override;
    void OpenFolder(const std::string& path, const std::string& file) override;
    // Off: no desktop notification at a job's end (the user's setting); on by default.
    void SetNotificationsEnabled(bool enabled);

    void FormShow();
    void btn1Click();
    // `key` is a Qt key code; Enter (either key) searches.
    void edt1KeyDown(int key);
    void edt1Click();
    void Button1Click();

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void SetUpFrame();
    void CreateControls();
    // Names, descriptions and roles for assistive technology, and the stop's notice; nothing of it shows.
    void DescribeForAssistiveTechnology(QWidget* client);
    // Fits the top panel and the browser to the client area's size.
    void LayOutClient();
    void FormCreate();
    void FormDestroy();
    void HandleMessage(unsigned message, std::uint64_t wParam);
    void HandleProgress(int percent);
    // The gauge, and the dock's progress after it.
    void ShowProgress(int percent);
    // Before any message box of a job: the dock's progress goes, and a window the user does not look at asks
    // for attention.
    // `notice`, when given, is the desktop's notification that comes with the request.
    void BeforeJobBox(bool askAttention, const JobNotification::Notice* notice = nullptr);
    // What the finished job's notification does: "default" opens the video, "show-in-folder" shows it.
    void NotificationAction(const QString& key);
    // The control with the focus before a job's box, and the focus given back after it.
    QPointer<QWidget> FocusBeforeBox();
    void FocusAfterBox(const QPointer<QWidget>& before);
    // Tells assistive technology of the focus again, once the window is active.
    void TellFocus();
    // Tells a screen reader, politely, that Stop has ended the download.
    void AnnounceStop();
    // Once the box is answered: no request for attention stays.
    void AfterJobBox();

    Dialogs& m_dialogs;
    QString m_makerSite;

    QWebEngineView* wb1 = nullptr;
    QFrame* pnl2 = nullptr;
    QFrame* pnl3 = nullptr;
    QLabel* img1 = nullptr;
    QLineEdit* edt1 = nullptr;
    QToolButton* btn1 = nullptr;
    QLabel* lbl4 = nullptr;
    QFrame* pnl1 = nullptr;
    QLabel* lbl2 = nullptr;
    TGauge* g1 = nullptr;
    QPushButton* Button1 = nullptr;
#if QT_VERSION < QT_VERSION_CHECK(6, 8, 0)
    // The stop's notice for a Qt without announcements (AnnounceStop).
    QWidget* m_stopNotice = nullptr;
    static constexpr int kNoticeMs = 3000; // how long the stop's notice stays, so that the next shows anew
#endif
    bool m_stopPressed = false;      // Stop was pressed during this download, whose end is then told
    QPointer<QWidget> m_focusToTell; // the focus given back after a box, told once the window is active
    bool m_busyCursor = false;       // the wait cursor is on the application's cursor stack
    LauncherEntry m_launcher; // the program's entry on the dock: it mirrors the progress strip and the gauge
    WindowAttention m_attention;
    QString m_noticeFile; // the video the finished job's notification is about

    std::shared_ptr<MessageChannel> m_channel;
    std::unique_ptr<JobControl> m_jobs;
    std::unique_ptr<TDragAndDropOLE> DropTarget;
    // Paste, the panel's menu, a middle click and the accessible action, all through DropTarget.
    std::unique_ptr<LinkHandover> m_linkHandover;
};

} // namespace vantrel
