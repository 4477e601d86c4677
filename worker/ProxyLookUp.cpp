#include "worker/ProxyLookUp.h"

#include "http/ByteSink.h"
#include "http/HttpClient.h"
#include "worker/WorkerLog.h"

#include <QNetworkProxyFactory>
#include <QNetworkProxyQuery>
#include <QUrl>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <link.h>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace vantrel {

namespace {

using Clock = std::chrono::steady_clock;

// Far beyond a real PAC script (libproxy itself takes 100 KiB at most).
constexpr std::int64_t kPacScriptMaximum = 1 << 20;
// The system's proxy library starts once per process: it loads its modules and a JavaScript engine, reads
// no setting and reaches no host. About 0.1 s; several seconds under a sanitizer on a busy machine, which
// a short read time-out must not count against the look-up itself.
constexpr std::chrono::milliseconds kSetUpLimit{30000};
const std::string kStopped = "Stopped during the proxy look-up";

std::mutex g_lookUpMutex; // guards g_lookUp
ProxyLookUp::SystemLookUp g_lookUp;

// Look-ups of the system's proxy that have not returned yet, given up on or not.
std::atomic<int> g_unfinished{0};

// At the process's end Qt's proxy factory stops libproxy's thread and waits for it: for ever, when a
// look-up given up on still waits there on a PAC host. Running before that wait, this ends the process
// without it, with the status it was ending with.
void EndWithoutWaitingForTheProxyFactory(int status, void*) {
    if (g_unfinished.load() == 0)
        return;
    std::fflush(nullptr);
    ::_exit(status);
}

// Keeps libproxy's modules loaded for the process's life. Qt frees libproxy at the process's end, which
// unloads them, and a module that ran a PAC script (through the JavaScript engine it loads) left
// thread-local destructors on libproxy's thread that would then run in unmapped memory.
int PinLibproxyModule(dl_phdr_info* info, std::size_t, void*) {
    if (info->dlpi_name && std::strstr(info->dlpi_name, "/libproxy/"))
        ::dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
    return 0;
}

// Once per process, before the first look-up of the system's proxy: has Qt set up its proxy factory (an
// address that libproxy cannot parse is answered without reading any setting), then registers the end
// above after the factory's own, so that it runs before it.
void PrepareSystemLookUps() {
    static std::once_flag once;
    std::call_once(once, [] {
        QNetworkProxyFactory::systemProxyForQuery(QNetworkProxyQuery(QUrl()));
        ::dl_iterate_phdr(PinLibproxyModule, nullptr);
        ::on_exit(EndWithoutWaitingForTheProxyFactory, nullptr);
    });
}

// The address of the PAC script that the environment names for http ("pac+http://host/proxy.pac", as
// libproxy reads it), or empty text.
std::string PacScriptFromEnvironment() {
    const char* setting = std::getenv("http_proxy");
    if (!setting)
        setting = std::getenv("HTTP_PROXY");
    if (!setting || std::strncmp(setting, "pac+http://", 11) != 0)
        return {};
    return setting + 4;
}

// An address for a reason: without the user and password that it may carry.
std::string WithoutUserInfo(std::string address) {
    const auto authority = address.find("://");
    const auto from = authority == std::string::npos ? 0 : authority + 3;
    const auto at = address.find('@', from);
    if (at != std::string::npos && at < address.find_first_of("/?#", from))
        address.erase(from, at + 1 - from);
    return address;
}

class DiscardingSink : public ByteSink {
public:
    HttpResult write(const char*, std::size_t) override { return HttpResult::done(); }
};

// One look-up of the system's proxy, shared by the thread that runs it and the run that waits for it.
// Whoever lets go last frees it, so a look-up given up on ends harmlessly whenever it returns.
struct Pending {
    std::mutex mutex; // guards everything below
    std::condition_variable changed;
    bool done = false;
    bool cancelled = false;
    std::optional<Clock::time_point> setUpAt; // when the system's proxy library was ready
    ProxyChoice choice;
    std::string error; // the look-up itself failed
};

} // namespace

struct ProxyLookUp::Impl {
    std::shared_ptr<Pending> pending = std::make_shared<Pending>();
    HttpClient pacClient; // fetches the PAC script; Disconnect() is its Stop

    bool isCancelled() const {
        std::lock_guard lock(pending->mutex);
        return pending->cancelled;
    }
    // Fetches the PAC script at `pac`, so that a script that cannot be had fails with its reason.
    std::optional<std::string> fetchPacScript(const std::string& pac, const std::string& setting,
                                              std::chrono::milliseconds limit);
    // Starts the system's look-up on a thread of its own; why it could not, if it could not.
    std::optional<std::string> startLookUp(const std::string& address);
    // Waits for the look-up's answer, a cancel() or the end of its time, whichever comes first.
    Outcome awaitLookUp(std::chrono::milliseconds limit, Clock::time_point deadline,
                        Clock::time_point started, const std::string& setting);
};

