#pragma once

#include "sitemap/harvestscan.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace sitemap {

// What the entries of a document are: pages for the URL list, or sitemaps
// to load and harvest in their turn (a sitemap index, a robots.txt).
enum class EntryKind {
    Pages,
    Sitemaps,
};

// What a harvest of one sitemap document gives.
struct HarvestResult
{
    QString splitText; // the document with every <loc>/</loc> tag lower-cased and given its own line break (goes to
                       // "tmp.txt")
    QStringList entries; // one line each, in document order, decoded and trimmed; empty ones dropped
    EntryKind kind = EntryKind::Pages;
};

// Core of the harvest over decoded text. The document may be
// - XML: a urlset (pages) or sitemapindex (sitemaps), whose entries are the
//   sitemap <loc> elements (see ScanSitemapUnits); an RSS 2.0 feed (the
//   <link> of each <item>) or an Atom feed (the href of each <entry>'s <link>
//   with rel="alternate" or without rel);
// - text: a robots.txt with "Sitemap:" lines (sitemaps), or a text sitemap
//   whose non-blank lines are all http:// or https:// addresses (pages).
// Anything else gives what its <loc> elements give. The split text is the
// same for every kind. More than maxEntries entries of any kind throw
// AppError (kind Limit).
HarvestResult HarvestSitemapText(const QString &text, HarvestScan scan = HarvestScan::Best,
                                 qsizetype maxEntries = MaxHarvestEntries);

// The whole harvest from the bytes of a document: gunzips a document that
// starts with 1F 8B, decodes it as a line-list file and harvests it. name
// is the file the bytes came from, for the error texts.
HarvestResult HarvestSitemapBytes(const QByteArray &bytes, const QString &name, HarvestScan scan = HarvestScan::Best,
                                  qsizetype maxEntries = MaxHarvestEntries);

// Reads a sitemap file (relative names against the current folder) and
// harvests it as HarvestSitemapBytes does. Throws AppError: the errors of
// ReadFileBytes (open error, not a regular file, over the size limit), or a
// German message for a broken or oversized gzip stream or too many entries.
HarvestResult HarvestSitemapFile(const QString &path, HarvestScan scan = HarvestScan::Best,
                                 qsizetype maxEntries = MaxHarvestEntries);

} // namespace sitemap
