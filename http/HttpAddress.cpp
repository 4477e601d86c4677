#include "http/HttpAddress.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <string_view>

namespace vantrel {

namespace {

// Raw CR or LF in a request line would let a page inject headers; spaces would split the line.
bool hasForbiddenByte(const std::string& text) {
    return std::any_of(text.begin(), text.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte <= 0x20 || byte == 0x7F;
    });
}

bool startsWith(const std::string& text, const std::string& scheme) {
    return text.size() >= scheme.size() &&
           std::equal(scheme.begin(), scheme.end(), text.begin(),
                      [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); });
}

// Whether a reference starts with a scheme ("name:"), so it is absolute.
bool hasScheme(const std::string& reference) {
    // The loop also checks the first letter; any character outside letters, digits, "+", "-" and
    // "." before a ":" makes it relative: "a/b:c" stops at "/".
    if (reference.empty() || !std::isalpha(static_cast<unsigned char>(reference[0])))
        return false;
    for (char c : reference) {
        if (c == ':')
            return true;
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.')
            return false;
    }
    return false;
}

std::optional<std::uint16_t> parsePort(const std::string& text, std::uint16_t defaultPort) {
    if (text.empty())
        return defaultPort;
    // Five digits at most, leading zeros included; nothing but digits.
    if (text.size() > 5)
        return std::nullopt;
    unsigned port = 0;
    const char* const end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, port);
    if (error != std::errc() || stop != end || port < 1 || port > 65535)
        return std::nullopt;
    return static_cast<std::uint16_t>(port);
}

// RFC 3986 section 5.2.4.
std::string removeDotSegments(std::string input) {
    std::string output;
    while (!input.empty()) {
        if (input.rfind("../", 0) == 0)
            input.erase(0, 3);
        else if (input.rfind("./", 0) == 0 || input.rfind("/./", 0) == 0)
            input.erase(0, 2);
        else if (input == "/.")
            input = "/";
        else if (input.rfind("/../", 0) == 0 || input == "/..") {
            // "/.." becomes "/", and "/../x" keeps its slash as "/x".
            input = input.size() == 3 ? "/" : input.substr(3);
            // With no "/" in output, rfind gives npos, the min gives output's size and nothing is
            // erased; "/a/b" becomes "/a".
            output.erase(std::min(output.size(), output.rfind('/')));
        } else if (input == "." || input == "..")
            input.clear();
        else {
            // The search starts at 1 so a leading "/" stays with its segment: "/a/b" moves "/a" to
            // output and leaves "/b".
            const std::size_t next = input.find('/', 1);
            output += input.substr(0, next);
            input = next == std::string::npos ? std::string() : input.substr(next);
        }
    }
    return output;
}

} // namespace

std::optional<HttpAddress> HttpAddress::parse(const std::string& address) {
    if (hasForbiddenByte(address))
        return std::nullopt;
    HttpAddress result;
    if (startsWith(address, "https://"))
        result.m_secure = true;
    else if (!startsWith(address, "http://"))
        return std::nullopt;
    const std::size_t start = std::string_view(result.scheme()).size();
    std::size_t end = address.find_first_of("/?#", start);
    if (end == std::string::npos)
        end = address.size();
    const std::string authority = address.substr(start, end - start);
    if (authority.find('@') != std::string::npos)
        return std::nullopt;

    std::string port;
    if (!authority.empty() && authority[0] == '[') {
        // "[::1]:8080" has close 4 and port "8080"; "[::1]" and "[::1]:" give an empty port, hence
        // the default; "[::1]x" fails.
        const std::size_t close = authority.find(']');
        if (close == std::string::npos || (close + 1 < authority.size() && authority[close + 1] != ':'))
            return std::nullopt;
        result.m_host = authority.substr(0, close + 1);
        port = close + 2 <= authority.size() ? authority.substr(std::min(authority.size(), close + 2)) : "";
    } else {
        // Only the first colon splits, so "h:1:2" leaves port "1:2", which parsePort rejects.
        const std::size_t colon = authority.find(':');
        result.m_host = authority.substr(0, colon);
        port = colon == std::string::npos ? "" : authority.substr(colon + 1);
    }
    const auto portNumber = parsePort(port, result.defaultPort());
    if (result.m_host.empty() || result.m_host == "[]" || !portNumber)
        return std::nullopt;
    result.m_port = *portNumber;

    // With no "#", find gives npos and substr takes the rest of the address.
    result.m_target = address.substr(end, address.find('#', end) - end);
    if (result.m_target.empty() || result.m_target[0] == '?')
        result.m_target.insert(0, "/");
    return result;
}

std::optional<HttpAddress> HttpAddress::resolve(const std::string& location) const {
    if (hasForbiddenByte(location))
        return std::nullopt;
    if (hasScheme(location))
        return parse(location);
    if (location.rfind("//", 0) == 0)
        return parse((m_secure ? "https:" : "http:") + location);

    const std::string reference = location.substr(0, location.find('#'));
    const std::size_t queryStart = reference.find('?');
    const std::string path = reference.substr(0, queryStart);
    const std::string baseQueryStart = m_target.substr(0, m_target.find('?'));
    std::string target;
    // An empty path keeps the base path: against "/a/b?x", "?y" gives "/a/b?y" and "" keeps
    // "/a/b?x".
    if (path.empty()) {
        target = baseQueryStart + (queryStart != std::string::npos ? reference.substr(queryStart)
                                                                   : m_target.substr(baseQueryStart.size()));
    } else {
        // A relative path replaces what follows the base's last "/": against "/a/b", "c/../d"
        // becomes "/a/c/../d", then "/a/d".
        const std::string merged =
            path[0] == '/' ? path : baseQueryStart.substr(0, baseQueryStart.rfind('/') + 1) + path;
        target = removeDotSegments(merged);
        if (queryStart != std::string::npos)
            target += reference.substr(queryStart);
    }
    // The port is written out even when it is the default, so parse() keeps the same host and
    // port.
    return parse(scheme() + m_host + ":" + std::to_string(m_port) + target);
}

std::string HttpAddress::connectHost() const {
    if (m_host.size() >= 2 && m_host.front() == '[')
        return m_host.substr(1, m_host.size() - 2);
    return m_host;
}

// Port 80 on http or 443 on https is left out: "h:8080" stays, "h:80" on http becomes "h".
std::string HttpAddress::hostHeader() const {
    return m_port == defaultPort() ? m_host : m_host + ":" + std::to_string(m_port);
}

std::string HttpAddress::authority() const {
    return m_host + ":" + std::to_string(m_port);
}

std::string HttpAddress::absoluteTarget() const {
    return scheme() + authority() + m_target;
}

std::string HttpAddress::text() const {
    return scheme() + hostHeader() + m_target;
}

} // namespace vantrel
