#include "worker/ProxyRules.h"

#include "http/HttpAddress.h"
#include "worker/ProxyTool.h"

#include <QUrl>
#include <algorithm>
#include <arpa/inet.h>
#include <cctype>
#include <charconv>
#include <cstdlib>
#include <cstring>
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

namespace {

// Asked in place of a host that cannot be named: reserved (RFC 6761), so no exception and no name server
// knows it.
const std::string kSchemeAlone = "http://host.invalid/";

std::string Lower(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
}

std::string_view Trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// Whether two spellings name the same IPv6 address; false when either is none.
bool SameIpv6(const std::string& a, const std::string& b) {
    in6_addr first;
    in6_addr second;
    return ::inet_pton(AF_INET6, a.c_str(), &first) == 1 && ::inet_pton(AF_INET6, b.c_str(), &second) == 1 &&
           std::memcmp(&first, &second, sizeof first) == 0;
}

// The bytes of an IPv4 or IPv6 address, and how many there are (4 or 16); 0 when `text` is neither.
std::size_t AddressBytes(const std::string& text, unsigned char (&bytes)[16]) {
    if (::inet_pton(AF_INET, text.c_str(), bytes) == 1)
        return 4;
    if (::inet_pton(AF_INET6, text.c_str(), bytes) == 1)
        return 16;
    return 0;
}

// Whether `host` is an address in the range `range` ("127.0.0.0/8", "fe80::/10").
bool InRange(const std::string& range, const std::string& host) {
    const auto slash = range.find('/');
    unsigned char network[16];
    unsigned char address[16];
    const std::size_t size = AddressBytes(range.substr(0, slash), network);
    if (size == 0 || AddressBytes(host, address) != size)
        return false;
    unsigned bits = 0;
    const char* first = range.data() + slash + 1;
    const char* last = range.data() + range.size();
    const auto [end, error] = std::from_chars(first, last, bits);
    if (error != std::errc() || end != last || first == last || bits > size * 8)
        return false;
    for (std::size_t i = 0; i < size && bits > 0; ++i, bits -= std::min(bits, 8u)) {
        const auto mask = static_cast<unsigned char>(0xFF << (8 - std::min(bits, 8u)));
        if ((network[i] & mask) != (address[i] & mask))
            return false;
    }
    return true;
}

// One rule of no_proxy against a host (lower case) and port.
bool RuleNames(std::string_view rule, const std::string& host, std::uint16_t port) {
    std::string_view name = rule;
    std::string_view portText;
    if (!rule.empty() && rule[0] == '[') {
        const auto close = rule.find(']');
        if (close == std::string_view::npos)
            return false;
        name = rule.substr(1, close - 1);
        const std::string_view rest = rule.substr(close + 1);
        if (!rest.empty() && rest[0] != ':')
            return false;
        portText = rest.empty() ? rest : rest.substr(1);
    } else if (std::count(rule.begin(), rule.end(), ':') == 1) {
        name = rule.substr(0, rule.find(':'));
        portText = rule.substr(rule.find(':') + 1);
    }
    if (!portText.empty()) {
        std::uint16_t wanted = 0;
        const auto [end, error] = std::from_chars(portText.data(), portText.data() + portText.size(), wanted);
        if (error != std::errc() || end != portText.data() + portText.size() || wanted != port)
            return false;
    }
    const std::string lower = Lower(name);
    // "*" alone names no host, as the program has always read it.
    if (lower.empty() || lower == "*")
        return false;
    if (lower.find('/') != std::string::npos)
        return InRange(lower, host);
    if (lower[0] == '.' || lower[0] == '*') {
        const std::string suffix = lower.substr(lower[0] == '*' ? 1 : 0);
        return host.size() > suffix.size() &&
               host.compare(host.size() - suffix.size(), suffix.size(), suffix) == 0;
    }
    return host == lower || (host.find(':') != std::string::npos && SameIpv6(host, lower));
}

// Whether a URL can hold `host` as it is: a name of letters, digits, "-", "_" and "." (or bytes of a name
// in UTF-8), an IPv4 address, or an IPv6 address.
bool NameableHost(const std::string& host) {
    if (host.empty())
        return false;
    if (host.find(':') != std::string::npos) {
        in6_addr address;
        return ::inet_pton(AF_INET6, host.c_str(), &address) == 1;
    }
    return std::all_of(host.begin(), host.end(), [](unsigned char c) {
        return std::isalnum(c) || c == '-' || c == '_' || c == '.' || c >= 0x80;
    });
}

const char* NoProxyFromEnvironment() {
    const char* rules = std::getenv("no_proxy");
    return rules ? rules : std::getenv("NO_PROXY");
}

} // namespace

