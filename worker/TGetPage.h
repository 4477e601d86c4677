#pragma once

#include "http/HttpClient.h"
#include "worker/ProxyLookUp.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace vantrel {

class FileSink;
class MessageChannel;
class ResumeCheck;

// The thread that downloads one video: through the system's HTTP proxy into a ".down" scratch file beside
// the target, then into place, reporting WM_DOWNLOAD_DONE or WM_DOWNLOAD_FAILED to the window. A try that
// breaks off for a passing reason is tried again, resuming where the scratch file ends when the server's
// answer shows the same file (ResumeCheck, RetryPlan); meanwhile the window hears WM_DOWNLOAD_RECONNECTING,
// then WM_DOWNLOAD_RESUMED once bytes flow. It frees itself when its thread ends and nobody else holds it;
// the window keeps it until the end message is handled.
class TGetPage : public std::enable_shared_from_this<TGetPage> {
public:
    // Created suspended: nothing runs until Resume().
    static std::shared_ptr<TGetPage> Create(std::shared_ptr<MessageChannel> window);
    ~TGetPage();
    TGetPage(const TGetPage&) = delete;
    TGetPage& operator=(const TGetPage&) = delete;

    // Starts the thread; once only. False when no thread can be made (then nothing runs or is posted).
    bool Resume();
    // Stop: ends the running fetch or the wait before the next try, or makes the fetch about to start fail.
    // Any thread; never fails.
    void DisconnectHttp() noexcept;
    // The window's close: Stop's way, but the scratch file of the cut-off video stays; then waits up to
    // `bound` for the thread to end and joins it. False when it had not ended by then (it is then left
    // running). The thread that holds the worker; never fails.
    bool EndAtClose(std::chrono::milliseconds bound) noexcept;
    // The name of a worker's thread, as the system shows it (ps -L, top -H, a debugger).
    static constexpr char kThreadName[] = "TGetPage";
    // This worker's own number, never given to another in the process; its end message carries it.
    std::uint64_t Id() const { return m_id; }
    // Why the download failed, for the developer, and what kind of failure it was (Failure::Stopped once
    // Stop has reached this worker); empty and Failure::None after a success. Read them only once the end
    // message has arrived: the worker writes them before posting that message.
    const std::string& FailureReason() const { return m_failureReason; }
    Failure FailureKind() const;

    // Set by the window between construction and Resume().
    std::string SourceUrl;
    std::string TargetPath;
    static constexpr int kProxyLookUpTimeout = 60000;
    int ConnectTimeout = HttpClient::kConnectTimeout; // ms, the look-up and connect together
    int ReadTimeout = HttpClient::kReadTimeout;       // ms, each single wait to send or for data
    int ProxyLookUpTimeout = kProxyLookUpTimeout; // ms, the system's proxy look-up, its PAC script included
    // The first wait between tries without progress, doubled for each further one; no more than ten tries
    // start in any ten of it (RetryPlan).
    std::chrono::milliseconds RetryWait{1000};

private:
    explicit TGetPage(std::shared_ptr<MessageChannel> window);

    void Execute();
    void DownloadToFile();
    // Makes the client under the lock that Stop takes; false when Stop came first.
    bool TakeClient();
    // The proxy look-up, then the tries of the fetch into `file`; a failure is kept by Fail().
    void FetchInto(FileSink& file);
    // The fetch, tried again while its failures pass (RetryPlan) and Stop has not come.
    HttpResult FetchWithRetries(FileSink& file);
    // Waits `wait`, or less when Stop comes: false then.
    bool WaitBeforeNextTry(std::chrono::milliseconds wait);
    // Lets go of the client; Stop finds none from then on.
    void ReleaseClient();
    // Moves the finished scratch file to FileName; a Local failure, with the system's reason, when it cannot.
    HttpResult PutInPlace(const std::string& scratch) const;
    // Success := false, keeping the first failure given.
    void Fail(HttpResult failure);
    // A body begins, with its announced length; after each block of it: the gauge, and the end of a
    // reconnect once the file grows again.
    void OnTransferBegin(std::int64_t workCountMax);
    void OnTransferProgress(std::int64_t workCount);

    std::shared_ptr<MessageChannel> m_window;
    const std::uint64_t m_id;
    std::string m_url;
    std::string m_fileName;
    ProxyLookUp m_proxyLookUp;             // run by the worker thread; cancel() by Stop from any thread
    mutable std::mutex m_httpLock;         // guards m_http and m_stopped: the worker's use against Stop
    std::condition_variable m_stopChanged; // with m_httpLock: wakes the wait between tries
    std::unique_ptr<HttpClient> m_http;
    bool m_stopped = false; // this worker's one stop flag, set by DisconnectHttp
    std::atomic<bool> m_started{false};
    std::atomic<bool> m_keepScratch{false}; // set at the window's close
    std::thread m_thread;                   // joined at the window's close, else detached at the end
    std::mutex m_endLock;                   // guards m_ended
    std::condition_variable m_endChanged;
    bool m_ended = false; // the thread has posted its end message
    bool m_succeeded = false;
    std::string m_failureReason; // worker thread until the end message is posted, then read-only
    Failure m_failureKind = Failure::None;
    ResumeCheck* m_resume = nullptr; // the tries' check, while FetchWithRetries runs
    std::int64_t m_bodyLength = 0;   // announced by the body being read; 0: none
    bool m_taking = false;           // the body being read goes into the file (the check took its answer)
    bool m_reconnecting = false;     // the window was told of a reconnect and not yet of bytes again
    int m_lastPercent = -1;          // the last percentage handed to the window
};

} // namespace vantrel
