#pragma once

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
    QStringList entries; // the decoded text of every <loc> element, in document order; empty ones dropped
};

// One pass over decoded text (UTF-16 code units) or over the bytes of a pure
// ASCII document: makes every line break CR LF, gives the tags their breaks
// and collects the entries.
ScanOutput ScanSitemapUnits(const char16_t *units, qsizetype size, HarvestScan scan);
ScanOutput ScanSitemapUnits(const char *ascii, qsizetype size, HarvestScan scan);

} // namespace sitemap
