#pragma once

#include "common/limits.h"
#include "sitemap/harvestscan.h"

#include <QString>

namespace http {
class HttpClient;
}

namespace sitemap {

class HarvestView;

// "Crawle": a sitemap file, or the document at an address (downloaded into
// "tmp.xml" first), harvested into the URL list. The split text goes to
// "tmp.txt"; the sitemaps an index or a robots.txt names are loaded and
// harvested in their turn. Everything the user sees goes through the view,
// so no widget is needed.
class HarvestJob
{
public:
    // appDir: the workspace folder, ending with "/". client: the program's
    // one HTTP client, for the download and the named sitemaps.
    HarvestJob(HarvestView &view, http::HttpClient &client, QString appDir, HarvestScan scan = HarvestScan::Best,
               qsizetype maxEntries = MaxHarvestEntries);

    // Downloads address into "tmp.xml", then harvests that as harvestFile()
    // does. A download that fails, or a "tmp.xml" that cannot be written,
    // throws AppError before the harvest: the URL list stays. An address
    // without "://" is refused with "Unknown Protocol – Adresse mit http://
    // oder https:// eingeben", "tmp.xml" emptied and nothing sent.
    qsizetype harvestAddress(const QString &address);

    // Harvests the file at path into the URL list and returns how many
    // entries the list now holds; the title says " <n> Links gefunden".
    // address: where the file came from (relative sitemaps of an index are
    // resolved against it); empty for a local file. Throws AppError, and the
    // URL list is then
    // - emptied when the file cannot be opened, kept when it is refused
    //   before reading (no regular file, larger than MaxDownloadBytes);
    // - kept when the harvest fails (a broken gzip stream, too many entries)
    //   or loading the named sitemaps fails as a whole (a stop, a bound);
    // - the split text when "tmp.txt" cannot be written;
    // - the pages of the sitemaps that loaded, with the title set, when some
    //   of them failed: the error names those ("1 von 3 Sitemaps nicht
    //   geladen:").
    qsizetype harvestFile(const QString &path, const QString &address = {});

private:
    HarvestView &m_view;
    http::HttpClient &m_client;
    QString m_appDir;
    HarvestScan m_scan;
    qsizetype m_maxEntries;
};

} // namespace sitemap
