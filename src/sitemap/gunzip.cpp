#include "sitemap/gunzip.h"

#include "common/apperror.h"

#include <QFileInfo>

#include <zlib.h>

#include <algorithm>
#include <limits>

namespace sitemap {

namespace {

// zlib counts in uInt; feed and take at most this much per inflate() call.
constexpr qsizetype MaxZlibChunkBytes = qsizetype(1) << 30;

// A file by its full path; a downloaded sitemap by its address.
QString displayName(const QString &name)
{
    return name.contains(QStringLiteral("://")) ? name : QFileInfo(name).absoluteFilePath();
}

[[noreturn]] void throwBroken(const QString &name)
{
    throw AppError(QStringLiteral("Die komprimierte Sitemap \"%1\" ist beschädigt oder unvollständig.")
                           .arg(displayName(name)));
}

[[noreturn]] void throwTooLarge(const QString &name, qsizetype limit)
{
    throw AppError(QStringLiteral("Die komprimierte Sitemap \"%1\" ist entpackt größer als %2 MB.")
                           .arg(displayName(name))
                           .arg(limit / (qint64(1024) * 1024)));
}

// Owns the z_stream so every exit path ends it.
class Inflater
{
public:
    Inflater() { m_ok = inflateInit2(&m_stream, 16 + MAX_WBITS) == Z_OK; }
    ~Inflater() { inflateEnd(&m_stream); }
    Inflater(const Inflater &) = delete;
    Inflater &operator=(const Inflater &) = delete;

    bool ok() const { return m_ok; }
    z_stream *get() { return &m_stream; }

private:
    z_stream m_stream{};
    bool m_ok = false;
};

} // namespace

bool IsGzipBytes(QByteArrayView bytes)
{
    return bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0x1F
            && static_cast<unsigned char>(bytes[1]) == 0x8B;
}

QByteArray GunzipBytes(const QByteArray &bytes, const QString &name, qsizetype limit)
{
    Inflater inflater;
    if (!inflater.ok())
        throw AppError(
                QStringLiteral("Der Speicher reicht nicht zum Entpacken der Sitemap \"%1\".").arg(displayName(name)));
    z_stream *zs = inflater.get();

    // Text sitemaps compress about 10:1; start there and grow by doubling.
    QByteArray out;
    out.resize(std::clamp<qsizetype>(bytes.size() * 8, 4096, limit + 1));
    qsizetype produced = 0;

    const auto *in = reinterpret_cast<const Bytef *>(bytes.constData());
    qsizetype inLeft = bytes.size();

    for (;;) {
        if (produced == out.size()) {
            if (produced > limit)
                throwTooLarge(name, limit);
            // One byte past the limit is enough to tell "too large".
            out.resize(std::min<qsizetype>(out.size() * 2, limit + 1));
        }
        const auto inChunk = static_cast<uInt>(std::min(inLeft, MaxZlibChunkBytes));
        const auto outChunk = static_cast<uInt>(std::min(out.size() - produced, MaxZlibChunkBytes));
        zs->next_in = const_cast<Bytef *>(in);
        zs->avail_in = inChunk;
        zs->next_out = reinterpret_cast<Bytef *>(out.data() + produced);
        zs->avail_out = outChunk;

        const int rc = inflate(zs, Z_NO_FLUSH);
        in += inChunk - zs->avail_in;
        inLeft -= inChunk - zs->avail_in;
        produced += outChunk - zs->avail_out;
        if (produced > limit)
            throwTooLarge(name, limit);

        if (rc == Z_STREAM_END) {
            if (inLeft == 0)
                break;
            // Another member follows (RFC 1952, 2.2); anything else after
            // the end is not a gzip stream.
            if (!IsGzipBytes(QByteArrayView(reinterpret_cast<const char *>(in), inLeft)))
                throwBroken(name);
            if (inflateReset(zs) != Z_OK)
                throwBroken(name);
            continue;
        }
        if (rc == Z_OK)
            continue;
        if (rc == Z_BUF_ERROR && inLeft > 0 && produced == out.size())
            continue; // only the output was full
        // Z_DATA_ERROR, Z_NEED_DICT, Z_MEM_ERROR, or input ended mid-stream.
        throwBroken(name);
    }
    out.truncate(produced);
    return out;
}

} // namespace sitemap
