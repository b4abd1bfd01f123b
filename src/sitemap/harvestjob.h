#pragma once

#include "common/limits.h"
#include "sitemap/harvestscan.h"

#include <QString>

namespace http {
class HttpClient;
}

namespace sitemap {

class HarvestView;

// The bounds of one harvest.
struct HarvestLimits
{
    qint64 maxFileBytes = MaxDownloadBytes; // the file harvested
    qsizetype maxEntries = MaxHarvestEntries; // entries of all documents together
    int maxSitemaps = MaxChildSitemaps; // sitemaps loaded
};

// "Crawle": a sitemap file, or the document at an address (downloaded into
// "tmp.xml" first), harvested into the URL list. The split text goes to
// "tmp.txt"; the sitemaps an index or a robots.txt names are loaded and
// harvested in their turn. Everything the user sees goes through the view,
// so no widget is needed.
//
// The list goes to the view as HarvestView::setHarvestedList(text,
// lastmods): text holds the pages, each followed by LF; lastmods is one
// QByteArray with a line per page in the same order, each ended by LF,
// holding the page's lastmod as the sitemap wrote it (trimmed, ASCII, read
// with ReadLastmod) or nothing when it has none or an unreadable one. So a
// million pages cost two buffers, not a string each.
class HarvestJob
{
public:
    // appDir: the workspace folder, ending with "/". client: the program's
    // one HTTP client, for the download and the named sitemaps.
    HarvestJob(HarvestView &view, http::HttpClient &client, QString appDir, HarvestScan scan = HarvestScan::Best,
               HarvestLimits limits = {});

    // Downloads address into "tmp.xml", then harvests that as harvestFile()
    // does. A download that fails, or a "tmp.xml" that cannot be written,
    // throws AppError before the harvest: the URL list stays. An address
    // without "://" is refused with "Unknown Protocol – Adresse mit http://
    // oder https:// eingeben", "tmp.xml" emptied and nothing sent.
    qsizetype harvestAddress(const QString &address);

    // Harvests the file at path into the URL list and returns how many
    // pages the list now holds; the title says " <n> Links gefunden", and
    // behind it " – <k> Einträge ohne gültige Adresse übergangen" when
    // entries named no address. address: where the file came from (its
    // relative entries are resolved against it); empty for a local file.
    // Throws AppError, and the URL list is then
    // - emptied when the file cannot be opened, kept when it is refused
    //   before or while reading (no regular file, larger than
    //   limits.maxFileBytes);
    // - kept when the document is no sitemap in any form ("Keine Sitemap
    //   erkannt: <address or file>"), when the harvest fails (a broken gzip
    //   stream, too many entries), when loading the named sitemaps fails as
    //   a whole (a stop, a bound), and when the document names sitemaps,
    //   none of them loaded and it has no pages of its own (the error names
    //   them: "3 von 3 Sitemaps nicht geladen:");
    // - the split text when "tmp.txt" cannot be written;
    // - the pages found, with the title set, when some of the named
    //   sitemaps failed or were left for the limit: the error names them
    //   ("1 von 3 Sitemaps nicht geladen:").
    qsizetype harvestFile(const QString &path, const QString &address = {});

private:
    HarvestView &m_view;
    http::HttpClient &m_client;
    QString m_appDir;
    HarvestScan m_scan;
    HarvestLimits m_limits;
};

// The error when a document is no sitemap in any form; where: its address,
// or the file's path for a local file.
QString NoSitemapText(const QString &where);

} // namespace sitemap
