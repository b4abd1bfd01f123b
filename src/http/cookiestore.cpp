#include "http/cookiestore.h"

#include <QDateTime>
#include <QNetworkCookie>

void CookieStore::takeIn(const QUrl &url, const QList<QByteArray> &setCookieValues)
{
    for (const QByteArray &value : setCookieValues) {
        const QList<QNetworkCookie> parsed = QNetworkCookie::parseCookies(value);
        if (!parsed.isEmpty())
            setCookiesFromUrl(parsed, url);
    }
    QList<QNetworkCookie> all = allCookies();
    if (all.size() > MaxCookies) {
        all.remove(0, all.size() - MaxCookies); // the oldest go first
        setAllCookies(all);
    }
}

void CookieStore::removeExpired()
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QList<QNetworkCookie> all = allCookies();
    const qsizetype removed
            = all.removeIf([&](const QNetworkCookie &c) { return !c.isSessionCookie() && c.expirationDate() <= now; });
    if (removed > 0)
        setAllCookies(all);
}

QByteArray CookieStore::cookieHeader(const QUrl &url)
{
    removeExpired();
    QByteArray header;
    for (const QNetworkCookie &c : cookiesForUrl(url)) {
        if (!header.isEmpty())
            header += "; ";
        header += c.toRawForm(QNetworkCookie::NameAndValueOnly);
    }
    return header;
}
