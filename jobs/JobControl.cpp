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

JobControl::JobControl(IJobWindow& window, std::shared_ptr<MessageChannel> channel, std::string programFolder,
                       JobLimits limits)
    : m_window(window), m_channel(std::move(channel)), m_programFolder(std::move(programFolder)),
      m_limits(limits) {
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
    case WM_DOWNLOAD_FAILED:
        if (FromCurrentWorker(message, wParam))
            EndJob(WorkerEnd(message == WM_DOWNLOAD_DONE));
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
        // With its worker running the job goes on to the worker's end, and the reason is kept for it.
        NoteUnexpected("the job's start", m_worker ? m_lastFailure : end.reason);
    }
    // The worker runs once it is kept in m_worker; its end message ends the job.
    if (!m_worker)
        EndJob(std::move(end));
}

void JobControl::StartJob(const std::string& link, JobEnd& end) {
    PrepareWindow(link);
    if (auto fetched = FetchPage(link); !fetched.ok) {
        // A failed page fetch leaves pnl1 as it was.
        end = JobEnd::failed(JobEnd::Stage::Page, fetched.kind, std::move(fetched.error));
        return;
    }
    m_window.SetSearchEnabled(true);

    const auto video = ResolveVideo(JoinLines(kScratchPageFile), link, m_programFolder);
    if (!video) {
        end = JobEnd::failed(JobEnd::Stage::NoVideo, Failure::Refused,
                             "No video in the page of " + link + ": it has no thumbnail address");
        return;
    }
    if (!StartWorker(*video)) {
        // No end message will come: the job ends here, as a failed download.
        end = JobEnd::failed(JobEnd::Stage::Video, Failure::Local,
                             "No thread could be started for the download");
        return;
    }
    m_window.SetProgressStripVisible(true);
}

void JobControl::PrepareWindow(const std::string& link) {
    m_window.ProcessPendingMessages();
    EnsureVideoFolder(m_programFolder);
    if (link.find("http") == std::string::npos)
        ShowMessage(JobMessage::UrlWarning);
    m_window.SetGauge(0);
    m_window.SetSearchEnabled(false);
}

HttpResult JobControl::FetchPage(const std::string& link) {
    // The fetch blocks the window: the cursor says so, and is back before any message.
    m_window.ShowBusyCursor(true);
    FileSink page;
    HttpResult result = page.open(kScratchPageFile);
    if (!result.ok)
        result.error = "Could not create " + kScratchPageFile + ": " + result.error;
    else if (result = idhtp1.Get(link, page); !result.ok)
        result.error = "Page fetch of " + link + " failed: " + result.error;
    // An unflushed page is as incomplete as a failed fetch.
    if (auto closed = page.close(); !closed.ok && result.ok) {
        closed.error = "Could not write " + kScratchPageFile + ": " + closed.error;
        result = std::move(closed);
    }
    m_window.ShowBusyCursor(false);
    return result;
}

bool JobControl::StartWorker(const ResolvedVideo& video) {
    auto worker = TGetPage::Create(m_channel);
    worker->SourceUrl = video.videoUrl;
    m_savePath = video.savePath;
    worker->TargetPath = m_savePath;
    worker->ReadTimeout = m_limits.workerReadTimeout;
    worker->RetryWait = m_limits.workerRetryWait;
    worker->ProxyLookUpTimeout = m_limits.workerProxyLookUpTimeout;
    // Left without a worker, the job ends at once: Busy would otherwise stay set and refuse every later
    // drop.
    if (!worker->Resume())
        return false;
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

JobEnd JobControl::WorkerEnd(bool saved) {
    if (saved)
        return JobEnd::saved(m_savePath);
    // The worker wrote its reason and kind before it posted the message that brought us here.
    JobEnd end = JobEnd::failed(JobEnd::Stage::Video, m_worker->FailureKind(), {});
    try {
        if (!m_worker->FailureReason().empty())
            end.reason = (end.kind == Failure::Stopped ? "Stopped by the user: "
                                                       : "Download of " + m_worker->SourceUrl + " failed: ") +
                         m_worker->FailureReason();
    } catch (...) {
        NoteUnexpected("the failed download's reason", end.reason);
    }
    return end;
}

void JobControl::AskToOpenFolder(const std::string& savedPath) {
    // The path goes in as its bytes: a name that is not UTF-8 must not lose them on its way to the box.
    std::string question = Translated(kFinishedQuestion);
    if (const auto at = question.find("%1"); at != std::string::npos)
        question.replace(at, 2, savedPath);
    if (m_window.AskYesNo(question, Translated(kFinishedCaption)))
        m_window.OpenFolder(VideoFolder(m_programFolder) + "/", savedPath);
}

void JobControl::NoteUnexpected(const char* step, std::string& reason) noexcept {
    const std::string logged = LogUnexpected(lcJobs(), step);
    try {
        const std::string what = "Unexpected failure: " + logged;
        // A reason kept before stays first: it is why the job was ending.
        reason = reason.empty() ? what : reason + "; then " + what;
    } catch (...) {
        // Not even the reason could be kept; the job still ends.
    }
}

void JobControl::ShowMessage(JobMessage kind, const std::string& details) {
    switch (kind) {
    case JobMessage::UrlWarning:
        m_window.ShowMessage(Translated(kUrlWarning), kind, details);
        return;
    case JobMessage::NoVideo:
        m_window.ShowMessage(Translated(kNoVideo), kind, details);
        return;
    case JobMessage::DownloadError:
        m_window.ShowMessage(Translated(kDownloadError), kind, details);
        return;
    }
}

void JobControl::EndJob(JobEnd end) noexcept {
    // Each step is tried on its own, so that a window call that throws cannot keep the others from
    // giving the window back. The box comes while Busy still holds: the logo refuses drops meanwhile.
    const auto attempt = [this](const auto& step) {
        try {
            step();
        } catch (...) {
            NoteUnexpected("a step of the job's end", m_lastFailure);
        }
    };
    // The window knows whether its cursor is busy: this undoes a fetch's cursor that a failure left up.
    attempt([this] { m_window.ShowBusyCursor(false); });
    attempt([this] { m_window.SetReconnecting(false); });
    // The reason is kept and logged once, as the developer's record of why; the user is told by the fixed
    // text, with the reason offered as its details.
    if (end.kind != Failure::None)
        attempt([&] {
            m_lastFailure = std::move(end.reason);
            qCInfo(lcJobs, "job failed: %s", m_lastFailure.c_str());
        });
    if (end.kind == Failure::None)
        attempt([&] { AskToOpenFolder(end.savedPath); });
    else if (end.kind != Failure::Stopped)
        attempt([&] {
            ShowMessage(end.stage == JobEnd::Stage::NoVideo ? JobMessage::NoVideo : JobMessage::DownloadError,
                        m_lastFailure);
        });
    if (end.stage != JobEnd::Stage::Page)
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
