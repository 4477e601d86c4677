#include "worker/ProxyLookUp.h"

#include "http/ByteSink.h"
#include "http/HttpClient.h"
#include "worker/ProxyTool.h"
#include "worker/WorkerLog.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <optional>

namespace vantrel {

namespace {

using Clock = std::chrono::steady_clock;

// Far beyond a real PAC script (libproxy itself takes 100 KiB at most).
constexpr std::int64_t kPacScriptMaximum = 1 << 20;
const std::string kStopped = "Stopped during the proxy look-up";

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

    // Fetches the PAC script at `pac` within `limit`; why it cannot be had, if it cannot.
    std::optional<std::string> checkPacScript(const std::string& pac, const std::string& setting,
                                              std::chrono::milliseconds limit);
};

ProxyLookUp::ProxyLookUp() : m_impl(std::make_unique<Impl>()) {}

ProxyLookUp::~ProxyLookUp() = default;

ProxyLookUp::Outcome ProxyLookUp::run(const std::string& address, std::chrono::milliseconds limit) {
    if (m_impl->cancelled.load())
        return {false, {}, kStopped, Failure::Stopped};
    const auto started = Clock::now();
    const ProxyQuery query = ProxyQueryFor(address);
    if (query.direct)
        return {true, {}, {}};
    const std::string scheme = ProxySchemeOf(address);
    const std::string pac = PacScriptFromEnvironment(scheme);
    const std::string setting =
        pac.empty() ? std::string("the system's proxy setting") : "the PAC script at " + WithoutUserInfo(pac);
    const auto answer = m_impl->tool.run(query.url, limit);
    if (answer.cancelled || m_impl->cancelled.load())
        return {false, {}, kStopped, Failure::Stopped};
    if (answer.timedOut && !pac.empty())
        return {false,
                {},
                "Could not fetch " + setting + ": the look-up timed out after " +
                    std::to_string(limit.count()) + " ms",
                Failure::TimedOut};
    if (answer.timedOut)
        return {false,
                {},
                "Proxy look-up timed out after " + std::to_string(limit.count()) + " ms: no answer for " +
                    setting,
                Failure::TimedOut};
    if (!answer.ok) {
        qCInfo(lcWorker) << "Proxy look-up failed:" << answer.error.c_str();
        return {
            false, {}, "Proxy look-up failed for " + setting + ": " + answer.error, Failure::CouldNotConnect};
    }
    ProxyChoice choice = ProxyFromAnswer(answer.proxies, scheme, scheme);
    if (choice.port == 0 && !pac.empty()) {
        // What is left of the one limit for the look-up and the check together.
        std::chrono::milliseconds left{0};
        if (limit.count() > 0)
            left = std::max(
                std::chrono::milliseconds(1),
                limit - std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started));
        if (auto failed = m_impl->checkPacScript(pac, setting, left))
            return {false, {}, *failed, *failed == kStopped ? Failure::Stopped : Failure::CouldNotConnect};
    }
    return {true, std::move(choice), {}};
}

std::optional<std::string> ProxyLookUp::Impl::checkPacScript(const std::string& pac,
                                                             const std::string& setting,
                                                             std::chrono::milliseconds limit) {
    pacClient.ReadTimeout = static_cast<int>(limit.count());
    pacClient.FetchTimeout = static_cast<int>(limit.count());
    pacClient.MaxBodySize = kPacScriptMaximum;
    pacClient.AllowCookies = false;
    DiscardingSink sink;
    if (const auto fetched = pacClient.Get(pac, sink); !fetched.ok)
        return fetched.kind == Failure::Stopped ? kStopped
                                                : "Could not fetch " + setting + ": " + fetched.error;
    if (cancelled.load())
        return kStopped;
    return std::nullopt;
}

void ProxyLookUp::cancel() noexcept {
    m_impl->cancelled = true;
    m_impl->tool.cancel();
    m_impl->pacClient.Disconnect();
}

} // namespace vantrel
