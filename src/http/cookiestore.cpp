/*
 * Adds a reply's cookies to the jar and hands back those that fit a request. Taking in filters the
 * parsed cookies before the jar sees them, then trims the whole jar to its bounds; building a
 * header first purges what has expired. Trimming and purging work on a copy of the jar's list,
 * which is written back only when something was removed.
 */
#include "http/cookiestore.h"

#include <QDateTime>
#include <QHash>
#include <QNetworkCookie>

#include <algorithm>

namespace http {

namespace {

// A name or value with control characters (not allowed by RFC 6265, 4.1.1)
// would end or split our request head when sent back; such cookies are dropped.
bool hasControlCharacter(const QByteArray &text)
{
    return std::any_of(text.cbegin(), text.cend(), [](char c) { return uchar(c) < 0x20 || uchar(c) == 0x7F; });
}

} // namespace

void CookieStore::takeIn(const QUrl &url, const QList<QByteArray> &setCookieValues)
{
    for (const QByteArray &value : setCookieValues) {
        QList<QNetworkCookie> parsed = QNetworkCookie::parseCookies(value);
        parsed.removeIf([](const QNetworkCookie &c) {
            return hasControlCharacter(c.name()) || hasControlCharacter(c.value())
                    || c.name().size() + c.value().size() > MaxCookieBytes;
        });
        if (!parsed.isEmpty())
            setCookiesFromUrl(parsed, url);
    }
    // The oldest go first, per domain and in all.
    QList<QNetworkCookie> all = allCookies();
    QHash<QString, qsizetype> perDomain;
    for (const QNetworkCookie &c : std::as_const(all))
        ++perDomain[c.domain()];
    qsizetype excess = all.size() - MaxCookies;
    const qsizetype before = all.size();
    // Relies on the jar listing its cookies in order of insertion. With 52 for one domain the
    // first two go and bring its count to 50, so the rest stay. Each removal also lowers the
    // excess over all, which is negative while the jar is below its total.
    all.removeIf([&](const QNetworkCookie &c) {
        qsizetype &left = perDomain[c.domain()];
        if (left > MaxCookiesPerDomain || excess > 0) {
            --left;
            --excess;
            return true;
        }
        return false;
    });
    if (all.size() != before)
        setAllCookies(all);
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

} // namespace http
