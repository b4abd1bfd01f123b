#pragma once

#include "sitemap/harvestscan.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace http {
class HttpClient;
}

namespace sitemap {

// What following the sitemaps of an index or a robots.txt gave.
struct FollowedSitemaps
{
    QStringList pages; // of every sitemap that loaded, in order
    QStringList failures; // "<address>: <message>", one for each sitemap that did not
    int sitemaps = 0; // how many were tried
};

// Loads the sitemaps a document names through the program's one HTTP client
// (so https, redirects and gzip work as for every download) and harvests
// each by the same rules. A sitemap index among them is followed once more,
// no deeper. A sitemap that fails does not stop the others.
class SitemapSource
{
public:
    // Told before each download: the sitemap's number (from 1) and how
    // many there are so far.
    using Progress = std::function<void(int number, int total)>;

    SitemapSource(http::HttpClient &client, HarvestScan scan, Progress progress = {},
                  qsizetype maxEntries = MaxHarvestEntries);

    // base: the address of the document that names the sitemaps (empty for
    // a local file); relative entries are resolved against it. Throws
    // AppError when more than MaxChildSitemaps sitemaps or more than
    // maxEntries pages come together (kind Limit), or when the user stops a
    // download (kind Cancelled); nothing is returned then.
    FollowedSitemaps follow(const QStringList &sitemaps, const QString &base = {});

private:
    void followLevel(const QStringList &sitemaps, const QString &base, int level, FollowedSitemaps &out);

    http::HttpClient &m_client;
    HarvestScan m_scan;
    Progress m_progress;
    qsizetype m_maxEntries;
    int m_total = 0;
};

// The error text for the sitemaps that failed: "3 von 12 Sitemaps nicht
// geladen:" and one line each, at most MaxListedFailures, then "…".
QString FailedSitemapsText(const FollowedSitemaps &followed);

inline constexpr int MaxListedFailures = 10;

// The error when a harvest would load more than MaxChildSitemaps sitemaps.
QString TooManySitemapsText();

} // namespace sitemap
