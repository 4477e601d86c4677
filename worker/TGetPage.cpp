#include "worker/TGetPage.h"

#include "base/BoundaryLog.h"
#include "base/MessageChannel.h"
#include "base/SharedState.h"
#include "base/WindowMessages.h"
#include "http/FileSink.h"
#include "worker/ProxyLookUp.h"
#include "worker/ResumeCheck.h"
#include "worker/RetryPlan.h"
#include "worker/WorkerLog.h"

#include <chrono>
#include <filesystem>
#include <pthread.h>
#include <system_error>
#include <thread>

namespace vantrel {

namespace {

std::atomic<std::uint64_t> g_lastId{0};

} // namespace

std::shared_ptr<TGetPage> TGetPage::Create(std::shared_ptr<MessageChannel> window) {
    return std::shared_ptr<TGetPage>(new TGetPage(std::move(window)));
}

TGetPage::TGetPage(std::shared_ptr<MessageChannel> window) : m_window(std::move(window)), m_id(++g_lastId) {}

TGetPage::~TGetPage() {
    // Run on the worker's own thread when it let go last: that thread then ends by itself.
    if (m_thread.joinable()) {
        if (m_thread.get_id() == std::this_thread::get_id())
            m_thread.detach();
        else
            m_thread.join();
    }
}

Failure TGetPage::FailureKind() const {
    if (m_succeeded)
        return Failure::None;
    // A failure that lands as Stop comes is the stop's: the user asked for the end they got.
    std::lock_guard lock(m_httpLock);
    return m_stopped ? Failure::Stopped : m_failureKind;
}

bool TGetPage::Resume() {
    if (m_started.exchange(true))
        return true;
    try {
        // The thread holds the worker alive until it ends; the window's close joins it.
        m_thread = std::thread([self = shared_from_this()] {
            self->Execute();
            {
                std::lock_guard lock(self->m_endLock);
                self->m_ended = true;
            }
            self->m_endChanged.notify_all();
        });
    } catch (const std::exception& e) {
        // No thread (out of threads or memory): nothing runs, so nothing is running.
        qCInfo(lcWorker) << "No download thread:" << e.what();
        return false;
    }
    // Named before Resume returns, so that the system shows it as the worker from its start.
    pthread_setname_np(m_thread.native_handle(), kThreadName);
    return true;
}

void TGetPage::Execute() {
    // The thread's entry: an exception ends the download as a failure, and its reason is logged.
    try {
        // The window's contract: a Stop before the worker starts means no fetch at all.
        if (!StopRequested.load()) {
            m_url = SourceUrl;
            m_fileName = TargetPath;
            DownloadToFile();
        } else {
            Fail(HttpResult::failed(Failure::Stopped, "Stopped before the download started"));
        }
    } catch (...) {
        Fail(HttpResult::failed(Failure::Local,
                                "Unexpected failure: " + LogUnexpected(lcWorker(), "The download thread")));
    }
    m_window->postMessage(m_succeeded ? WM_DOWNLOAD_DONE : WM_DOWNLOAD_FAILED, m_id);
}

void TGetPage::DownloadToFile() {
    m_succeeded = true;
    const std::string scratch = m_fileName + ".down";
    FileSink file;
    if (auto opened = file.open(scratch); !opened.ok) {
        // Not ours to delete: it is missing, or another download holds it.
        opened.error = "Could not create the scratch file " + scratch + ": " + opened.error;
        Fail(std::move(opened));
        return;
    }
    // Ours from here on: it goes at the end, moved into place or not wanted, whatever ends the download.
    // But for the window's close, which leaves the cut-off video's scratch file where it is.
    struct ScratchRemoval {
        const std::string& path;
        const std::atomic<bool>& keep;
        ~ScratchRemoval() {
            std::error_code ignored;
            if (!keep.load())
                std::filesystem::remove(path, ignored);
        }
    } removal{scratch, m_keepScratch};
    if (TakeClient())
        FetchInto(file);
    else
        Fail(HttpResult::failed(Failure::Stopped, "Stopped before the fetch"));
    // A file that cannot be flushed is as broken as a failed fetch.
    if (auto closed = file.close(); !closed.ok) {
        closed.error = "Could not write the scratch file " + scratch + ": " + closed.error;
        Fail(std::move(closed));
    }
    ReleaseClient();
    if (m_succeeded)
        if (auto placed = PutInPlace(scratch); !placed.ok)
            Fail(std::move(placed));
}

bool TGetPage::TakeClient() {
    // Stop sets its flag under the lock: either it finds this client and disconnects it, or the flag is
    // already set here.
    std::lock_guard lock(m_httpLock);
    m_http = std::make_unique<HttpClient>();
    return !m_stopped;
}

void TGetPage::FetchInto(FileSink& file) {
    // Asked for the video's address, so that the system's proxy exceptions apply to it.
    const auto proxy = m_proxyLookUp.run(m_url, std::chrono::milliseconds(ProxyLookUpTimeout));
    if (!proxy.result.ok) {
        // Never a direct connection instead: the proxy that the system names may be the only way out.
        Fail(proxy.result);
        return;
    }
    if (proxy.choice.port != 0) {
        m_http->ProxyServer = proxy.choice.host;
        m_http->ProxyPort = proxy.choice.port;
        m_http->ProxyUsername = proxy.choice.user;
        m_http->ProxyPassword = proxy.choice.password;
    }
    // The worker's settings; the rest are HttpClient's own.
    m_http->ConnectTimeout = ConnectTimeout;
    m_http->ReadTimeout = ReadTimeout;
    m_http->OnWorkBegin = [this](std::int64_t max) { OnTransferBegin(max); };
    m_http->OnWork = [this](std::int64_t count) { OnTransferProgress(count); };
    m_http->HandleRedirects = true;
    if (auto result = FetchWithRetries(file); !result.ok)
        Fail(std::move(result));
}

HttpResult TGetPage::FetchWithRetries(FileSink& file) {
    ResumeCheck resume(file);
    RetryPlan plan(RetryWait);
    m_resume = &resume;
    struct Forget {
        TGetPage& worker;
        ~Forget() { worker.m_resume = nullptr; }
    } forget{*this};
    m_http->OnAnswer = [this, &resume](const ResponseHead& head) {
        HttpResult checked = resume.check(head);
        m_taking = checked.ok;
        return checked;
    };
    for (int attempt = 1;; ++attempt) {
        resume.prepare(*m_http);
        m_taking = false;
        plan.started(RetryPlan::Clock::now());
        HttpResult result = m_http->Get(m_url, resume);
        if (result.ok || result.kind == Failure::Stopped)
            return result;
        // 416, or an answer that does not fit the kept bytes: from zero again, once.
        const bool mismatch =
            resume.mismatch() ||
            (resume.askedRange() && result.kind == Failure::ErrorStatus && result.status == 416);
        std::optional<std::chrono::milliseconds> wait;
        if (mismatch) {
            if (!resume.restartAfterMismatch())
                return result;
            wait = std::chrono::milliseconds(0);
        } else if (!RetryPlan::isTransient(result) ||
                   !(wait = plan.next(result, resume.kept(), resume.total()))) {
            return result;
        }
        // However the tries went, each opens a connection: never more than the span allows.
        wait = std::max(*wait, plan.spanWait(RetryPlan::Clock::now()));
        qCInfo(lcWorker, "try %d of %s failed (%s: %s); %lld bytes kept; next try in %lld ms", attempt,
               m_url.c_str(), nameOf(result.kind), result.error.c_str(),
               static_cast<long long>(resume.kept()), static_cast<long long>(wait->count()));
        if (!m_reconnecting) {
            m_reconnecting = true;
            m_window->postMessage(WM_DOWNLOAD_RECONNECTING, m_id);
        }
        if (!WaitBeforeNextTry(*wait))
            return HttpResult::failed(Failure::Stopped, "Stopped while waiting to reconnect");
    }
}

bool TGetPage::WaitBeforeNextTry(std::chrono::milliseconds wait) {
    std::unique_lock lock(m_httpLock);
    return !m_stopChanged.wait_for(lock, wait, [this] { return m_stopped; });
}

void TGetPage::ReleaseClient() {
    // Released under the lock that Stop takes, but destroyed after it: Stop never waits for whatever the
    // client's end may take.
    std::unique_ptr<HttpClient> released;
    std::lock_guard lock(m_httpLock);
    released = std::move(m_http);
}

HttpResult TGetPage::PutInPlace(const std::string& scratch) const {
    std::error_code ec;
    // A rename replaces the target atomically: no half file under the target's name at any time. The target
    // is never removed first: over an earlier video, ext4 writes the new file out at this rename ("replace
    // via rename"), so that after a crash the name holds the old video or the new one, never an empty file.
    // That write-back is what a download over a kept video waits for.
    std::filesystem::rename(scratch, m_fileName, ec);
    if (!ec)
        return HttpResult::done();
    // The scratch file lies beside the target, so a rename that fails has a reason no copy would mend;
    // the caller removes the scratch file and the target stays as it was.
    return HttpResult::failed(Failure::Local,
                              "Could not move the video to " + m_fileName + ": " + ec.message());
}

void TGetPage::Fail(HttpResult failure) {
    if (m_succeeded || m_failureReason.empty()) {
        m_failureReason = std::move(failure.error);
        m_failureKind = failure.kind;
    }
    m_succeeded = false;
}

void TGetPage::OnTransferBegin(std::int64_t workCountMax) {
    m_bodyLength = workCountMax;
}

void TGetPage::OnTransferProgress(std::int64_t workCount) {
    // The body taken into the file shows the place in the whole file, kept across tries; any other body (a
    // redirect's) shows its own progress, as it always has.
    std::int64_t done = workCount;
    std::int64_t total = m_bodyLength;
    if (m_taking && m_resume) {
        if (m_reconnecting) {
            m_reconnecting = false;
            m_window->postMessage(WM_DOWNLOAD_RESUMED, m_id);
        }
        done = m_resume->kept();
        total = m_resume->total();
    }
    if (total <= 0)
        return;
    // Only a change of the whole percentage crosses to the UI thread: at most 101 per body, whatever its
    // size.
    const int percent = static_cast<int>(std::min(done, total) * 100 / total);
    if (percent == m_lastPercent)
        return;
    m_lastPercent = percent;
    m_window->postProgress(percent);
}

void TGetPage::DisconnectHttp() noexcept {
    // The proxy look-up comes before the fetch and is given up on at once.
    m_proxyLookUp.cancel();
    std::lock_guard lock(m_httpLock);
    m_stopped = true;
    m_stopChanged.notify_all();
    if (m_http)
        m_http->Disconnect();
}

bool TGetPage::EndAtClose(std::chrono::milliseconds bound) noexcept {
    m_keepScratch = true;
    DisconnectHttp();
    if (!m_thread.joinable())
        return true;
    std::unique_lock lock(m_endLock);
    if (!m_endChanged.wait_for(lock, bound, [this] { return m_ended; }))
        return false;
    lock.unlock();
    // What is left of the thread is its return: the caller still holds the worker.
    if (m_thread.joinable())
        m_thread.join();
    return true;
}

} // namespace vantrel
