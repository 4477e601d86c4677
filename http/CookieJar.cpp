#include "http/CookieJar.h"

#include <QByteArray>
#include <QList>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QString>
#include <QUrl>

namespace vantrel {

namespace {

QUrl cookieUrl(const HttpAddress& address) {
    return QUrl(QString::fromLatin1(address.text()));
}

} // namespace

struct CookieJar::Impl {
    QNetworkCookieJar jar;
};

CookieJar::CookieJar() : m_impl(std::make_unique<Impl>()) {}

CookieJar::~CookieJar() = default;

void CookieJar::store(const std::vector<std::string>& setCookieValues, const HttpAddress& address) {
    QList<QNetworkCookie> cookies;
    for (const std::string& value : setCookieValues)
        cookies +=
            QNetworkCookie::parseCookies(QByteArray(value.data(), static_cast<qsizetype>(value.size())));
    if (!cookies.isEmpty())
        m_impl->jar.setCookiesFromUrl(cookies, cookieUrl(address));
}

std::string CookieJar::headerFor(const HttpAddress& address) const {
    QByteArray value;
    for (const QNetworkCookie& cookie : m_impl->jar.cookiesForUrl(cookieUrl(address))) {
        if (!value.isEmpty())
            value += "; ";
        value += cookie.toRawForm(QNetworkCookie::NameAndValueOnly);
    }
    return std::string(value.constData(), static_cast<std::size_t>(value.size()));
}

} // namespace vantrel
