#include "http/CookieJar.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QString>
#include <QUrl>
#include <algorithm>
#include <cstdint>

namespace vantrel {

namespace {

QUrl cookieUrl(const HttpAddress& address) {
    return QUrl(QString::fromLatin1(address.text()));
}

// What tells one kept cookie from another: a new one with the same replaces it.
QString identifier(const QNetworkCookie& cookie) {
    return QString::fromLatin1(cookie.name()) + QChar(0) + cookie.domain() + QChar(0) + cookie.path();
}

// The host a cookie counts against: its domain without the leading dot of a domain cookie.
QString hostOf(const QNetworkCookie& cookie) {
    const QString domain = cookie.domain().toLower();
    return domain.startsWith(QLatin1Char('.')) ? domain.mid(1) : domain;
}

// Qt's rules for which cookies to keep and send, with the whole list reachable for the limits.
class Jar : public QNetworkCookieJar {
public:
    using QNetworkCookieJar::allCookies;
    using QNetworkCookieJar::setAllCookies;
};

} // namespace

// The limits are RFC 6265's minimums (section 6.1): no real site needs more. Over a limit the cookie used
// least recently goes (section 5.3); every use (stored or sent) counts, in order.
struct CookieJar::Impl {
    Jar jar;
    mutable QHash<QString, std::uint64_t> lastUse; // by identifier()
    mutable std::uint64_t uses = 0;

    void keepWithinLimits();
};

CookieJar::CookieJar() : m_impl(std::make_unique<Impl>()) {}

CookieJar::~CookieJar() = default;

void CookieJar::store(const std::vector<std::string>& setCookieValues, const HttpAddress& address) {
    QList<QNetworkCookie> cookies;
    for (const std::string& value : setCookieValues) {
        // Name, value and attributes together, as the limit counts them.
        if (value.size() > kMaxCookieBytes)
            continue;
        cookies +=
            QNetworkCookie::parseCookies(QByteArray(value.data(), static_cast<qsizetype>(value.size())));
    }
    if (cookies.isEmpty())
        return;
    // One response keeps at most one host's worth, its last ones: the rest could not stay anyway (only
    // cookies for a parent domain count apart), and the jar's own search would be slow through thousands.
    if (cookies.size() > kMaxCookiesPerHost)
        cookies = cookies.mid(cookies.size() - kMaxCookiesPerHost);
    const QUrl url = cookieUrl(address);
    if (!m_impl->jar.setCookiesFromUrl(cookies, url))
        return;
    // The jar fills in a missing domain and path; what it kept is marked used now, newest last.
    QHash<QString, std::uint64_t>& lastUse = m_impl->lastUse;
    for (const QNetworkCookie& kept : m_impl->jar.allCookies())
        for (const QNetworkCookie& cookie : cookies)
            if (kept.name() == cookie.name() && kept.value() == cookie.value() &&
                (cookie.domain().isEmpty() || hostOf(kept) == hostOf(cookie)))
                lastUse[identifier(kept)] = ++m_impl->uses;
    m_impl->keepWithinLimits();
}

void CookieJar::Impl::keepWithinLimits() {
    QList<QNetworkCookie> all = jar.allCookies();
    // Forget the uses of cookies that the jar no longer holds (replaced, expired or removed).
    QHash<QString, std::uint64_t> stillKept;
    for (const QNetworkCookie& cookie : all)
        stillKept.insert(identifier(cookie), lastUse.value(identifier(cookie), 0));
    lastUse = std::move(stillKept);

    QHash<QString, int> perHost;
    for (const QNetworkCookie& cookie : all)
        ++perHost[hostOf(cookie)];
    if (all.size() <= kMaxCookies &&
        std::all_of(perHost.begin(), perHost.end(), [](int count) { return count <= kMaxCookiesPerHost; }))
        return;
    // Least recently used first: walking that order, drop a cookie while its host or the whole jar is over.
    std::stable_sort(all.begin(), all.end(), [this](const QNetworkCookie& a, const QNetworkCookie& b) {
        return lastUse.value(identifier(a)) < lastUse.value(identifier(b));
    });
    qsizetype total = all.size();
    QList<QNetworkCookie> kept;
    kept.reserve(std::min<qsizetype>(total, kMaxCookies));
    for (const QNetworkCookie& cookie : all) {
        int& ofHost = perHost[hostOf(cookie)];
        if (ofHost > kMaxCookiesPerHost || total > kMaxCookies) {
            --ofHost;
            --total;
            lastUse.remove(identifier(cookie));
        } else {
            kept.append(cookie);
        }
    }
    jar.setAllCookies(kept);
}

std::string CookieJar::headerFor(const HttpAddress& address) const {
    QByteArray value;
    for (const QNetworkCookie& cookie : m_impl->jar.cookiesForUrl(cookieUrl(address))) {
        if (!value.isEmpty())
            value += "; ";
        value += cookie.toRawForm(QNetworkCookie::NameAndValueOnly);
        m_impl->lastUse[identifier(cookie)] = ++m_impl->uses;
    }
    return std::string(value.constData(), static_cast<std::size_t>(value.size()));
}

} // namespace vantrel
