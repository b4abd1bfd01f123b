/*
 * Compresses the whole input with a single deflate call into a buffer sized beforehand, and gives
 * back an empty array unless zlib reaches the end of the stream.
 */
#include "support/gzip.h"

#include <zlib.h>

QByteArray gzip(const QByteArray &plain)
{
    // windowBits 16 + 15: a gzip header and trailer around the deflate data.
    constexpr int GzipWindowBits = 16 + MAX_WBITS;
    constexpr int MemoryLevel = 8;
    z_stream zs{};
    if (deflateInit2(&zs, Z_BEST_COMPRESSION, Z_DEFLATED, GzipWindowBits, MemoryLevel, Z_DEFAULT_STRATEGY) != Z_OK)
        return {};
    // Asked for only after deflateInit2, because the bound depends on the wrapper and level set
    // there.
    QByteArray out(qsizetype(deflateBound(&zs, uLong(plain.size()))), Qt::Uninitialized);
    zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(plain.constData()));
    zs.avail_in = uInt(plain.size());
    zs.next_out = reinterpret_cast<Bytef *>(out.data());
    zs.avail_out = uInt(out.size());
    const int rc = deflate(&zs, Z_FINISH);
    out.truncate(qsizetype(zs.total_out));
    deflateEnd(&zs);
    return rc == Z_STREAM_END ? out : QByteArray();
}
