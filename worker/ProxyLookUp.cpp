#include "worker/ProxyLookUp.h"

#include "http/ByteSink.h"
#include "http/HttpClient.h"
#include "worker/ProxyTool.h"
#include "worker/WorkerLog.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace vantrel {

namespace {

using Clock = std::chrono::steady_clock;

// Far beyond a real PAC script (libproxy itself takes 100 KiB at most).
constexpr std::int64_t kPacScriptMaximum = 1 << 20;
// Plain text, not a std::string: a worker that was let go at the window's close may still read it while the
// process ends, after a std::string's destructor has run.
constexpr char kStopped[] = "Stopped during the proxy look-up";

// The address of the PAC script that the environment names for an address of `scheme`
// ("pac+http://host/proxy.pac"), or empty text. Read as libproxy reads it: for https, https_proxy or
// HTTPS_PROXY, else (and for http) http_proxy or HTTP_PROXY.
std::string PacScriptFromEnvironment(const std::string& scheme) {
    const char* setting = nullptr;
    if (scheme == "https" && !(setting = std::getenv("https_proxy")))
        setting = std::getenv("HTTPS_PROXY");
    if (!setting && !(setting = std::getenv("http_proxy")))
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

} // namespace

struct ProxyLookUp::Impl {
    ProxyTool tool;       // asks the system; cancel() ends its child
    HttpClient pacClient; // checks the PAC script; Disconnect() is its Stop
    std::atomic<bool> cancelled{false};

    // Fetches the PAC script at `pac` within `limit`: done, or why it cannot be had.
    HttpResult checkPacScript(const std::string& pac, const std::string& setting,
                              std::chrono::milliseconds limit);
};

ProxyLookUp::ProxyLookUp() : m_impl(std::make_unique<Impl>()) {}

ProxyLookUp::~ProxyLookUp() = default;

ProxyLookUp::Outcome ProxyLookUp::run(const std::string& address, std::chrono::milliseconds limit) {
    const auto failed = [](HttpResult failure) { return Outcome{std::move(failure), {}}; };
    const auto stopped = [&] { return failed(HttpResult::failed(Failure::Stopped, kStopped)); };
    if (m_impl->cancelled.load())
        return stopped();
    const auto started = Clock::now();
    const ProxyQuery query = ProxyQueryFor(address);
    if (query.direct)
        return {HttpResult::done(), {}};
    const std::string scheme = ProxySchemeOf(address);
    const std::string pac = PacScriptFromEnvironment(scheme);
    const std::string setting =
        pac.empty() ? std::string("the system's proxy setting") : "the PAC script at " + WithoutUserInfo(pac);
    auto answer = m_impl->tool.run(query.url, limit);
    if (answer.result.kind == Failure::Stopped || m_impl->cancelled.load())
        return stopped();
    const std::string waited = std::to_string(limit.count()) + " ms";
    if (answer.result.kind == Failure::TimedOut)
        return failed(HttpResult::timedOut(
            Wait::Whole, pac.empty()
                             ? "Proxy look-up timed out after " + waited + ": no answer for " + setting
                             : "Could not fetch " + setting + ": the look-up timed out after " + waited));
    if (!answer.result.ok) {
        qCInfo(lcWorker) << "Proxy look-up failed:" << answer.result.error.c_str();
        answer.result.error = "Proxy look-up failed for " + setting + ": " + answer.result.error;
        return failed(std::move(answer.result));
    }
    ProxyChoice choice = ProxyFromAnswer(answer.proxies, scheme, scheme);
    if (choice.port == 0 && !pac.empty()) {
        // What is left of the one limit for the look-up and the check together.
        std::chrono::milliseconds left{0};
        if (limit.count() > 0)
            left = std::max(
                std::chrono::milliseconds(1),
                limit - std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started));
        if (auto checked = m_impl->checkPacScript(pac, setting, left); !checked.ok)
            return failed(std::move(checked));
    }
    return {HttpResult::done(), std::move(choice)};
}

HttpResult ProxyLookUp::Impl::checkPacScript(const std::string& pac, const std::string& setting,
                                             std::chrono::milliseconds limit) {
    pacClient.ReadTimeout = static_cast<int>(limit.count());
    pacClient.FetchTimeout = static_cast<int>(limit.count());
    pacClient.MaxBodySize = kPacScriptMaximum;
    pacClient.AllowCookies = false;
    DiscardingSink sink;
    HttpResult fetched = pacClient.Get(pac, sink);
    if (fetched.kind == Failure::Stopped || cancelled.load())
        return HttpResult::failed(Failure::Stopped, kStopped);
    // Any failure of the script's fetch is the system's setting that cannot be followed.
    if (!fetched.ok)
        return HttpResult::failed(Failure::CouldNotConnect,
                                  "Could not fetch " + setting + ": " + fetched.error);
    return fetched;
}

void ProxyLookUp::cancel() noexcept {
    m_impl->cancelled = true;
    m_impl->tool.cancel();
    m_impl->pacClient.Disconnect();
}

} // namespace vantrel
