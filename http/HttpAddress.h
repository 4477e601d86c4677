#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace vantrel {

// An http:// or https:// address split into what a request needs. Split by hand, not by a URL library, so the
// path and query are sent exactly as written, without percent-encoding or other normalisation.
class HttpAddress {
public:
    // Null when the address is neither http:// nor https:// (any case), holds a control character, a space or
    // 0x7F, has user information, an empty host or a bad port. A fragment is dropped; an empty path becomes
    // "/".
    static std::optional<HttpAddress> parse(const std::string& address);

    // A Location resolved against this address: absolute ones as given, "//host/..." with this scheme,
    // others merged with this path and their dot segments removed. The result passes parse() or is null.
    std::optional<HttpAddress> resolve(const std::string& location) const;

    // Whether it is https://: the connection goes through TLS, checked for connectHost().
    bool secure() const { return m_secure; }
    // The host to connect to (an IPv6 literal without its brackets).
    std::string connectHost() const;
    std::uint16_t port() const { return m_port; }
    // Path and query, as sent in a direct request.
    const std::string& target() const { return m_target; }
    // The Host header: the host as written, with ":" and the port when it is not the scheme's own (80, 443).
    std::string hostHeader() const;
    // The host as written, ":" and the port, always written: what a proxy's tunnel is asked for (CONNECT).
    std::string authority() const;
    // The target sent to a proxy: the scheme, "://", authority() and target().
    std::string absoluteTarget() const;
    // The scheme, "://", hostHeader() and target().
    std::string text() const;

private:
    const char* scheme() const { return m_secure ? "https://" : "http://"; }
    std::uint16_t defaultPort() const { return m_secure ? 443 : 80; }

    bool m_secure = false;
    std::string m_host; // as written, brackets of an IPv6 literal included
    std::uint16_t m_port = 80;
    std::string m_target;
};

} // namespace vantrel