namespace {

// The look-up's thread: whatever the look-up throws becomes its error, and is logged.
void runLookUp(const std::shared_ptr<Pending>& pending, const ProxyLookUp::SystemLookUp& lookUp,
               const std::string& address, bool system) {
    ProxyChoice choice;
    std::string error;
    try {
        if (system)
            PrepareSystemLookUps();
        {
            std::lock_guard lock(pending->mutex);
            pending->setUpAt = Clock::now();
        }
        pending->changed.notify_all();
        choice = lookUp(address);
    } catch (const std::exception& e) {
        error = e.what();
    } catch (...) {
        error = "unknown failure";
    }
    if (!error.empty())
        qCInfo(lcWorker) << "Proxy look-up failed:" << error.c_str();
    {
        std::lock_guard lock(pending->mutex);
        pending->choice = std::move(choice);
        pending->error = std::move(error);
        pending->done = true;
    }
    pending->changed.notify_all();
    --g_unfinished;
}

} // namespace

ProxyLookUp::ProxyLookUp() : m_impl(std::make_unique<Impl>()) {}

ProxyLookUp::~ProxyLookUp() = default;

void ProxyLookUp::setSystemLookUp(SystemLookUp lookUp) {
    std::lock_guard lock(g_lookUpMutex);
    g_lookUp = std::move(lookUp);
}

ProxyLookUp::Outcome ProxyLookUp::run(const std::string& address, std::chrono::milliseconds limit) {
    if (m_impl->isCancelled())
        return {false, {}, kStopped, Failure::Stopped};
    // One limit for the PAC script's fetch and the look-up together.
    const auto deadline = limit.count() > 0 ? Clock::now() + limit : Clock::time_point::max();
    const std::string pac = PacScriptFromEnvironment();
    const std::string setting =
        pac.empty() ? std::string("the system's proxy setting") : "the PAC script at " + WithoutUserInfo(pac);
    if (!pac.empty())
        if (auto failed = m_impl->fetchPacScript(pac, setting, limit))
            return {false, {}, *failed, *failed == kStopped ? Failure::Stopped : Failure::CouldNotConnect};
    const auto started = Clock::now();
    if (auto failed = m_impl->startLookUp(address))
        return {false, {}, *failed, Failure::Local};
    return m_impl->awaitLookUp(limit, deadline, started, setting);
}

std::optional<std::string> ProxyLookUp::Impl::fetchPacScript(const std::string& pac,
                                                             const std::string& setting,
                                                             std::chrono::milliseconds limit) {
    // libproxy fetches the script itself, but without any time limit, and goes direct when it cannot.
    pacClient.ReadTimeout = static_cast<int>(limit.count());
    pacClient.FetchTimeout = static_cast<int>(limit.count());
    pacClient.MaxBodySize = kPacScriptMaximum;
    pacClient.AllowCookies = false;
    DiscardingSink sink;
    if (const auto fetched = pacClient.Get(pac, sink); !fetched.ok)
        return fetched.kind == Failure::Stopped ? kStopped
                                                : "Could not fetch " + setting + ": " + fetched.error;
    if (isCancelled())
        return kStopped;
    return std::nullopt;
}

std::optional<std::string> ProxyLookUp::Impl::startLookUp(const std::string& address) {
    SystemLookUp lookUp;
    {
        std::lock_guard lock(g_lookUpMutex);
        lookUp = g_lookUp;
    }
    const bool system = !lookUp;
    if (system)
        lookUp = [](const std::string& target) { return GetProxyForScheme("http", target); };
    ++g_unfinished;
    try {
        std::thread([shared = pending, lookUp = std::move(lookUp), address, system] {
            runLookUp(shared, lookUp, address, system);
        }).detach();
    } catch (const std::system_error& e) {
        --g_unfinished;
        return std::string("Could not start the proxy look-up: ") + e.what();
    }
    return std::nullopt;
}

ProxyLookUp::Outcome ProxyLookUp::Impl::awaitLookUp(std::chrono::milliseconds limit,
                                                    Clock::time_point deadline, Clock::time_point started,
                                                    const std::string& setting) {
    const bool bounded = limit.count() > 0;
    std::unique_lock lock(pending->mutex);
    const auto over = [&] { return pending->done || pending->cancelled; };
    if (bounded) {
        // The library's start first, under a limit of its own; then the look-up, under the look-up's.
        const auto setUpUntil = Clock::now() + std::max(limit, std::chrono::milliseconds(kSetUpLimit));
        if (!pending->changed.wait_until(lock, setUpUntil, [&] { return over() || pending->setUpAt; }))
            return {false,
                    {},
                    "The system's proxy library did not start within " +
                        std::to_string(std::max(limit, kSetUpLimit).count()) + " ms",
                    Failure::TimedOut};
        if (!over())
            pending->changed.wait_until(lock, deadline + (*pending->setUpAt - started), over);
    } else {
        pending->changed.wait(lock, over);
    }
    if (pending->done && pending->error.empty())
        return {true, pending->choice, {}};
    if (pending->done)
        return {false,
                {},
                "Proxy look-up failed for " + setting + ": " + pending->error,
                Failure::CouldNotConnect};
    if (pending->cancelled)
        return {false, {}, kStopped, Failure::Stopped};
    return {false,
            {},
            "Proxy look-up timed out after " + std::to_string(limit.count()) + " ms: no answer for " +
                setting,
            Failure::TimedOut};
}

void ProxyLookUp::cancel() noexcept {
    {
        std::lock_guard lock(m_impl->pending->mutex);
        m_impl->pending->cancelled = true;
    }
    m_impl->pending->changed.notify_all();
    m_impl->pacClient.Disconnect();
}

} // namespace vantrel
