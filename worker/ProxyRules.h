#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Which HTTP proxy the download worker goes through, from the system's proxy list: the one for http, or
// for an https address the one for https, to which the worker asks for a tunnel (CONNECT).
namespace vantrel {

struct ProxyChoice {
    std::string host;
    std::int32_t port = 0; // 0: no proxy
    // The system's user and password for this proxy, decoded; empty when it gives none.
    std::string user;
    std::string password;
};

// The user and password that the system's setting gives for the proxy at host:port.
struct ProxyCredentials {
    std::string host;
    std::int32_t port = 0;
    std::string user;
    std::string password;
};

// A whole signed 32-bit integer in the classic Pascal syntax: leading blanks, a sign, decimal digits or
// "$", "x", "X", "0x", "0X" and hex digits (up to a 32-bit pattern), nothing after. Nothing when invalid.
std::optional<std::int32_t> ParsePascalInt(std::string_view text);

// The host and port for `scheme` from a proxy list such as "host:port" or "http=h:p;https=h:p". A host in
// brackets ("[::1]:3128") is an IPv6 address: the port follows "]:" and the host is given without them.
ProxyChoice ProxyFromList(const std::string& list, const std::string& scheme);

// Whether the rules of a no_proxy setting ("host,.domain,*.domain,127.0.0.0/8,[::1],::1,host:port") name
// `host` (an IPv6 literal without brackets) at `port`. Names match whole and without regard to case; a
// leading "." or "*" matches any host that ends with the rest; an address matches in any of its spellings,
// an IPv6 one with or without brackets; a range matches the addresses in it; ":port" limits a rule to that
// port. "*" alone names no host. The same on every libproxy, which is never shown these rules.
bool NoProxyNames(std::string_view rules, std::string_view host, std::uint16_t port);

// The scheme whose proxy an address goes through: "https" for an https:// address (any case), else "http".
std::string ProxySchemeOf(const std::string& address);

// What the system's proxy is asked for `address`: only its scheme, host and port matter. Direct when the
// environment's no_proxy names the host. An address that is none that the HTTP client takes, or whose host
// no URL can hold, is asked for a host under the reserved domain ".invalid", which no exception names: the
// answer for the scheme alone, never a query with an empty host.
struct ProxyQuery {
    bool direct = false;
    std::string url; // empty when direct
};
ProxyQuery ProxyQueryFor(const std::string& address);

// libproxy's answer for an address of `scheme` ("http://user:password@host:port direct://", by a space) in
// the list form below, keyed by that scheme, with the first http proxy's user and password, decoded, in
// `credentials`. Proxies of other kinds are not the worker's (it speaks plain HTTP to its proxy, a tunnel
// through it for https) and stay out.
std::string ProxyListFromAnswer(const std::string& answer, ProxyCredentials* credentials = nullptr,
                                const std::string& scheme = "http");

// ProxyFromList for `scheme` applied to the list of an answer for an address of `askedFor`, with its user
// and password when the choice is the proxy they belong to.
ProxyChoice ProxyFromAnswer(const std::string& answer, const std::string& scheme,
                            const std::string& askedFor = "http");

// The system's proxy for http in that text form ("http=host:port", an IPv6 host in brackets), or empty
// text for a direct connection; the system's proxies for other schemes are not the worker's and stay out.
// With `address`, the answer is the one for that address's scheme, host and port ("https=host:port" for an
// https address), so that the system's exceptions (no_proxy, the desktop's bypass list, a PAC script)
// apply: a bypassed host gives empty text. Without it, or when the address is none that the HTTP client
// takes, the answer is the one for the scheme alone.
// The user and password of that proxy, when the system gives them, go to `credentials`, never into the list.
// Asked of libproxy's tool in a child process (ProxyTool), without a time limit; empty text when it fails.
std::string QueryProxyList(const std::string& address = {}, ProxyCredentials* credentials = nullptr);

// ProxyFromList applied to the system's list for `address` (see QueryProxyList), with the system's user and
// password when the choice is the proxy they belong to.
ProxyChoice GetProxyForScheme(const std::string& scheme, const std::string& address = {});

} // namespace vantrel
