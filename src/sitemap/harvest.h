#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// What a harvest of one sitemap document gives.
struct HarvestResult
{
    QString splitText;   // the document with every <loc>/</loc> tag lower-cased and given its own line break (goes to "tmp.txt")
    QStringList entries; // the text of every <loc> element, in document order, trimmed, entities and CDATA decoded; empty ones dropped
};

// Core of the harvest over decoded text (line breaks already CR LF).
HarvestResult HarvestSitemapText(const QString &text);

// Reads a sitemap file (relative names against the current folder): gunzips a
// document that starts with 1F 8B, decodes it as a line-list file and
// harvests it. Throws AppError: the open error of the line-list files, or a
// German message for a broken or oversized gzip stream.
HarvestResult HarvestSitemapFile(const QString &path);
