#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Which HTTP proxy the download worker goes through, from the system's proxy list.
namespace vantrel {

struct ProxyChoice {
    std::string host;
    std::int32_t port = 0; // 0: no proxy
};

// A whole signed 32-bit integer in the classic Pascal syntax: leading blanks, a sign, decimal digits or
// "$", "x", "X", "0x", "0X" and hex digits (up to a 32-bit pattern), nothing after. Nothing when invalid.
std::optional<std::int32_t> ParsePascalInt(std::string_view text);

// The host and port for `scheme` from a proxy list such as "host:port" or "http=h:p;https=h:p".
ProxyChoice ProxyFromList(const std::string& list, const std::string& scheme);

// The system's HTTP proxy list in that text form ("http=host:port;https=host:port"), or empty text for
// a direct connection. With `address`, the list is the one for that address's host and port, so that the
// system's exceptions (no_proxy, the desktop's bypass list, a PAC script) apply: a bypassed host gives
// empty text. Without it, the list is the one for the schemes alone.
std::string QueryProxyList(const std::string& address = {});

// ProxyFromList applied to the system's list for `address` (see QueryProxyList).
ProxyChoice GetProxyForScheme(const std::string& scheme, const std::string& address = {});

} // namespace vantrel
