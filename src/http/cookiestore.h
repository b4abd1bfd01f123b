#pragma once

#include <QByteArray>
#include <QList>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QUrl>

namespace http {

// The client's in-memory cookie store. Qt's jar does the parsing, the domain
// and path matching (RFC 6265, 5.1.3 and 5.1.4) and keeps secure cookies to
// https; this adds the intake of raw header values, the removal of expired
// cookies and a bound on the store's size.
class CookieStore : public QNetworkCookieJar
{
public:
    // Far above what any site sets (RFC 6265, 6.1 asks for at least 3000 in all).
    static constexpr qsizetype MaxCookies = 3000;
    // RFC 6265, 6.1: at least 4096 bytes a cookie and 50 a domain. A site
    // gets no more, so what one host makes us send back stays bounded.
    static constexpr qsizetype MaxCookieBytes = 4096;
    static constexpr qsizetype MaxCookiesPerDomain = 50;

    using QNetworkCookieJar::QNetworkCookieJar;

    // Takes in the values of Set-Cookie and Set-Cookie2 headers of a reply to url.
    void takeIn(const QUrl &url, const QList<QByteArray> &setCookieValues);
    // The value of the Cookie header for a request to url; empty when none match.
    QByteArray cookieHeader(const QUrl &url);
    void removeExpired();
    qsizetype count() const { return allCookies().size(); }
};

} // namespace http