bool NoProxyNames(std::string_view rules, std::string_view host, std::uint16_t port) {
    const std::string lower = Lower(host);
    while (!rules.empty()) {
        const auto comma = rules.find(',');
        const std::string_view rule = Trimmed(rules.substr(0, comma));
        if (!rule.empty() && RuleNames(rule, lower, port))
            return true;
        rules = comma == std::string_view::npos ? std::string_view() : rules.substr(comma + 1);
    }
    return false;
}

ProxyQuery ProxyQueryFor(const std::string& address) {
    // The address is split by the HTTP client's own rules, which take addresses that a URL's stricter rules
    // would refuse (a "|" or a byte above 0x7F in the path); only the host and port are asked about.
    const auto target = HttpAddress::parse(address);
    const std::string host = target ? target->connectHost() : std::string();
    const char* rules = NoProxyFromEnvironment();
    if (!NameableHost(host))
        return {false, kSchemeAlone};
    if (rules && NoProxyNames(rules, host, target->port()))
        return {true, {}};
    const bool ipv6 = host.find(':') != std::string::npos;
    return {false, "http://" + (ipv6 ? "[" + host + "]" : host) + ":" + std::to_string(target->port()) + "/"};
}

std::string ProxyListFromAnswer(const std::string& answer, ProxyCredentials* credentials) {
    std::string_view rest = answer;
    while (!rest.empty()) {
        const auto space = rest.find(' ');
        const std::string_view word = rest.substr(0, space);
        rest = space == std::string_view::npos ? std::string_view() : rest.substr(space + 1);
        const QUrl proxy(QString::fromUtf8(word.data(), static_cast<qsizetype>(word.size())));
        if (proxy.scheme() != QLatin1String("http") || proxy.host().isEmpty())
            continue;
        const std::string host = proxy.host().toStdString();
        const int port = proxy.port(8080);
        if (credentials && !(proxy.userName().isEmpty() && proxy.password().isEmpty()))
            *credentials = {host, port, proxy.userName().toStdString(), proxy.password().toStdString()};
        const bool ipv6 = host.find(':') != std::string::npos;
        return "http=" + (ipv6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
    }
    return {};
}

ProxyChoice ProxyFromAnswer(const std::string& answer, const std::string& scheme) {
    ProxyCredentials credentials;
    ProxyChoice choice = ProxyFromList(ProxyListFromAnswer(answer, &credentials), scheme);
    if (choice.port != 0 && choice.host == credentials.host && choice.port == credentials.port) {
        choice.user = std::move(credentials.user);
        choice.password = std::move(credentials.password);
    }
    return choice;
}

std::string QueryProxyList(const std::string& address, ProxyCredentials* credentials) {
    const ProxyQuery query = ProxyQueryFor(address);
    if (query.direct)
        return {};
    ProxyTool tool;
    const auto answer = tool.run(query.url, std::chrono::milliseconds(0));
    return answer.result.ok ? ProxyListFromAnswer(answer.proxies, credentials) : std::string();
}

ProxyChoice GetProxyForScheme(const std::string& scheme, const std::string& address) {
    const ProxyQuery query = ProxyQueryFor(address);
    if (query.direct)
        return {};
    ProxyTool tool;
    const auto answer = tool.run(query.url, std::chrono::milliseconds(0));
    return answer.result.ok ? ProxyFromAnswer(answer.proxies, scheme) : ProxyChoice{};
}

} // namespace vantrel
