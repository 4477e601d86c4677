#include "worker/TGetPage.h"

#include "base/BoundaryLog.h"
#include "base/MessageChannel.h"
#include "base/SharedState.h"
#include "base/WindowMessages.h"
#include "http/FileSink.h"
#include "worker/ProxyLookUp.h"
#include "worker/WorkerLog.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <thread>

namespace vantrel {

namespace {

std::atomic<int> g_running{0};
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

int TGetPage::RunningCount() noexcept {
    return g_running.load();
}

bool TGetPage::Resume() {
    if (m_started.exchange(true))
        return true;
    ++g_running;
    try {
        // The thread holds the worker alive until it ends; the window's close joins it.
        m_thread = std::thread([self = shared_from_this()] {
            self->Execute();
            --g_running;
            {
                std::lock_guard lock(self->m_endLock);
                self->m_ended = true;
            }
            self->m_endChanged.notify_all();
        });
    } catch (const std::exception& e) {
        // No thread (out of threads or memory): nothing runs, so nothing is running.
        qCInfo(lcWorker) << "No download thread:" << e.what();
        --g_running;
        return false;
    }
    return true;
}

void TGetPage::Execute() {
    // The thread's entry: an exception ends the download as a failure, and its reason is logged.
    try {
        if (!StopRequested.load()) {
            Url = SourceUrl;
            FileName = TargetPath;
            DownloadToFile();
        } else {
            Fail("Stopped before the download started");
        }
    } catch (...) {
        Fail("Unexpected failure: " + LogUnexpected(lcWorker(), "The download thread"));
    }
    m_window->postMessage(Succeeded ? WM_DOWNLOAD_DONE : WM_DOWNLOAD_FAILED, m_id);
}

void TGetPage::DownloadToFile() {
    Succeeded = true;
    const std::string scratch = FileName + ".down";
    FileSink file;
    if (!file.open(scratch)) {
        // Not ours to delete: it is missing, or another download holds it.
        Fail("Could not create the scratch file " + scratch + ": " + std::strerror(errno));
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
        Fail("Stopped before the fetch");
    // A file that cannot be flushed is as broken as a failed fetch.
    if (!file.close())
        Fail("Could not write the scratch file " + scratch + ": " + std::strerror(errno));
    ReleaseClient();
    if (Succeeded) {
        if (auto problem = PutInPlace(scratch); !problem.empty())
            Fail(std::move(problem));
    }
}

bool TGetPage::TakeClient() {
    // Stop sets the flag before it takes the lock: either it finds this client and disconnects it, or the
    // flag is already visible here.
    std::lock_guard lock(m_httpLock);
    Http = std::make_unique<HttpClient>();
    return !StopRequested.load();
}

void TGetPage::FetchInto(FileSink& file) {
    // Asked for the video's address, so that the system's proxy exceptions apply to it.
    const auto proxy = m_proxyLookUp.run(Url, std::chrono::milliseconds(ReadTimeout));
    if (!proxy.ok) {
        // Never a direct connection instead: the proxy that the system names may be the only way out.
        Fail(proxy.error);
        return;
    }
    if (proxy.choice.port != 0) {
        Http->ProxyServer = proxy.choice.host;
        Http->ProxyPort = proxy.choice.port;
        Http->ProxyUsername = proxy.choice.user;
        Http->ProxyPassword = proxy.choice.password;
    }
    // The worker's settings; the rest are HttpClient's own.
    Http->ReadTimeout = ReadTimeout;
    Http->OnWorkBegin = [this](std::int64_t max) { OnTransferBegin(max); };
    Http->OnWork = [this](std::int64_t count) { OnTransferProgress(count); };
    Http->HandleRedirects = true;
    if (const auto result = Http->Get(Url, file); !result.ok)
        Fail(result.error);
}

void TGetPage::ReleaseClient() {
    // Released under the lock that Stop takes, but destroyed after it: Stop never waits for whatever the
    // client's end may take.
    std::unique_ptr<HttpClient> released;
    std::lock_guard lock(m_httpLock);
    released = std::move(Http);
}

std::string TGetPage::PutInPlace(const std::string& scratch) const {
    std::error_code ec;
    // A rename replaces the target atomically: no half file under the target's name at any time. The target
    // is never removed first: over an earlier video, ext4 writes the new file out at this rename ("replace
    // via rename"), so that after a crash the name holds the old video or the new one, never an empty file.
    // That write-back is what a download over a kept video waits for.
    std::filesystem::rename(scratch, FileName, ec);
    if (!ec)
        return {};
    // The scratch file lies beside the target, so a rename that fails has a reason no copy would mend;
    // the caller removes the scratch file and the target stays as it was.
    return "Could not move the video to " + FileName + ": " + ec.message();
}

void TGetPage::Fail(std::string reason) {
    if (Succeeded || m_failureReason.empty())
        m_failureReason = std::move(reason);
    Succeeded = false;
}

void TGetPage::OnTransferBegin(std::int64_t workCountMax) {
    TotalBytes = workCountMax;
}

void TGetPage::OnTransferProgress(std::int64_t workCount) {
    if (TotalBytes <= 0)
        return;
    // Only a change of the whole percentage crosses to the UI thread: at most 101 per body, whatever its
    // size.
    const int percent = static_cast<int>(workCount * 100 / TotalBytes);
    if (percent == m_lastPercent)
        return;
    m_lastPercent = percent;
    m_window->postProgress(percent);
}

void TGetPage::DisconnectHttp() noexcept {
    // The proxy look-up comes before the fetch and is given up on at once.
    m_proxyLookUp.cancel();
    std::lock_guard lock(m_httpLock);
    if (Http)
        Http->Disconnect();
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
