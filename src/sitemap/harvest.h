#pragma once

#include "sitemap/harvestscan.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace sitemap {

// What a harvest of one sitemap document gives.
struct HarvestResult
{
    QString splitText; // the document with every <loc>/</loc> tag lower-cased and given its own line break (goes to
                       // "tmp.txt")
    QStringList entries; // the text of every <loc> element, in document order, trimmed, entities and CDATA decoded;
                         // empty ones dropped
};

// Core of the harvest over decoded text (line breaks already CR LF).
//
// Tags are found without regard to case. A <loc> that is opened again before
// its </loc> starts over (the earlier, unclosed one gives no entry), and a
// final <loc> without </loc> gives no entry. Prefixed tags (<image:loc>)
// are neither split nor taken.
HarvestResult HarvestSitemapText(const QString &text, HarvestScan scan = HarvestScan::Best);

// The whole harvest from the bytes of a document: gunzips a document that
// starts with 1F 8B, decodes it as a line-list file and harvests it. name
// is the file the bytes came from, for the error texts.
HarvestResult HarvestSitemapBytes(const QByteArray &bytes, const QString &name, HarvestScan scan = HarvestScan::Best);

// Reads a sitemap file (relative names against the current folder) and
// harvests it as HarvestSitemapBytes does. Throws AppError: the open error
// of the line-list files, or a German message for a broken or oversized
// gzip stream.
HarvestResult HarvestSitemapFile(const QString &path, HarvestScan scan = HarvestScan::Best);

} // namespace sitemap
