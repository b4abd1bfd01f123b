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
//
// Tags are found without regard to case. A <loc> that is opened again before
// its </loc> starts over (the earlier, unclosed one gives no entry), and a
// final <loc> without </loc> gives no entry. Prefixed tags (<image:loc>)
// are neither split nor taken.
HarvestResult HarvestSitemapText(const QString &text);

// The whole harvest from the bytes of a document: gunzips a document that
// starts with 1F 8B, decodes it as a line-list file and harvests it. name
// is the file the bytes came from, for the error texts.
HarvestResult HarvestSitemapBytes(const QByteArray &bytes, const QString &name);

// Reads a sitemap file (relative names against the current folder): gunzips a
// document that starts with 1F 8B, decodes it as a line-list file and
// harvests it. Throws AppError: the open error of the line-list files, or a
// German message for a broken or oversized gzip stream.
HarvestResult HarvestSitemapFile(const QString &path);

// Decodes the text of one <loc> element into the address it stands for:
// a CDATA section gives its content as it is, the five predefined entities
// and numeric character references (XML 1.0, 4.1 and 4.6) are replaced, and
// white space around the result is trimmed. A malformed reference is kept
// as written.
QString DecodeLocText(QStringView raw);
