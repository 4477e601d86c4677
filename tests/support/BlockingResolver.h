#pragma once

// A name look-up that hangs: header-only, for the suites that link the HTTP layer.
#include "http/Connection.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace vantrel::test {

// While it lives, every name look-up of the process hangs until release(), then finds nothing. A look-up
// also gives up by itself after `giveUp`, so a test that goes wrong still ends (and gaveUp() says so).
class BlockingResolver {
public:
    explicit BlockingResolver(std::chrono::milliseconds giveUp = std::chrono::seconds(20))
        : m_state(std::make_shared<State>()) {
        Connection::setNameResolver([state = m_state, giveUp](const std::string&) {
            std::unique_lock lock(state->mutex);
            ++state->started;
            state->changed.notify_all();
            if (!state->changed.wait_for(lock, giveUp, [&] { return state->released; }))
                state->gaveUp = true;
            ++state->returned;
            state->changed.notify_all();
            return std::vector<std::string>{};
        });
    }

    // Releases every look-up, waits (bounded) until each has returned, and restores the system's resolver.
    ~BlockingResolver() {
        release();
        std::unique_lock lock(m_state->mutex);
        m_state->changed.wait_for(lock, std::chrono::seconds(10),
                                  [&] { return m_state->returned == m_state->started; });
        lock.unlock();
        Connection::setNameResolver({});
    }

    BlockingResolver(const BlockingResolver&) = delete;
    BlockingResolver& operator=(const BlockingResolver&) = delete;

    void release() {
        std::lock_guard lock(m_state->mutex);
        m_state->released = true;
        m_state->changed.notify_all();
    }

    // Waits until `count` look-ups have begun; false on time-out.
    bool waitForLookUps(int count, std::chrono::milliseconds timeout = std::chrono::seconds(10)) const {
        std::unique_lock lock(m_state->mutex);
        return m_state->changed.wait_for(lock, timeout, [&] { return m_state->started >= count; });
    }

    // How many look-ups have returned so far.
    int returned() const {
        std::lock_guard lock(m_state->mutex);
        return m_state->returned;
    }

    // Whether a look-up ended by giving up rather than by release().
    bool gaveUp() const {
        std::lock_guard lock(m_state->mutex);
        return m_state->gaveUp;
    }

private:
    // Shared with the look-up threads, which may outlive the resolver's owner.
    struct State {
        std::mutex mutex; // guards everything below
        std::condition_variable changed;
        int started = 0;
        int returned = 0;
        bool released = false;
        bool gaveUp = false;
    };
    std::shared_ptr<State> m_state;
};

} // namespace vantrel::test
