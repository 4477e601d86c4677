#pragma once

#include "http/HttpResult.h"
#include "worker/ProxyRules.h"

#include <chrono>
#include <memory>
#include <string>

namespace vantrel {

// The system's HTTP proxy for one video address, found within a time limit and given up on at Stop. The
// system is asked through libproxy's tool in a child process (ProxyTool), which the limit and Stop end:
// libproxy waits without end on a PAC host that accepts and never answers. libproxy also answers "direct"
// for a PAC script that it could not fetch; a direct answer for a PAC script that the environment names is
// therefore checked by fetching that script with our own client, so that a host that does not answer, or
// answers with an error, fails the look-up with its reason instead of a direct connection without a word.
class ProxyLookUp {
public:
    struct [[nodiscard]] Outcome {
        // Done, or why there is no answer: Stopped after cancel(), TimedOut at the limit, Local when the
        // tool could not be run, else CouldNotConnect.
        HttpResult result;
        ProxyChoice choice; // port 0: a direct connection, as the system says
    };

    ProxyLookUp();
    ~ProxyLookUp();
    ProxyLookUp(const ProxyLookUp&) = delete;
    ProxyLookUp& operator=(const ProxyLookUp&) = delete;

    // The proxy for `address`, or why there is none: the system could not be asked, the PAC script could
    // not be fetched, the look-up took longer than `limit` (0 or less: no limit), or cancel() came. The
    // using thread; once.
    Outcome run(const std::string& address, std::chrono::milliseconds limit);
    // Any thread: ends a running run() at once, as a failure, and fails one still to come. Never fails.
    void cancel() noexcept;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace vantrel
