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
#include <exception>

namespace vantrel {

JobControl::JobControl(IJobWindow& window, std::shared_ptr<MessageChannel> channel, std::string programFolder)
    : m_window(window), m_channel(std::move(channel)), m_programFolder(std::move(programFolder)) {
    // The page client's settings; the rest are HttpClient's own (cookies kept, no proxy, its headers).
    idhtp1.ReadTimeout = 10000;
    // The page fetch blocks the window: it ends within a minute and fills no disk, whatever the server does.
    idhtp1.FetchTimeout = 60000;
    idhtp1.MaxBodySize = 16 << 20;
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
    // Any way out short of a running worker, an exception included, ends the job in EndJob. An exception
    // ends it as a failed page fetch does: the download error, pnl1 as it was.
    JobEnd end;
    m_lastFailure.clear();
    try {
        StartJob(end);
    } catch (...) {
        NoteUnexpected();
    }
    // The worker runs once it is kept in m_worker; its end message ends the job.
    if (!m_worker)
        EndJob(end);
}

void JobControl::StartJob(JobEnd& end) {
    m_window.ProcessPendingMessages();
    EnsureVideoFolder(m_programFolder);
    if (DroppedUrl.find("http") == std::string::npos)
        m_window.ShowMessage(kUrlWarning);

    Busy = true;
    m_window.SetGauge(0);
    m_window.SetSearchEnabled(false);

    // The fetch blocks the window: the cursor says so, and is back before any message.
    ShowBusyCursor(true);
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
    ShowBusyCursor(false);
    if (!failure.empty()) {
        // A failed page fetch leaves pnl1 as it was.
        NoteFailure(std::move(failure));
        return;
    }
    m_window.SetSearchEnabled(true);

    const auto video = ResolveVideo(JoinLines(kScratchPageFile), DroppedUrl, m_programFolder);
    if (!video) {
        NoteFailure("No video in the page of " + DroppedUrl + ": it has no thumbnail address");
        end = {&kNoVideo, true};
        return;
    }

    auto worker = TGetPage::Create(m_channel);
    worker->SourceUrl = video->videoUrl;
    m_savePath = video->savePath;
    worker->TargetPath = m_savePath;
    worker->ReadTimeout = WorkerReadTimeout;
    if (!worker->Resume()) {
        // No end message will come: the job ends here, as a failed download. Left alone, Busy would stay
        // set and refuse every later drop.
        NoteFailure("No thread could be started for the download");
        end = {StopRequested ? nullptr : &kDownloadError, true};
        return;
    }
    m_worker = std::move(worker);
    m_window.SetProgressStripVisible(true);
}

void JobControl::OnDownloadDone() {
    try {
        const std::string question = "Download finished. The video is saved as " + m_savePath +
                                     ". Do you want to open the folder to view the video?";
        if (m_window.AskYesNo(question, kFinishedCaption))
            m_window.OpenFolder(VideoFolder(m_programFolder) + "/");
    } catch (...) {
        // The video is in place: the job ends without a message.
        NoteUnexpected();
    }
    EndJob({nullptr, true});
}

void JobControl::OnDownloadFailed() {
    const JobEnd end{StopRequested ? nullptr : &kDownloadError, true};
    try {
        // The worker wrote its reason before it posted the message that brought us here.
        if (m_worker && !m_worker->FailureReason().empty())
            NoteFailure((StopRequested ? "Stopped by the user: "
                                       : "Download of " + m_worker->SourceUrl + " failed: ") +
                        m_worker->FailureReason());
    } catch (...) {
        NoteUnexpected();
    }
    EndJob(end);
}

void JobControl::NoteFailure(std::string reason) {
    m_lastFailure = std::move(reason);
    qCInfo(lcJobs, "job failed: %s", m_lastFailure.c_str());
}

void JobControl::NoteUnexpected() noexcept {
    try {
        std::string what = "Unexpected failure";
        try {
            throw;
        } catch (const std::exception& e) {
            what += std::string(": ") + e.what();
        } catch (...) {
        }
        // A reason kept before stays first: it is why the job was ending.
        NoteFailure(m_lastFailure.empty() ? what : m_lastFailure + "; then " + what);
    } catch (...) {
        // Not even the reason could be kept; the job still ends.
    }
}

void JobControl::ShowBusyCursor(bool busy) {
    // On from the moment it is asked for, off only once it is: the job's end undoes a call that threw.
    if (busy)
        m_busyCursor = true;
    m_window.ShowBusyCursor(busy);
    m_busyCursor = busy;
}

void JobControl::EndJob(const JobEnd& end) noexcept {
    // Each step is tried on its own, so that a window call that throws cannot keep the others from
    // giving the window back. The message comes while Busy still holds: the logo refuses drops meanwhile.
    const auto attempt = [this](const auto& step) {
        try {
            step();
        } catch (...) {
            NoteUnexpected();
        }
    };
    if (m_busyCursor)
        attempt([this] { ShowBusyCursor(false); });
    if (end.message)
        attempt([&] { m_window.ShowMessage(*end.message); });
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

} // namespace vantrel
