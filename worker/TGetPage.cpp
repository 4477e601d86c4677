#include "worker/TGetPage.h"

#include "http/FileSink.h"
#include "base/MessageChannel.h"
#include "base/SharedState.h"
#include "base/WindowMessages.h"
#include "worker/ProxyRules.h"

#include <filesystem>
#include <system_error>
#include <thread>

namespace vantrel {

namespace {
std::atomic<int> g_running{0};
}

std::shared_ptr<TGetPage> TGetPage::Create(std::shared_ptr<MessageChannel> window) {
    return std::shared_ptr<TGetPage>(new TGetPage(std::move(window)));
}

TGetPage::TGetPage(std::shared_ptr<MessageChannel> window) : m_window(std::move(window)) {}

TGetPage::~TGetPage() = default;

int TGetPage::RunningCount() noexcept { return g_running.load(); }

bool TGetPage::Resume() {
    if (m_started.exchange(true))
        return true;
    ++g_running;
    try {
        // The thread holds the worker alive until it ends; nobody joins it.
        std::thread([self = shared_from_this()] {
            self->Execute();
            --g_running;
        }).detach();
    } catch (...) {
        // No thread (out of threads or memory): nothing runs, so nothing is running.
        --g_running;
        return false;
    }
    return true;
}

void TGetPage::Execute() {
    try {
        if (!StopRequested.load()) {
            Url = SourceUrl;
            FileName = TargetPath;
            DownloadToFile();
        } else {
            Succeeded = false;
        }
    } catch (...) {
        Succeeded = false;
    }
    m_window->postMessage(Succeeded ? WM_DOWNLOAD_DONE : WM_DOWNLOAD_FAILED);
}

void TGetPage::DownloadToFile() {
    Succeeded = false;
    if (StopRequested.load())
        return;
    Succeeded = true;

    const std::string scratch = FileName + ".down";
    FileSink file;
    if (!file.open(scratch)) {
        // Not ours to delete: it is missing, or another download holds it.
        Succeeded = false;
        return;
    }
    bool stopped;
    {
        // Stop sets the flag before it takes the lock: either it finds this client and disconnects it,
        // or the flag is already visible here.
        std::lock_guard lock(m_httpLock);
        Http = std::make_unique<HttpClient>();
        stopped = StopRequested.load();
    }
    try {
        const auto proxy = GetProxyForScheme("http");
        if (proxy.port != 0) {
            Http->ProxyServer = proxy.host;
            Http->ProxyPort = proxy.port;
        }
        Http->ReadTimeout = ReadTimeout;
        Http->UserAgent = "Mozilla/4.0 (compatible; MSIE 5.5; Windows NT 5.0)";
        Http->OnWorkBegin = [this](std::int64_t max) { OnTransferBegin(max); };
        Http->OnWork = [this](std::int64_t count) { OnTransferProgress(count); };
        Http->HandleRedirects = true;
        if (stopped || !Http->Get(Url, file).ok)
            Succeeded = false;
    } catch (...) {
        Succeeded = false;
    }
    // A file that cannot be flushed is as broken as a failed fetch.
    if (!file.close())
        Succeeded = false;
    {
        std::lock_guard lock(m_httpLock);
        Http.reset();
    }

    if (Succeeded && !PutInPlace(scratch))
        Succeeded = false;
    std::error_code ignored;
    std::filesystem::remove(scratch, ignored);
}

bool TGetPage::PutInPlace(const std::string& scratch) const {
    std::error_code ec;
    // A rename replaces the target atomically: no half file under the target's name at any time.
    std::filesystem::rename(scratch, FileName, ec);
    if (!ec)
        return true;
    // Only where a rename cannot work at all is the file copied instead.
    if (ec != std::errc::cross_device_link && ec != std::errc::operation_not_supported)
        return false;
    ec.clear();
    std::filesystem::copy_file(scratch, FileName, std::filesystem::copy_options::overwrite_existing, ec);
    return !ec;
}

void TGetPage::OnTransferBegin(std::int64_t workCountMax) { TotalBytes = workCountMax; }

void TGetPage::OnTransferProgress(std::int64_t workCount) {
    if (TotalBytes > 0)
        m_window->postProgress(static_cast<int>(workCount * 100 / TotalBytes));
}

void TGetPage::DisconnectHttp() noexcept {
    std::lock_guard lock(m_httpLock);
    if (Http)
        Http->Disconnect();
}

} // namespace vantrel
