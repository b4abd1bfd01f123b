#pragma once

#include "common/limits.h"
#include "sitemap/harvestscan.h"
#include "sitemap/pagelist.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>

namespace http {
class HttpClient;
}

namespace sitemap {

struct HarvestResult;

// What following the sitemaps of an index or a robots.txt gave.
struct FollowedSitemaps
{
    PageList pages; // the document's own, then those of every sitemap that loaded, in order
    qsizetype skipped = 0; // page entries of all of them that named no address
    QStringList failures; // "<address>: <message>", one for each sitemap that did not load
    int sitemaps = 0; // how many different sitemaps were named
    int loaded = 0; // how many loaded as a sitemap of pages (one that names only sitemaps does not count)
    int leftForLimit = 0; // named, but not loaded: the harvest had loaded as many as it may
    int maxSitemaps = MaxChildSitemaps; // the most a harvest loads
};

// Loads the sitemaps a document names through the program's one HTTP client
// (so https, redirects and gzip work as for every download) and harvests
// each by the same rules. A sitemap index among them is followed once more,
// no deeper. Each sitemap is loaded once, however often it is named. A
// sitemap that fails does not stop the others; after maxSitemaps downloads
// no more are made, and what was found is kept.
class SitemapSource
{
public:
    // Told before each download: the sitemap's number (from 1) and how
    // many there are so far.
    using Progress = std::function<void(int number, int total)>;

    SitemapSource(http::HttpClient &client, HarvestScan scan, Progress progress = {},
                  qsizetype maxEntries = MaxHarvestEntries, int maxSitemaps = MaxChildSitemaps);

    // top: the harvest of the document that names the sitemaps; address:
    // where it came from (empty for a local file; it is not loaded again).
    // Throws AppError when more than maxEntries pages come together (kind
    // Limit), or when the user stops a download (kind Cancelled); nothing
    // is returned then.
    FollowedSitemaps follow(HarvestResult top, const QString &address = {});

private:
    void followLevel(const QStringList &sitemaps, const QStringList &badSitemaps, int level, FollowedSitemaps &out);
    // False when the sitemap was named before (it is then left out).
    bool isNew(const QString &key);

    http::HttpClient &m_client;
    HarvestScan m_scan;
    Progress m_progress;
    qsizetype m_maxEntries;
    int m_maxSitemaps;
    int m_downloads = 0;
    QSet<QString> m_named; // SitemapKey of every sitemap named so far
};

// The error text for the sitemaps that failed: "3 von 12 Sitemaps nicht
// geladen:" and one line each, at most MaxListedFailures, then "…"; then
// how many were not loaded for the limit.
QString FailedSitemapsText(const FollowedSitemaps &followed);

inline constexpr int MaxListedFailures = 10;

} // namespace sitemap
