#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace sitemap {

// A sitemap may come gzip-compressed (".xml.gz", or a server that sent it
// so). Inflated, it must stay below this size: the protocol caps a sitemap
// at 50 MB uncompressed, and this leaves room without letting a small
// compressed bomb eat the memory.
inline constexpr qsizetype MaxInflatedSitemapBytes = qsizetype(256) * 1024 * 1024;

// True when the bytes begin with the gzip magic 1F 8B (RFC 1952, 2.3.1).
bool IsGzipBytes(QByteArrayView bytes);

// Inflates one or more concatenated gzip members (RFC 1952, 2.2). name is
// only used in the error texts. Throws AppError for a broken or truncated
// stream, or when the result would pass limit bytes.
QByteArray GunzipBytes(const QByteArray &bytes, const QString &name, qsizetype limit = MaxInflatedSitemapBytes);

} // namespace sitemap
