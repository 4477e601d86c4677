#include "http/CookieJar.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QSet>
#include <QString>
#include <QStringView>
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

// Whether `cookie` counts against `host` (lower case), without building a string.
bool isOfHost(const QNetworkCookie& cookie, const QString& host) {
    const QString domain = cookie.domain();
    const QStringView name =
        domain.startsWith(QLatin1Char('.')) ? QStringView(domain).mid(1) : QStringView(domain);
    return name.compare(host, Qt::CaseInsensitive) == 0;
}

// Whether one domain is the other or lies under it (RFC 6265 section 5.1.3), either way round.
bool domainsMeet(QString a, QString b) {
    a = a.startsWith(QLatin1Char('.')) ? a.mid(1).toLower() : a.toLower();
    b = b.startsWith(QLatin1Char('.')) ? b.mid(1).toLower() : b.toLower();
    return a == b || a.endsWith(QLatin1Char('.') + b) || b.endsWith(QLatin1Char('.') + a);
}

// Whether `path` lies on or under `base` (RFC 6265 section 5.1.4).
bool pathMatches(const QString& path, const QString& base) {
    return path == base || (path.startsWith(base) &&
                            (base.endsWith(QLatin1Char('/')) || path.at(base.size()) == QLatin1Char('/')));
}

// A response in the clear may neither set a Secure cookie nor put one of its own in place of a kept Secure
// one (RFC 6265bis section 5.7): otherwise anyone on the path could plant what the secure site reads.
void dropWhatTheClearMayNotSet(QList<QNetworkCookie>& cookies, const QUrl& url,
                               const QList<QNetworkCookie>& kept) {
    const QString directory =
        url.path().left(std::max<qsizetype>(1, url.path().lastIndexOf(QLatin1Char('/'))));
    cookies.removeIf([&](const QNetworkCookie& cookie) {
        if (cookie.isSecure())
            return true;
        const QString domain = cookie.domain().isEmpty() ? url.host() : cookie.domain();
        const QString path = cookie.path().isEmpty() ? directory : cookie.path();
        return std::any_of(kept.begin(), kept.end(), [&](const QNetworkCookie& secure) {
            return secure.isSecure() && secure.name() == cookie.name() &&
                   domainsMeet(secure.domain(), domain) && pathMatches(path, secure.path());
        });
    });
}

// Qt's rules for which cookies to keep and send, with the whole list reachable for the limits.
class QtRulesJar : public QNetworkCookieJar {
public:
    using QNetworkCookieJar::allCookies;
    using QNetworkCookieJar::setAllCookies;
};

} // namespace

// The limits are RFC 6265's minimums (section 6.1): no real site needs more. Over a limit the cookie used
// least recently goes (section 5.3); every use (stored or sent) counts, in order.
struct CookieJar::Impl {
    QtRulesJar qtJar;                              // the cookies, under Qt's rules
    mutable QHash<QString, std::uint64_t> lastUse; // by identifier()
    mutable std::uint64_t uses = 0;

    // Drops the least recently used cookies while a host of `grown`, or the whole jar, is over its limit.
    void keepWithinLimits(QList<QNetworkCookie> all, const QSet<QString>& grown);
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
    if (!address.secure())
        dropWhatTheClearMayNotSet(cookies, url, m_impl->qtJar.allCookies());
    if (cookies.isEmpty() || !m_impl->qtJar.setCookiesFromUrl(cookies, url))
        return;
    // The jar fills in a missing domain and path (a host-only cookie's host is the address's), so what it
    // kept is found by name, host and value; it is marked used now, in the response's order.
    const auto key = [](const QNetworkCookie& cookie, const QString& host) {
        return QString::fromLatin1(cookie.name()) + QChar(0) + host;
    };
    QHash<QString, std::pair<QByteArray, qsizetype>> stored; // name and host: value, place in the response
    QSet<QByteArray> names;
    QSet<QString> hosts;
    for (qsizetype i = 0; i < cookies.size(); ++i) {
        const QString host = cookies[i].domain().isEmpty() ? url.host().toLower() : hostOf(cookies[i]);
        stored.insert(key(cookies[i], host), {cookies[i].value(), i});
        names.insert(cookies[i].name());
        hosts.insert(host);
    }
    const QList<QNetworkCookie> all = m_impl->qtJar.allCookies();
    const std::uint64_t base = m_impl->uses;
    for (const QNetworkCookie& kept : all) {
        if (!names.contains(kept.name()))
            continue;
        if (const auto it = stored.constFind(key(kept, hostOf(kept)));
            it != stored.constEnd() && it->first == kept.value())
            m_impl->lastUse[identifier(kept)] = base + 1 + static_cast<std::uint64_t>(it->second);
    }
    m_impl->uses = base + static_cast<std::uint64_t>(cookies.size());
    m_impl->keepWithinLimits(all, hosts);
}

void CookieJar::Impl::keepWithinLimits(QList<QNetworkCookie> all, const QSet<QString>& grown) {
    // Only the hosts that just got cookies can be over their limit.
    bool over = all.size() > kMaxCookies;
    for (const QString& host : grown)
        over = over || std::count_if(all.begin(), all.end(), [&](const QNetworkCookie& cookie) {
                           return isOfHost(cookie, host);
                       }) > kMaxCookiesPerHost;
    // The uses of cookies that the jar no longer holds (replaced, expired or removed) are forgotten now and
    // then, so they stay bounded too.
    if (over || lastUse.size() > 2 * kMaxCookies) {
        QHash<QString, std::uint64_t> stillKept;
        for (const QNetworkCookie& cookie : all) {
            const QString id = identifier(cookie);
            stillKept.insert(id, lastUse.value(id, 0));
        }
        lastUse = std::move(stillKept);
    }
    if (!over)
        return;
    QHash<QString, int> perHost;
    for (const QNetworkCookie& cookie : all)
        ++perHost[hostOf(cookie)];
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
    qtJar.setAllCookies(kept);
}

std::string CookieJar::headerFor(const HttpAddress& address) const {
    QByteArray value;
    for (const QNetworkCookie& cookie : m_impl->qtJar.cookiesForUrl(cookieUrl(address))) {
        if (!value.isEmpty())
            value += "; ";
        value += cookie.toRawForm(QNetworkCookie::NameAndValueOnly);
        m_impl->lastUse[identifier(cookie)] = ++m_impl->uses;
    }
    return std::string(value.constData(), static_cast<std::size_t>(value.size()));
}

} // namespace vantrel
