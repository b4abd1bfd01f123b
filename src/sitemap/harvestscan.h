#pragma once

#include "common/limits.h"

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

// What one scan of a document gives.
struct ScanOutput
{
    QString splitText; // every <loc>/</loc> tag lower-cased and given its own line break
    QStringList entries; // the decoded text of every sitemap <loc> element, in document order; empty ones dropped
};

// The namespaces the root element declares for itself.
struct RootNamespaces
{
    QString defaultNamespace; // what an unprefixed name stands in
    QString sitemapNamespace; // the root urlset's or sitemapindex's own: counts as a sitemap namespace
};

// One pass over decoded text (UTF-16 code units) or over the bytes of a pure
// ASCII document: makes every line break CR LF, gives the unprefixed
// <loc>/</loc> tags their breaks and collects the entries.
//
// An entry is the text of an element whose local name is "loc" (any letter
// case) in a sitemap namespace or in none, under any prefix. An unprefixed
// name is in the root's default namespace, or in the one a declaration on
// the loc tag itself gives; a prefix stands for its last declaration before
// the tag. The root's own namespace counts as a sitemap namespace, so a
// misspelt one loses nothing. Comments, processing instructions, a DOCTYPE
// (never expanded) and CDATA sections outside an element start nothing.
// Throws AppError (kind Limit) past maxEntries entries.
ScanOutput ScanSitemapUnits(const char16_t *units, qsizetype size, HarvestScan scan, const RootNamespaces &root = {},
                            qsizetype maxEntries = MaxHarvestEntries);
ScanOutput ScanSitemapUnits(const char *ascii, qsizetype size, HarvestScan scan, const RootNamespaces &root = {},
                            qsizetype maxEntries = MaxHarvestEntries);

// Whether uri names the sitemap protocol's namespace (current or older).
bool IsSitemapNamespace(QStringView uri);

// The error past maxEntries entries.
QString TooManyEntriesText(qsizetype maxEntries = MaxHarvestEntries);

} // namespace sitemap
