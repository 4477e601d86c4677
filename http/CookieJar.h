#pragma once

#include "http/HttpAddress.h"

#include <memory>
#include <string>
#include <vector>

namespace vantrel {

// The cookies one client keeps in memory: stored from Set-Cookie values, sent back to matching hosts and
// paths. The rules are Qt's (QNetworkCookieJar); this is the only place in http/ that uses Qt.
class CookieJar {
public:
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
