#pragma once

#include "common/limits.h"
#include "sitemap/harvestentries.h"
#include "sitemap/splittext.h"

#include <QString>
#include <QStringList>

namespace sitemap {

// The block scan a harvest uses. Best is the widest this build has (SSE2 on
// x86-64); the others let tests and the fuzz target run each scan on the
// same input.
enum class HarvestScan {
    Best,
    Sse2,
    Scalar,
};

// What the scan needs to know of the document's root element.
struct ScanRoot
{
    QString defaultNamespace; // what an unprefixed name stands in
    QString sitemapNamespace; // the root urlset's or sitemapindex's own: counts as a sitemap namespace
    EntryPlace outside = EntryPlace::Page; // what a <loc> in neither a <url> nor a <sitemap> names
};

// One pass over decoded text (UTF-16 code units) or over the bytes of a pure
// ASCII document: returns the split text (every line break CR LF, every
// unprefixed <loc>/</loc> tag lower-cased and given its own line break), in
// the units of its input, and hands every entry to entries.
//
// An entry is the text of an element whose local name is "loc" (any letter
// case) in a sitemap namespace or in none, under any prefix. An unprefixed
// name is in the root's default namespace, or in the one a declaration on
// the loc tag itself gives; a prefix stands for its last declaration before
// the tag. The root's own namespace counts as a sitemap namespace, so a
// misspelt one loses nothing. A loc inside a <url> is a page, one inside a
// <sitemap> a sitemap (the innermost of the two counts), others are what
// root.outside says; a <lastmod> of a <url> is the lastmod of its pages.
// Comments, processing instructions, a DOCTYPE (never expanded) and CDATA
// sections outside an element start nothing. Throws what entries throws
// (AppError, kind Limit, past its cap).
SplitText ScanSitemapUnits(const char16_t *units, qsizetype size, HarvestScan scan, const ScanRoot &root,
                           HarvestEntries &entries);
SplitText ScanSitemapUnits(const char *ascii, qsizetype size, HarvestScan scan, const ScanRoot &root,
                           HarvestEntries &entries);

// Whether uri names the sitemap protocol's namespace (current or older).
bool IsSitemapNamespace(QStringView uri);

// The error past maxEntries entries.
QString TooManyEntriesText(qsizetype maxEntries = MaxHarvestEntries);

} // namespace sitemap
