#pragma once

#include "http/HttpAddress.h"

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace vantrel {

// The cookies one client keeps in memory: stored from Set-Cookie values, sent back to matching hosts and
// paths. Which cookie matches, replaces or expires is decided by Qt's rules (QNetworkCookieJar), not by
// rules of our own; a Secure cookie is sent over https only (Qt's rule), and a response over plain http
// neither sets one nor replaces one (ours, as browsers do). Bounded: over a limit of count the cookie used
// least recently goes, and a cookie over the size limit is not kept.
class CookieJar {
public:
    static constexpr int kMaxCookiesPerHost = 50;
    static constexpr int kMaxCookies = 3000;
    static constexpr std::size_t kMaxCookieBytes = 4096; // of one Set-Cookie value, attributes included

    CookieJar();
    ~CookieJar();
    CookieJar(const CookieJar&) = delete;
    CookieJar& operator=(const CookieJar&) = delete;

    // Keeps the cookies of a response from `address`, one Set-Cookie header value each.
    void store(const std::vector<std::string>& setCookieValues, const HttpAddress& address);
    // The Cookie header value for a request to `address`: "name=value; ..."; empty when none matches.
    std::string headerFor(const HttpAddress& address) const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace vantrel
