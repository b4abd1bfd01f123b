#pragma once

#include "sitemap/harvestentries.h"
#include "sitemap/harvestscan.h"
#include "sitemap/pagelist.h"
#include "sitemap/splittext.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace sitemap {

// What a harvest of one sitemap document gives.
struct HarvestResult
{
    SplitText splitText; // the document with every <loc>/</loc> tag lower-cased and given its own line break (goes
                         // to "tmp.txt"; an ASCII document's as its bytes)
    PageList pages; // in document order, decoded, trimmed, resolved; with their lastmods
    QStringList sitemaps; // to load in their turn (an index, a robots.txt), resolved, in document order
    QStringList badSitemaps; // sitemap entries that name no address, as written
    qsizetype skipped = 0; // page entries that name no address, left out
    bool recognised = false; // the document is a sitemap in one of the forms below
};

// Core of the harvest over decoded text. The document may be
// - XML: a urlset or a sitemap index, whose entries are the sitemap <loc>
//   elements (see ScanSitemapUnits: one in a <url> is a page, one in a
//   <sitemap> a sitemap, whatever the root); an RSS feed, 2.0 or 1.0 (the
//   first <link> of each <item>) or an Atom feed (the href of each
//   <entry>'s first <link> with rel="alternate" or without rel);
// - text: a robots.txt with "Sitemap:" lines (sitemaps), or a text sitemap
//   (one page a line; blank lines and lines starting with '#' skipped, any
//   other line that is no absolute http or https address left out and
//   counted).
// Any other XML document, or text without either, is a sitemap only when
// it has <loc> elements, and gives what they give. The split text is the
// same for every kind. address: where the document came from, for its
// relative entries (see ResolveEntryAddress); empty for a local file.
// More than maxEntries entries throw AppError (kind Limit).
HarvestResult HarvestSitemapText(const QString &text, HarvestScan scan = HarvestScan::Best,
                                 qsizetype maxEntries = MaxHarvestEntries, const QString &address = {});

// The whole harvest from the bytes of a document: gunzips a document that
// starts with 1F 8B, decodes it as a line-list file and harvests it. name
// is the file the bytes came from, for the error texts.
HarvestResult HarvestSitemapBytes(const QByteArray &bytes, const QString &name, HarvestScan scan = HarvestScan::Best,
                                  qsizetype maxEntries = MaxHarvestEntries, const QString &address = {});

// Reads a sitemap file (relative names against the current folder) and
// harvests it as HarvestSitemapBytes does. Throws AppError: the errors of
// ReadFileBytes (open error, not a regular file, over the size limit), or a
// German message for a broken or oversized gzip stream or too many entries.
HarvestResult HarvestSitemapFile(const QString &path, HarvestScan scan = HarvestScan::Best,
                                 qsizetype maxEntries = MaxHarvestEntries, const QString &address = {});

} // namespace sitemap
