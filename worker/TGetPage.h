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

// The thread that downloads one video: through the system's HTTP proxy into a ".down" scratch file beside
// the target, then into place, reporting WM_DOWNLOAD_DONE or WM_DOWNLOAD_FAILED to the window. It frees
// itself when its thread ends and nobody else holds it; the window keeps it until the end message is handled.
class TGetPage : public std::enable_shared_from_this<TGetPage> {
public:
    // Created suspended: nothing runs until Resume().
    static std::shared_ptr<TGetPage> Create(std::shared_ptr<MessageChannel> window);
    virtual ~TGetPage();
    TGetPage(const TGetPage&) = delete;
    TGetPage& operator=(const TGetPage&) = delete;

    // Starts the thread; once only. False when no thread can be made (then nothing runs or is posted).
    bool Resume();
    // Stop: ends the running fetch, or makes the fetch about to start fail. Any thread; never fails.
    void DisconnectHttp() noexcept;
    // The window's close: Stop's way, but the scratch file of the cut-off video stays; then waits up to
    // `bound` for the thread to end and joins it. False when it had not ended by then (it is then left
    // running). The thread that holds the worker; never fails.
    bool EndAtClose(std::chrono::milliseconds bound) noexcept;
    // How many workers are running in the process right now.
    static int RunningCount() noexcept;
    // This worker's own number, never given to another in the process; its end message carries it.
    std::uint64_t Id() const { return m_id; }
    // Why the download failed, for the developer; empty after a success. Read it only once the end
    // message has arrived: the worker writes it before posting that message.
    const std::string& FailureReason() const { return m_failureReason; }

    // Set by the window between construction and Resume().
    std::string SourceUrl;
    std::string TargetPath;
    int ReadTimeout = HttpClient::kReadTimeout; // ms

protected:
    explicit TGetPage(std::shared_ptr<MessageChannel> window);

    virtual void Execute();
    virtual void DownloadToFile();
    void OnTransferBegin(std::int64_t workCountMax);
    void OnTransferProgress(std::int64_t workCount);

    bool Succeeded = false;
    std::string Url;
    std::string FileName;
    std::unique_ptr<HttpClient> Http; // guarded by m_httpLock wherever another thread may look
    std::int64_t TotalBytes = 0;

private:
    // Makes the client under the lock that Stop takes; false when Stop came first.
    bool TakeClient();
    // The proxy look-up, then the fetch into `file`; a failure is kept by Fail().
    void FetchInto(FileSink& file);
    // Lets go of the client; Stop finds none from then on.
    void ReleaseClient();
    // Moves the finished scratch file to FileName; empty when it is in place, else why not.
    std::string PutInPlace(const std::string& scratch) const;
    // Succeeded := false, keeping the first reason given.
    void Fail(std::string reason);

    std::shared_ptr<MessageChannel> m_window;
    const std::uint64_t m_id;
    ProxyLookUp m_proxyLookUp; // run by the worker thread; cancel() by Stop from any thread
    std::mutex m_httpLock;     // guards Http: the worker's creation and release against Stop's disconnect
    std::atomic<bool> m_started{false};
    std::atomic<bool> m_keepScratch{false}; // set at the window's close
    std::thread m_thread;                   // joined at the window's close, else detached at the end
    std::mutex m_endLock;                   // guards m_ended
    std::condition_variable m_endChanged;
    bool m_ended = false;        // the thread has posted its end message
    std::string m_failureReason; // worker thread until the end message is posted, then read-only
    int m_lastPercent = -1;      // the last percentage handed to the window
};

} // namespace vantrel
