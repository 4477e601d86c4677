#pragma once

#include "http/HttpResult.h"
#include "worker/ProxyRules.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace vantrel {

// The system's HTTP proxy for one video address, found within a time limit and given up on at Stop. Qt's
// proxy factory cannot be interrupted, and underneath it libproxy waits without end on a PAC host that
// accepts and never answers: the factory is asked on a thread of its own that nobody waits for. A PAC
// script that the environment names is fetched first with our own client, so that a host that does not
// answer, or answers with an error, fails the look-up with its reason instead of letting libproxy fall
// back to a direct connection without a word.
class ProxyLookUp {
public:
    // Asks the system for the proxy of an address; runs on a thread of its own, so it may block.
    using SystemLookUp = std::function<ProxyChoice(const std::string& address)>;

    struct Outcome {
        bool ok = false;
        ProxyChoice choice;           // port 0: a direct connection, as the system says
        std::string error;            // why there is no answer
        Failure kind = Failure::None; // Stopped after cancel(), TimedOut at the limit, else CouldNotConnect
    };

    ProxyLookUp();
    ~ProxyLookUp();
    ProxyLookUp(const ProxyLookUp&) = delete;
    ProxyLookUp& operator=(const ProxyLookUp&) = delete;

    // The look-up of every ProxyLookUp in the process; an empty one restores the system's
    // (GetProxyForScheme for http). A seam for tests: a look-up that hangs.
    static void setSystemLookUp(SystemLookUp lookUp);

    // The proxy for `address`, or why there is none: the PAC script could not be fetched, the look-up took
    // longer than `limit` (0 or less: no limit), or cancel() came. The using thread; once.
    Outcome run(const std::string& address, std::chrono::milliseconds limit);
    // Any thread: ends a running run() at once, as a failure, and fails one still to come. Never fails.
    void cancel() noexcept;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace vantrel
