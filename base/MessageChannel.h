#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

class QObject;

namespace vantrel {

// Stands in for the main window's message queue: numbered messages with one parameter, posted from any thread
// (or sent on the UI thread), reach one handler on the UI thread, and progress values reach another,
// coalesced. Once the window closes the channel, everything posted is dropped, so no thread ever reaches a
// destroyed window.
class MessageChannel {
public:
    using MessageHandler = std::function<void(unsigned message, std::uint64_t wParam)>;
    using ProgressHandler = std::function<void(int percent)>;

    // Must be called on the UI thread, which must run a Qt event loop.
    static std::shared_ptr<MessageChannel> create(MessageHandler onMessage, ProgressHandler onProgress);
    ~MessageChannel();
    MessageChannel(const MessageChannel&) = delete;
    MessageChannel& operator=(const MessageChannel&) = delete;

    // Any thread: queues the message for the UI thread and returns at once.
    void postMessage(unsigned message, std::uint64_t wParam = 0);
    // UI thread: handles the message before returning.
    void sendMessage(unsigned message, std::uint64_t wParam = 0);
    // Any thread: the UI thread sees the latest value; at most one update waits in its queue, and each one
    // queued reaches the progress handler once.
    void postProgress(int percent);
    // UI thread: from now on messages and progress are dropped, including those already queued.
    void close();

    struct Shared;

private:
    MessageChannel(std::shared_ptr<Shared> shared, QObject* receiver);

    std::shared_ptr<Shared> m_shared;
    std::mutex m_receiverLock; // guards m_receiver: posting threads against close()
    QObject* m_receiver;
};

} // namespace vantrel
