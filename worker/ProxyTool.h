#pragma once

#include "http/HttpResult.h"

#include <atomic>
#include <chrono>
#include <string>

namespace vantrel {

// libproxy's own `proxy` tool, run in a child process for one address. The system's proxy settings are read,
// and a PAC script fetched and run, in that child and never in this process: a PAC host that never answers
// holds only the child, which the limit or cancel() ends with a signal and reaps.
class ProxyTool {
public:
    struct [[nodiscard]] Answer {
        // Done, or why there is none: Stopped after cancel(), TimedOut at the limit, else CouldNotConnect.
        HttpResult result;
        std::string proxies; // the tool's line: proxy addresses by a space ("http://h:p direct://")
    };

    ProxyTool();
    ~ProxyTool();
    ProxyTool(const ProxyTool&) = delete;
    ProxyTool& operator=(const ProxyTool&) = delete;

    // The program that every ProxyTool runs as `program ADDRESS`: "proxy", found on PATH, unless a test
    // names another (one that never answers). Empty text restores "proxy".
    static void setProgram(std::string program);

    // The tool's answer for `address`, or why there is none: it could not be run, it failed, it took
    // longer than `limit` (0 or less: no limit) or cancel() came. The child's environment is this process's
    // without no_proxy and NO_PROXY, whose rules are applied before the tool is asked. The using thread.
    Answer run(const std::string& address, std::chrono::milliseconds limit);
    // Any thread: ends a running run() at once, and fails every one still to come. Never fails.
    void cancel() noexcept;

private:
    int m_wake = -1; // an eventfd: cancel() wakes a run() that waits for the child
    std::atomic<bool> m_cancelled{false};
};

} // namespace vantrel
