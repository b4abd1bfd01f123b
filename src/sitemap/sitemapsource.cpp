#include "sitemap/sitemapsource.h"

#include "common/apperror.h"
#include "common/limits.h"
#include "http/httpclient.h"
#include "sitemap/harvest.h"

#include <QBuffer>
#include <QLocale>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace sitemap {

namespace {

// The sitemaps the top document names are the first level; an index among
// them names the second, which is the last one followed.
constexpr int DeepestFollowedLevel = 2;

// A relative entry names a sitemap beside the document that holds it
// (RFC 3986, 5.2); without the document's address it names nothing.
QString resolvedAddress(const QString &base, const QString &entry)
{
    const QUrl url(entry);
    if (!url.isRelative())
        return entry;
    if (base.isEmpty())
        return {};
    QUrl baseUrl(base);
    if (baseUrl.isRelative()) // typed without a scheme, as downloads allow
        baseUrl = QUrl(u"http://"_s + base);
    return baseUrl.resolved(url).toString();
}

} // namespace

SitemapSource::SitemapSource(http::HttpClient &client, HarvestScan scan, Progress progress, qsizetype maxEntries)
    : m_client(client)
    , m_scan(scan)
    , m_progress(std::move(progress))
    , m_maxEntries(maxEntries)
{ }

FollowedSitemaps SitemapSource::follow(const QStringList &sitemaps, const QString &base)
{
    FollowedSitemaps out;
    m_total = 0;
    followLevel(sitemaps, base, 1, out);
    return out;
}

void SitemapSource::followLevel(const QStringList &sitemaps, const QString &base, int level, FollowedSitemaps &out)
{
    if (m_total + sitemaps.size() > MaxChildSitemaps)
        throw AppError(TooManySitemapsText(), AppError::Kind::Limit);
    m_total += int(sitemaps.size());
    for (const QString &entry : sitemaps) {
        ++out.sitemaps;
        if (m_progress)
            m_progress(out.sitemaps, m_total);
        const QString address = resolvedAddress(base, entry);
        if (address.isEmpty()) {
            out.failures.append(entry + u": keine absolute Adresse"_s);
            continue;
        }
        HarvestResult child;
        try {
            QBuffer body;
            body.open(QIODevice::WriteOnly);
            m_client.Get(address, body);
            body.close();
            child = HarvestSitemapBytes(body.buffer(), address, m_scan, m_maxEntries);
        } catch (const AppError &error) {
            // A stop by the user, or a harvest grown too large, ends the
            // whole harvest, not one sitemap.
            if (error.kind() == AppError::Kind::Cancelled || error.kind() == AppError::Kind::Limit)
                throw;
            out.failures.append(address + u": "_s + error.message());
            continue;
        }
        if (child.kind == EntryKind::Sitemaps) {
            if (level < DeepestFollowedLevel)
                followLevel(child.entries, address, level + 1, out);
            else
                out.failures.append(address + u": Sitemap-Index in zu tiefer Ebene, nicht verfolgt"_s);
            continue;
        }
        if (out.pages.size() + child.entries.size() > m_maxEntries)
            throw AppError(TooManyEntriesText(m_maxEntries), AppError::Kind::Limit);
        out.pages.append(std::move(child.entries));
    }
}

QString FailedSitemapsText(const FollowedSitemaps &followed)
{
    QString text = u"%1 von %2 Sitemaps nicht geladen:"_s.arg(followed.failures.size()).arg(followed.sitemaps);
    for (qsizetype i = 0; i < followed.failures.size(); ++i) {
        if (i == MaxListedFailures) {
            text += u"\r\n…"_s;
            break;
        }
        text += u"\r\n"_s + followed.failures[i];
    }
    return text;
}

QString TooManySitemapsText()
{
    return u"Der Sitemap-Index nennt mehr als %1 Sitemaps, mehr als ein Harvest lädt; die URL-Liste bleibt, wie sie war"_s
            .arg(QLocale(QLocale::German).toString(MaxChildSitemaps));
}

} // namespace sitemap
