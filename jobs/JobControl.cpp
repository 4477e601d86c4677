#include "jobs/JobControl.h"

#include "base/SharedState.h"
#include "base/WindowMessages.h"
#include "http/FileSink.h"
#include "jobs/IJobWindow.h"
#include "jobs/JobLog.h"
#include "jobs/LinkResolution.h"
#include "worker/TGetPage.h"

#include <cerrno>
#include <cstring>

namespace vantrel {

JobControl::JobControl(IJobWindow& window, std::shared_ptr<MessageChannel> channel, std::string programFolder)
    : m_window(window), m_channel(std::move(channel)), m_programFolder(std::move(programFolder)) {
    // The page client's settings; the rest are HttpClient's own (cookies kept, no proxy, its headers).
    idhtp1.ReadTimeout = 10000;
    idhtp1.HandleRedirects = true;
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

    m_lastFailure.clear();
    // The fetch blocks the window: the cursor says so, and is back before any message.
    m_window.ShowBusyCursor(true);
    FileSink page;
    std::string failure;
    if (!page.open(kScratchPageFile)) {
        failure = "Could not create " + kScratchPageFile + ": " + std::strerror(errno);
    } else if (const auto result = idhtp1.Get(DroppedUrl, page); !result.ok) {
        failure = "Page fetch of " + DroppedUrl + " failed: " + result.error;
    }
    // An unflushed page is as incomplete as a failed fetch.
    if (!page.close() && failure.empty())
        failure = "Could not write " + kScratchPageFile + ": " + std::strerror(errno);
    m_window.ShowBusyCursor(false);
    if (!failure.empty()) {
        NoteFailure(std::move(failure));
        m_window.ShowMessage(kDownloadError);
        m_window.SetSearchEnabled(true);
        StopRequested = false;
        Busy = false;
        return;
    }
    m_window.SetSearchEnabled(true);

    const auto video = ResolveVideo(JoinLines(kScratchPageFile), DroppedUrl, m_programFolder);
    if (!video) {
        NoteFailure("No video in the page of " + DroppedUrl + ": it has no thumbnail address");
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
        NoteFailure("No thread could be started for the download");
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
    // The worker wrote its reason before it posted the message that brought us here.
    if (m_worker && !m_worker->FailureReason().empty())
        NoteFailure(
            (StopRequested ? "Stopped by the user: " : "Download of " + m_worker->SourceUrl + " failed: ") +
            m_worker->FailureReason());
    if (!StopRequested)
        m_window.ShowMessage(kDownloadError);
    EndJob();
}

void JobControl::NoteFailure(std::string reason) {
    m_lastFailure = std::move(reason);
    qCInfo(lcJobs, "job failed: %s", m_lastFailure.c_str());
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
