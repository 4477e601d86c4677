#include "jobs/JobControl.h"

#include "http/FileSink.h"
#include "jobs/IJobWindow.h"
#include "jobs/LinkResolution.h"
#include "base/SharedState.h"
#include "base/WindowMessages.h"
#include "worker/TGetPage.h"

namespace vantrel {

JobControl::JobControl(IJobWindow& window, std::shared_ptr<MessageChannel> channel, std::string programFolder)
    : m_window(window), m_channel(std::move(channel)), m_programFolder(std::move(programFolder)) {
    idhtp1.ReadTimeout = 10000;
    idhtp1.AllowCookies = true;
    idhtp1.HandleRedirects = true;
    idhtp1.ProxyPort = 0;
    idhtp1.ContentType = "text/html";
    idhtp1.Accept = "text/html, */*";
    idhtp1.UserAgent = "Mozilla/4.0 (compatible; MSIE 5.5; Windows NT 5.0)";
}

JobControl::~JobControl() = default;

bool JobControl::HandleMessage(unsigned message) {
    switch (message) {
    case WM_LINK_DROPPED:
        StartDownload();
        return true;
    case WM_DOWNLOAD_DONE:
        OnDownloadDone();
        return true;
    case WM_DOWNLOAD_FAILED:
        OnDownloadFailed();
        return true;
    default:
        return false;
    }
}

void JobControl::StartDownload() {
    m_window.ProcessPendingMessages();
    EnsureVideoFolder(m_programFolder);
    if (DroppedUrl.find("http") == std::string::npos)
        m_window.ShowMessage(kUrlWarning);

    Busy = true;
    m_window.SetGauge(0);
    m_window.SetSearchEnabled(false);

    // The fetch blocks the window: the cursor says so, and is back before any message.
    m_window.ShowBusyCursor(true);
    FileSink page;
    bool fetched = page.open(kScratchPageFile);
    if (fetched)
        fetched = idhtp1.Get(DroppedUrl, page).ok;
    // An unflushed page is as incomplete as a failed fetch.
    fetched = page.close() && fetched;
    m_window.ShowBusyCursor(false);
    if (!fetched) {
        m_window.ShowMessage(kDownloadError);
        m_window.SetSearchEnabled(true);
        StopRequested = false;
        Busy = false;
        return;
    }
    m_window.SetSearchEnabled(true);

    const auto video = ResolveVideo(JoinLines(kScratchPageFile), DroppedUrl, m_programFolder);
    if (!video) {
        m_window.ShowMessage(kNoVideo);
        m_window.SetSearchEnabled(true);
        m_window.SetProgressStripVisible(false);
        StopRequested = false;
        Busy = false;
        return;
    }

    m_worker = TGetPage::Create(m_channel);
    m_worker->SourceUrl = video->videoUrl;
    m_savePath = video->savePath;
    m_worker->TargetPath = m_savePath;
    m_worker->ReadTimeout = WorkerReadTimeout;
    if (!m_worker->Resume()) {
        // No end message will come: the job ends here, as a failed download. Left alone, Busy would stay
        // set and refuse every later drop.
        OnDownloadFailed();
        return;
    }
    m_window.SetProgressStripVisible(true);
}

void JobControl::OnDownloadDone() {
    const std::string question = "Download finished. The video is saved as " + m_savePath +
                                 ". Do you want to open the folder to view the video?";
    if (m_window.AskYesNo(question, kFinishedCaption))
        m_window.OpenFolder(VideoFolder(m_programFolder) + "/");
    EndJob();
}

void JobControl::OnDownloadFailed() {
    if (!StopRequested)
        m_window.ShowMessage(kDownloadError);
    EndJob();
}

void JobControl::EndJob() {
    m_window.SetProgressStripVisible(false);
    m_window.SetSearchEnabled(true);
    Busy = false;
    StopRequested = false;
    m_worker.reset();
}

void JobControl::Button1Click() {
    StopRequested = true;
    if (m_worker)
        m_worker->DisconnectHttp();
}

} // namespace vantrel
