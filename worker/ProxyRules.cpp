#include "worker/ProxyRules.h"

#include "http/HttpAddress.h"

#include <QNetworkProxyFactory>
#include <QNetworkProxyQuery>
#include <QUrl>
#include <charconv>
#include <limits>

namespace vantrel {

std::optional<std::int32_t> ParsePascalInt(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    bool hex = false;
    if (i < text.size() && (text[i] == '$' || text[i] == 'x' || text[i] == 'X')) {
        hex = true;
        ++i;
    } else if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        hex = true;
        i += 2;
    }
    if (i == text.size())
        return std::nullopt;
    // Read in 64 bits, so that any value past the 32-bit range is refused rather than wrapped.
    const std::uint64_t limit =
        hex ? 0xFFFFFFFFull
            : static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()) + (negative ? 1 : 0);
    std::uint64_t value = 0;
    const char* const end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data() + i, end, value, hex ? 16 : 10);
    if (error != std::errc() || stop != end || value > limit)
        return std::nullopt;
    // Hex values are taken as their 32-bit pattern; the sign then applies to that pattern.
    const auto pattern = static_cast<std::uint32_t>(value);
    const auto magnitude = static_cast<std::int32_t>(pattern);
    return negative ? static_cast<std::int32_t>(0u - pattern) : magnitude;
}

ProxyChoice ProxyFromList(const std::string& list, const std::string& scheme) {
    ProxyChoice choice;
    if (list.empty())
        return choice;
    std::string rest = list;
    const std::string key = scheme + "=";
    if (const auto at = rest.find(key); at != std::string::npos) {
        rest.erase(0, at + key.size());
        if (const auto semicolon = rest.find(';'); semicolon != std::string::npos)
            rest.resize(semicolon);
    }
    if (!rest.empty() && rest[0] == '[') {
        if (const auto close = rest.find(']');
            close != std::string::npos && close + 1 < rest.size() && rest[close + 1] == ':') {
            choice.port = ParsePascalInt(std::string_view(rest).substr(close + 2)).value_or(0);
            choice.host = rest.substr(1, close - 1);
            return choice;
        }
    }
    if (const auto colon = rest.find(':'); colon != std::string::npos) {
        choice.port = ParsePascalInt(std::string_view(rest).substr(colon + 1)).value_or(0);
        choice.host = rest.substr(0, colon);
    }
    return choice;
}

std::string QueryProxyList(const std::string& address, ProxyCredentials* credentials) {
    QUrl probe;
    probe.setScheme(QStringLiteral("http"));
    // The address is split by the HTTP client's own rules, which take addresses that QUrl's would refuse
    // (a "|" or a byte above 0x7F in the path); only the host and port matter to the lookup. A host that
    // QUrl cannot hold either leaves the probe without one: the answer for the scheme alone.
    if (const auto target = HttpAddress::parse(address)) {
        const std::string host = target->connectHost();
        probe.setHost(QString::fromUtf8(host.data(), static_cast<qsizetype>(host.size())));
        probe.setPort(target->port());
    }
    const auto proxies = QNetworkProxyFactory::systemProxyForQuery(QNetworkProxyQuery(probe));
    for (const auto& proxy : proxies) {
        // The worker speaks plain HTTP to its proxy: a SOCKS proxy is not one it can use (Qt already answers
        // an https:// proxy as none).
        if (proxy.type() != QNetworkProxy::HttpProxy || proxy.hostName().isEmpty())
            continue;
        const std::string host = proxy.hostName().toStdString();
        if (credentials && !(proxy.user().isEmpty() && proxy.password().isEmpty()))
            *credentials = {host, proxy.port(), proxy.user().toStdString(), proxy.password().toStdString()};
        const bool ipv6 = host.find(':') != std::string::npos;
        return "http=" + (ipv6 ? "[" + host + "]" : host) + ":" + std::to_string(proxy.port());
    }
    return {};
}

ProxyChoice GetProxyForScheme(const std::string& scheme, const std::string& address) {
    ProxyCredentials credentials;
    ProxyChoice choice = ProxyFromList(QueryProxyList(address, &credentials), scheme);
    if (choice.port != 0 && choice.host == credentials.host && choice.port == credentials.port) {
        choice.user = std::move(credentials.user);
        choice.password = std::move(credentials.password);
    }
    return choice;
}

} // namespace vantrel
