#include "jobs/JobControl.h"

#include "base/BoundaryLog.h"
#include "base/SharedState.h"
#include "base/WindowMessages.h"
#include "http/FileSink.h"
#include "jobs/JobLog.h"
#include "jobs/LinkResolution.h"
#include "worker/TGetPage.h"

#include <QCoreApplication>
#include <QString>
#include <cerrno>
#include <cstring>
#include <exception>

namespace vantrel {

JobControl::JobControl(IJobWindow& window, std::shared_ptr<MessageChannel> channel, SaveFolders folders,
                       JobLimits limits)
    : m_window(window), m_channel(std::move(channel)), m_folders(std::move(folders)), m_limits(limits) {
    // The page client's settings; the rest are HttpClient's own (cookies kept, no proxy, its headers).
    idhtp1.ConnectTimeout = m_limits.pageConnectTimeout;
    idhtp1.ReadTimeout = m_limits.pageReadTimeout;
    // The page fetch blocks the window: it ends within its limit and fills no disk, whatever the server does.
    idhtp1.FetchTimeout = m_limits.pageFetchTimeout;
    idhtp1.MaxBodySize = 16 << 20;
    idhtp1.HandleRedirects = true;
}

JobControl::~JobControl() = default;

std::string JobControl::Translated(const std::string& source) {
    return QCoreApplication::translate("JobControl", source.c_str()).toStdString();
}

bool JobControl::HandleMessage(unsigned message, std::uint64_t wParam) {
    switch (message) {
    case WM_LINK_DROPPED:
        StartDownload();
        return true;
    case WM_DOWNLOAD_DONE:
        if (FromCurrentWorker(message, wParam))
            OnDownloadDone();
        return true;
    case WM_DOWNLOAD_FAILED:
        if (FromCurrentWorker(message, wParam))
            OnDownloadFailed();
        return true;
    case WM_DOWNLOAD_RECONNECTING:
    case WM_DOWNLOAD_RESUMED:
        if (FromCurrentWorker(message, wParam))
            m_window.SetReconnecting(message == WM_DOWNLOAD_RECONNECTING);
        return true;
    default:
        return false;
    }
}

void JobControl::StartDownload() {
    // Busy is set before anything else runs, the messages the start handles itself included: a hand-over
    // that arrives meanwhile is refused as every drop is while Busy is set, and one that reaches here anyway
    // changes nothing.
    if (Busy.exchange(true))
        return;
    // Any way out short of a running worker, an exception included, ends the job in EndJob. An exception
    // ends it as a failed page fetch does: the download error, pnl1 as it was.
    JobEnd end;
    m_lastFailure.clear();
    try {
        StartJob(std::string(DroppedUrl), end);
    } catch (...) {
        NoteUnexpected("the job's start");
    }
    // The worker runs once it is kept in m_worker; its end message ends the job.
    if (!m_worker)
        EndJob(end);
}

void JobControl::StartJob(const std::string& link, JobEnd& end) {
    PrepareWindow(link);
    if (std::string failure = FetchPage(link); !failure.empty()) {
        // A failed page fetch leaves pnl1 as it was.
        NoteFailure(std::move(failure));
        return;
    }
    m_window.SetSearchEnabled(true);

    const auto video = ResolveVideo(JoinLines(m_folders.ScratchPage()), link, m_folders.VideoFolder());
    if (!video) {
        NoteFailure("No video in the page of " + link + ": it has no thumbnail address");
        end = {JobMessage::NoVideo, true};
        return;
    }
    if (!StartWorker(*video)) {
        // No end message will come: the job ends here, as a failed download.
        end = {JobMessage::DownloadError, true};
        return;
    }
    m_window.SetProgressStripVisible(true);
}

void JobControl::PrepareWindow(const std::string& link) {
    m_window.ProcessPendingMessages();
    m_folders.Make();
    if (link.find("http") == std::string::npos)
        ShowMessage(JobMessage::UrlWarning);
    m_window.SetGauge(0);
    m_window.SetSearchEnabled(false);
}

std::string JobControl::FetchPage(const std::string& link) {
    // The fetch blocks the window: the cursor says so, and is back before any message.
    m_window.ShowBusyCursor(true);
    FileSink page;
    std::string failure;
    if (const auto opened = page.open(m_folders.ScratchPage()); !opened.ok) {
        failure = "Could not create " + m_folders.ScratchPage() + ": " + opened.error;
    } else if (const auto result = idhtp1.Get(link, page); !result.ok) {
        failure = "Page fetch of " + link + " failed: " + result.error;
    }
    // An unflushed page is as incomplete as a failed fetch.
    if (const auto closed = page.close(); !closed.ok && failure.empty())
        failure = "Could not write " + m_folders.ScratchPage() + ": " + closed.error;
    m_window.ShowBusyCursor(false);
    return failure;
}

bool JobControl::StartWorker(const ResolvedVideo& video) {
    auto worker = TGetPage::Create(m_channel);
    worker->SourceUrl = video.videoUrl;
    m_savePath = video.savePath;
    worker->TargetPath = m_savePath;
    worker->ReadTimeout = m_limits.workerReadTimeout;
    worker->RetryWait = m_limits.workerRetryWait;
    worker->ProxyLookUpTimeout = m_limits.workerProxyLookUpTimeout;
    if (!worker->Resume()) {
        // Left alone, Busy would stay set and refuse every later drop.
        NoteFailure("No thread could be started for the download");
        return false;
    }
    m_worker = std::move(worker);
    return true;
}

bool JobControl::FromCurrentWorker(unsigned message, std::uint64_t wParam) {
    if (m_worker && m_worker->Id() == wParam)
        return true;
    qCInfo(lcJobs, "end message %u of worker %llu ignored: it is not the current job's", message,
           static_cast<unsigned long long>(wParam));
    return false;
}

void JobControl::OnDownloadDone() {
    try {
        // The path goes in as its bytes: a name that is not UTF-8 must not lose them on its way to the box.
        std::string question = Translated(kFinishedQuestion);
        if (const auto at = question.find("%1"); at != std::string::npos)
            question.replace(at, 2, m_savePath);
        if (m_window.AskYesNo(question, Translated(kFinishedCaption)))
            m_window.OpenFolder(m_folders.VideoFolder() + "/", m_savePath);
    } catch (...) {
        // The video is in place: the job ends without a message.
        NoteUnexpected("the finished question");
    }
    EndJob({std::nullopt, true});
}

void JobControl::OnDownloadFailed() {
    // The worker wrote its reason and kind before it posted the message that brought us here.
    const bool stopped = m_worker && m_worker->FailureKind() == Failure::Stopped;
    const JobEnd end{stopped ? std::nullopt : std::optional(JobMessage::DownloadError), true};
    try {
        if (m_worker && !m_worker->FailureReason().empty())
            NoteFailure(
                (stopped ? "Stopped by the user: " : "Download of " + m_worker->SourceUrl + " failed: ") +
                m_worker->FailureReason());
    } catch (...) {
        NoteUnexpected("the failed download's reason");
    }
    EndJob(end);
}

void JobControl::NoteFailure(std::string reason) {
    m_lastFailure = std::move(reason);
    qCInfo(lcJobs, "job failed: %s", m_lastFailure.c_str());
}

void JobControl::NoteUnexpected(const char* step) noexcept {
    const std::string reason = LogUnexpected(lcJobs(), step);
    try {
        const std::string what = "Unexpected failure: " + reason;
        // A reason kept before stays first: it is why the job was ending.
        NoteFailure(m_lastFailure.empty() ? what : m_lastFailure + "; then " + what);
    } catch (...) {
        // Not even the reason could be kept; the job still ends.
    }
}

void JobControl::ShowMessage(JobMessage kind) {
    switch (kind) {
    case JobMessage::UrlWarning:
        m_window.ShowMessage(Translated(kUrlWarning), kind);
        return;
    case JobMessage::NoVideo:
        m_window.ShowMessage(Translated(kNoVideo), kind);
        return;
    case JobMessage::DownloadError:
        m_window.ShowMessage(Translated(kDownloadError), kind);
        return;
    }
}

void JobControl::EndJob(const JobEnd& end) noexcept {
    // Each step is tried on its own, so that a window call that throws cannot keep the others from
    // giving the window back. The message comes while Busy still holds: the logo refuses drops meanwhile.
    const auto attempt = [this](const auto& step) {
        try {
            step();
        } catch (...) {
            NoteUnexpected("a step of the job's end");
        }
    };
    // The window knows whether its cursor is busy: this undoes a fetch's cursor that a failure left up.
    attempt([this] { m_window.ShowBusyCursor(false); });
    attempt([this] { m_window.SetReconnecting(false); });
    if (end.message)
        attempt([&] { ShowMessage(*end.message); });
    if (end.hideStrip)
        attempt([this] { m_window.SetProgressStripVisible(false); });
    attempt([this] { m_window.SetSearchEnabled(true); });
    Busy = false;
    StopRequested = false;
    m_worker.reset();
}

void JobControl::Button1Click() {
    StopRequested = true;
    if (m_worker)
        m_worker->DisconnectHttp();
}

void JobControl::EndAtClose() noexcept {
    if (!m_worker)
        return;
    StopRequested = true;
    if (!m_worker->EndAtClose(kCloseBound))
        qCInfo(lcJobs) << "The download did not end within" << kCloseBound.count() << "ms of the close";
}

} // namespace vantrel
