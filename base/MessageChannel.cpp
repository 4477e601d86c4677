/*
 * Each channel pairs a Shared block of handlers and coalesced progress with a Receiver object on
 * the UI thread. Posts become custom Qt events delivered to that receiver, whose event() calls the
 * handlers. The receiver pointer, guarded by a mutex, is the single switch: close() deletes it at
 * once, which drops its queued events, while the destructor leaves the deletion to the event loop.
 * Progress stores the newest value atomically and queues an event only when none is pending.
 */
#include "base/MessageChannel.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <atomic>

// Qt's event queue synchronises with futexes that ThreadSanitizer cannot see: tell it about the hand-over.
#if defined(__SANITIZE_THREAD__)
extern "C" void __tsan_acquire(void* addr);
extern "C" void __tsan_release(void* addr);
#define VANTREL_HANDOVER_RELEASE(addr) __tsan_release(addr)
#define VANTREL_HANDOVER_ACQUIRE(addr) __tsan_acquire(addr)
#else
#define VANTREL_HANDOVER_RELEASE(addr) ((void)(addr))
#define VANTREL_HANDOVER_ACQUIRE(addr) ((void)(addr))
#endif

namespace vantrel {

// Owned jointly by the channel and its receiver, so the handlers and the progress state stay alive
// while either of them exists.
struct MessageChannel::Shared {
    MessageHandler onMessage;
    ProgressHandler onProgress;
    std::atomic<int> latestProgress{0};
    std::atomic<bool> progressQueued{false};
};

namespace {

// Two distinct event types, registered once per process during static initialisation.
const QEvent::Type kMessageEvent = static_cast<QEvent::Type>(QEvent::registerEventType());
const QEvent::Type kProgressEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

class MessageEvent : public QEvent {
public:
    MessageEvent(unsigned message, std::uint64_t wParam)
        : QEvent(kMessageEvent), message(message), wParam(wParam) {}
    const unsigned message;
    const std::uint64_t wParam;
};

// Lives on the UI thread; deleting it discards whatever is still queued for it.
class Receiver : public QObject {
public:
    explicit Receiver(std::shared_ptr<MessageChannel::Shared> shared) : m_shared(std::move(shared)) {}

    bool event(QEvent* e) override {
        VANTREL_HANDOVER_ACQUIRE(this);
        if (e->type() == kMessageEvent) {
            const auto* posted = static_cast<MessageEvent*>(e);
            if (m_shared->onMessage)
                m_shared->onMessage(posted->message, posted->wParam);
            return true;
        }
        if (e->type() == kProgressEvent) {
            // Clear first: a value stored after this point queues a fresh update.
            m_shared->progressQueued.store(false);
            if (m_shared->onProgress)
                m_shared->onProgress(m_shared->latestProgress.load());
            return true;
        }
        return QObject::event(e);
    }

private:
    std::shared_ptr<MessageChannel::Shared> m_shared;
};

} // namespace

std::shared_ptr<MessageChannel> MessageChannel::create(MessageHandler onMessage, ProgressHandler onProgress) {
    auto shared = std::make_shared<Shared>();
    shared->onMessage = std::move(onMessage);
    shared->onProgress = std::move(onProgress);
    // The receiver is created on the calling thread, so create() must run on the UI thread for its
    // events to be handled there.
    auto* receiver = new Receiver(shared);
    return std::shared_ptr<MessageChannel>(new MessageChannel(std::move(shared), receiver));
}

MessageChannel::MessageChannel(std::shared_ptr<Shared> shared, QObject* receiver)
    : m_shared(std::move(shared)), m_receiver(receiver) {}

MessageChannel::~MessageChannel() {
    // The last owner may be a worker thread; the receiver must die on its own thread.
    std::lock_guard lock(m_receiverLock);
    // Null after close(), which has already deleted the receiver.
    if (m_receiver)
        m_receiver->deleteLater();
}

void MessageChannel::postMessage(unsigned message, std::uint64_t wParam) {
    std::lock_guard lock(m_receiverLock);
    if (m_receiver) {
        auto* event = new MessageEvent(message, wParam);
        VANTREL_HANDOVER_RELEASE(m_receiver);
        QCoreApplication::postEvent(m_receiver, event);
    }
}

// Checks the receiver only to see whether the channel is closed; the handler then runs directly on
// the caller's thread, outside the lock.
void MessageChannel::sendMessage(unsigned message, std::uint64_t wParam) {
    {
        std::lock_guard lock(m_receiverLock);
        if (!m_receiver)
            return;
    }
    if (m_shared->onMessage)
        m_shared->onMessage(message, wParam);
}

void MessageChannel::postProgress(int percent) {
    m_shared->latestProgress.store(percent);
    // Only the caller that flips the flag from false posts an event. For example, three calls with
    // 10, 20 and 30 before the UI thread runs queue one event, which reports 30.
    if (m_shared->progressQueued.exchange(true))
        return;
    std::lock_guard lock(m_receiverLock);
    if (m_receiver) {
        auto* event = new QEvent(kProgressEvent);
        VANTREL_HANDOVER_RELEASE(m_receiver);
        QCoreApplication::postEvent(m_receiver, event);
    }
}

void MessageChannel::close() {
    std::lock_guard lock(m_receiverLock);
    // Deleting at once, rather than deferring, removes the receiver's pending posted events now,
    // so none of them reaches the handlers later.
    delete m_receiver;
    m_receiver = nullptr;
}

} // namespace vantrel
