/*
 * Walks the sitemaps named by an already harvested document, downloading and harvesting one after
 * the other into a single result. follow resets the download count and the set of seen keys, which
 * followLevel then shares across its recursion, so the download limit and the duplicate check hold
 * for the whole walk, not per index. The walk goes depth first: what an index names is loaded
 * before the index's next sibling. Failures are gathered as lines of text, which
 * FailedSitemapsText turns into one message.
 */
#include "sitemap/sitemapsource.h"

#include "common/apperror.h"
#include "http/httpclient.h"
#include "sitemap/entryaddress.h"
#include "sitemap/harvest.h"

#include <QBuffer>
#include <QLocale>

using namespace Qt::StringLiterals;

namespace sitemap {

namespace {

// The sitemaps the top document names are the first level; an index among
// them names the second, which is the last one followed.
constexpr int DeepestFollowedLevel = 2;

} // namespace

SitemapSource::SitemapSource(http::HttpClient &client, HarvestScan scan, Progress progress, qsizetype maxEntries,
                             int maxSitemaps)
    : m_client(client)
    , m_scan(scan)
    , m_progress(std::move(progress))
    , m_maxEntries(maxEntries)
    , m_maxSitemaps(maxSitemaps)
{ }

bool SitemapSource::isNew(const QString &key)
{
    if (m_named.contains(key))
        return false;
    m_named.insert(key);
    return true;
}

FollowedSitemaps SitemapSource::follow(HarvestResult top, const QString &address)
{
    FollowedSitemaps out;
    out.maxSitemaps = m_maxSitemaps;
    out.pages = std::move(top.pages);
    out.skipped = top.skipped;
    m_downloads = 0;
    m_named.clear();
    // Entered before the walk, so an index that lists itself is neither counted nor loaded.
    if (!address.isEmpty())
        m_named.insert(SitemapKey(EntryBase(address).toString()));
    followLevel(top.sitemaps, top.badSitemaps, 1, out);
    return out;
}

void SitemapSource::followLevel(const QStringList &sitemaps, const QStringList &badSitemaps, int level,
                                FollowedSitemaps &out)
{
    for (const QString &entry : badSitemaps) {
        if (isNew(u"\n"_s + entry)) { // apart from every address
            ++out.sitemaps;
            out.failures.append(entry + u": keine absolute http- oder https-URL"_s);
        }
    }
    QStringList named;
    for (const QString &address : sitemaps) {
        if (isNew(SitemapKey(address)))
            named.append(address);
    }
    // Raised by the whole list before its first download, so the total told to m_progress includes
    // siblings still waiting; it grows again when a nested index is opened.
    out.sitemaps += int(named.size());
    for (const QString &address : std::as_const(named)) {
        if (m_downloads >= m_maxSitemaps) {
            // Counts on instead of leaving the loop: five plain sitemaps under a limit of two give
            // 3 here.
            ++out.leftForLimit;
            continue;
        }
        // Counted before the request, so a failed download uses up the limit too.
        ++m_downloads;
        if (m_progress)
            m_progress(m_downloads, out.sitemaps);
        HarvestResult child;
        try {
            QBuffer body;
            body.open(QIODevice::WriteOnly);
            m_client.Get(address, body);
            body.close();
            child = HarvestSitemapBytes(body.buffer(), address, m_scan, m_maxEntries, address);
        } catch (const AppError &error) {
            // A stop by the user, or a harvest grown too large, ends the
            // whole harvest, not one sitemap.
            if (error.kind() == AppError::Kind::Cancelled || error.kind() == AppError::Kind::Limit)
                throw;
            out.failures.append(address + u": "_s + error.message());
            continue;
        }
        if (!child.recognised) { // a login page, an error page served as 200
            out.failures.append(address + u": keine Sitemap"_s);
            continue;
        }
        const bool namesSitemaps = !child.sitemaps.isEmpty() || !child.badSitemaps.isEmpty();
        // The limit passed to HarvestSitemapBytes covers one document; this one covers the sum,
        // and being outside the try it ends the walk.
        if (out.pages.count + child.pages.count > m_maxEntries)
            throw AppError(TooManyEntriesText(m_maxEntries), AppError::Kind::Limit);
        // An empty sitemap still counts; one that names sitemaps counts only if it also had page
        // entries, even skipped ones.
        if (!namesSitemaps || child.pages.count > 0 || child.skipped > 0)
            ++out.loaded;
        out.pages.append(child.pages);
        out.skipped += child.skipped;
        if (!namesSitemaps)
            continue;
        // The walk starts at level 1, so an index found at level 2 is only reported, though its
        // own pages were appended above.
        if (level < DeepestFollowedLevel)
            followLevel(child.sitemaps, child.badSitemaps, level + 1, out);
        else
            out.failures.append(address + u": Sitemap-Index in zu tiefer Ebene, nicht verfolgt"_s);
    }
}

QString FailedSitemapsText(const FollowedSitemaps &followed)
{
    QString text = u"%1 von %2 Sitemaps nicht geladen:"_s.arg(followed.failures.size() + followed.leftForLimit)
                           .arg(followed.sitemaps);
    for (qsizetype i = 0; i < followed.failures.size(); ++i) {
        // With 12 failures, ten are listed and the ellipsis stands for two; the first line still
        // counts all 12.
        if (i == MaxListedFailures) {
            text += u"\r\n…"_s;
            break;
        }
        text += u"\r\n"_s + followed.failures[i];
    }
    if (followed.leftForLimit > 0)
        text += u"\r\n%1 davon, weil ein Harvest höchstens %2 Sitemaps lädt"_s.arg(followed.leftForLimit)
                        .arg(QLocale(QLocale::German).toString(followed.maxSitemaps));
    return text;
}

} // namespace sitemap
