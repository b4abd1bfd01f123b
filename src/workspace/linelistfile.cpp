#include "workspace/linelistfile.h"

#include "common/apperror.h"
#include "common/limits.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QStringDecoder>

#include <algorithm>
#include <array>
#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#if defined(__SSE2__)
#    include <emmintrin.h>
#endif

namespace workspace {

namespace {

// Names tried for a scratch file's temporary file before giving up.
constexpr int ScratchNameAttempts = 100;
// Links followed to the file a scratch file's name stands for.
constexpr int MaxLinkDepth = 128;
// A read asks for this many bytes more than the file reports; a file that
// holds more is read on in steps that start at this size.
constexpr qsizetype ReadStepBytes = qsizetype(64) * 1024;
constexpr qint64 BytesPerMegabyte = qint64(1024) * 1024;

// Windows-1252 stands in for the ANSI code page. Bytes 0x80..0x9F map to
// these characters; the five bytes Windows leaves undefined map to the C1
// control of the same code, as Windows' own conversion does, so they
// round-trip.
constexpr std::array<char16_t, 32> Cp1252High = {
        0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

QString decodeCp1252(QByteArrayView bytes)
{
    QString text(bytes.size(), Qt::Uninitialized);
    QChar *out = text.data();
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        *out++ = (b >= 0x80 && b <= 0x9F) ? QChar(Cp1252High[b - 0x80]) : QChar(char16_t(b));
    }
    return text;
}

// The Windows-1252 byte of a character, or -1 when it has none.
int cp1252Byte(char16_t ch)
{
    if (ch < 0x80 || (ch >= 0xA0 && ch <= 0xFF))
        return ch;
    for (int i = 0; i < int(Cp1252High.size()); ++i) {
        if (Cp1252High[i] == ch)
            return 0x80 + i;
    }
    return -1;
}

// Copies the ASCII characters from s on (up to end, and up to the first
// stop when that is ASCII) to out, one byte each; returns how many. Sixteen
// at a time where SSE2 is there, so out must have room for as many bytes as
// characters remain.
qsizetype copyAsciiRun(const char16_t *s, const char16_t *end, char *out, char16_t stop)
{
    const char16_t *const start = s;
#if defined(__SSE2__)
    const __m128i nonAscii = _mm_set1_epi16(static_cast<short>(0xFF80));
    const __m128i zero = _mm_setzero_si128();
    // A stop at or above 0x80 ends a run anyway.
    const __m128i stops = _mm_set1_epi16(static_cast<short>(stop < 0x80 ? stop : 0x80));
    const auto plain = [&](__m128i v) {
        return _mm_andnot_si128(_mm_cmpeq_epi16(v, stops), _mm_cmpeq_epi16(_mm_and_si128(v, nonAscii), zero));
    };
    while (end - s >= 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + 8));
        // Two mask bits per character, set where it goes across.
        const unsigned ascii = unsigned(_mm_movemask_epi8(plain(a))) | unsigned(_mm_movemask_epi8(plain(b))) << 16;
        // Sixteen bytes fit: every character ahead takes at least one. The
        // bytes from the first other character on are written over after.
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out), _mm_packus_epi16(a, b));
        if (ascii != 0xFFFFFFFFu)
            return s - start + qsizetype(__builtin_ctz(~ascii) / 2);
        s += 16;
        out += 16;
    }
#endif
    while (s < end && *s < 0x80 && *s != stop)
        *out++ = char(*s++);
    return s - start;
}

QString decodeUtf16(QByteArrayView bytes, bool littleEndian)
{
    const qsizetype units = bytes.size() / 2; // an odd last byte is ignored
    QString text(units, Qt::Uninitialized);
    QChar *out = text.data();
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
    for (qsizetype i = 0; i < units; ++i, p += 2)
        *out++ = QChar(char16_t(littleEndian ? (p[0] | (p[1] << 8)) : ((p[0] << 8) | p[1])));
    return text;
}

bool hasHighByte(QByteArrayView bytes)
{
    for (const char c : bytes) {
        if (static_cast<unsigned char>(c) >= 0x80)
            return true;
    }
    return false;
}

QString cutAtNul(QString text)
{
    const qsizetype nul = text.indexOf(QChar(0));
    if (nul >= 0)
        text.truncate(nul);
    return text;
}

QString absolutePath(const QString &path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

// The system's wording without trailing blanks and full stops.
QString trimDescription(QString description)
{
    while (!description.isEmpty() && (description.back() == u'.' || description.back().isSpace()))
        description.chop(1);
    return description;
}

// The reason a file cannot be created. When its folder is missing, the
// system only says "No such file or directory"; the folder is missing because
// it could not be made (EnsureFolder stays silent), so the real cause is why
// the nearest existing folder above refuses a new entry.
QString createFailureReason(const QString &path, const QString &systemReason)
{
    QString folder = QFileInfo(path).absolutePath();
    if (QFileInfo(folder).isDir())
        return systemReason;
    while (!QFileInfo::exists(folder)) {
        const QString parent = QFileInfo(folder).absolutePath();
        if (parent == folder)
            return systemReason;
        folder = parent;
    }
    if (!QFileInfo(folder).isDir())
        return qt_error_string(ENOTDIR);
    if (::access(QFile::encodeName(folder).constData(), W_OK | X_OK) != 0)
        return qt_error_string(errno);
    return systemReason;
}

// A folder of that name cannot be replaced by a file; say so up front
// rather than failing late at the rename.
void refuseFolder(const QString &path)
{
    if (QFileInfo(path).isDir())
        throw AppError(CreateErrorText(path, QStringLiteral("Is a directory")));
}

// Well-formed UTF-8 (RFC 3629), checked byte by byte as the bytes are made:
// the high bytes one at a time, an ASCII byte only as the end of a run.
class Utf8Check
{
public:
    void high(unsigned char b)
    {
        if (m_need == 0) {
            // A lead byte, and the range its second byte must fall in.
            m_low = 0x80;
            m_high = 0xBF;
            if (b >= 0xC2 && b <= 0xDF) {
                m_need = 1;
            } else if (b >= 0xE0 && b <= 0xEF) {
                m_need = 2;
                if (b == 0xE0)
                    m_low = 0xA0; // no overlong form
                else if (b == 0xED)
                    m_high = 0x9F; // no surrogate
            } else if (b >= 0xF0 && b <= 0xF4) {
                m_need = 3;
                if (b == 0xF0)
                    m_low = 0x90;
                else if (b == 0xF4)
                    m_high = 0x8F; // nothing above U+10FFFF
            } else {
                m_valid = false;
            }
            return;
        }
        if (b < m_low || b > m_high)
            m_valid = false;
        m_low = 0x80;
        m_high = 0xBF;
        --m_need;
    }
    // An ASCII byte: no sequence may be open.
    void ascii() { m_valid = m_valid && m_need == 0; }
    bool valid() const { return m_valid && m_need == 0; }

private:
    int m_need = 0;
    unsigned char m_low = 0x80;
    unsigned char m_high = 0xBF;
    bool m_valid = true;
};

// Characters of the text taken per block: the block's bytes never exceed
// EncodeBlockBytes, at two bytes a character in Windows-1252 (a separator
// becomes CR LF) and three in UTF-8.
constexpr qsizetype Cp1252BlockChars = EncodeBlockBytes / 2;
constexpr qsizetype Utf8BlockChars = EncodeBlockBytes / 3;

// The end of the block that starts at from: at most chars characters on,
// never between the two halves of a surrogate pair.
qsizetype blockEnd(QStringView text, qsizetype from, qsizetype chars)
{
    qsizetype to = std::min(text.size(), from + chars);
    if (to < text.size() && to > from + 1 && QChar::isHighSurrogate(text.at(to - 1).unicode()))
        --to;
    return to;
}

// Text -> file bytes, a block at a time into one reused buffer, each block
// handed to sink.write(QByteArrayView). The text goes as Windows-1252 while
// it can; when it turns out that it cannot (a character without a
// Windows-1252 form, or bytes that a reader would take for a mark or for
// UTF-8, "Ü—" is DC 97), sink.restart() drops what was written and the text
// goes again as UTF-8 behind its mark. A separator, when given, stands for
// every CR LF.
template<typename Sink>
void encodeLineList(QStringView text, std::optional<char16_t> separator, Sink &sink)
{
    const char16_t stop = separator.value_or(char16_t(0x80));
    QByteArray buffer(EncodeBlockBytes, Qt::Uninitialized);
    const auto *const begin = reinterpret_cast<const char16_t *>(text.data());
    const char16_t *const end = begin + text.size();
    bool highByte = false;
    bool asCp1252 = true;
    Utf8Check utf8;
    for (const char16_t *s = begin; asCp1252 && s < end;) {
        const bool firstBlock = s == begin;
        const char16_t *const last = s + std::min<qsizetype>(end - s, Cp1252BlockChars);
        char *out = buffer.data();
        while (s < last) {
            // ASCII runs, the common case, go across whole.
            const qsizetype run = copyAsciiRun(s, last, out, stop);
            if (run > 0)
                utf8.ascii();
            s += run;
            out += run;
            if (s == last)
                break;
            if (separator && *s == *separator) {
                ++s;
                *out++ = '\r';
                *out++ = '\n';
                utf8.ascii();
                continue;
            }
            const int b = cp1252Byte(*s++);
            if (b < 0) { // a character Windows-1252 cannot hold: keep it, in UTF-8
                asCp1252 = false;
                break;
            }
            *out++ = char(b);
            if (b >= 0x80) {
                highByte = true;
                utf8.high(static_cast<unsigned char>(b));
            } else {
                utf8.ascii();
            }
        }
        const QByteArrayView bytes(buffer.constData(), out - buffer.constData());
        // Read back, these would be a mark.
        if (firstBlock
            && (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF") || bytes.startsWith("\xEF\xBB\xBF")))
            asCp1252 = false;
        if (asCp1252)
            sink.write(bytes);
    }
    if (asCp1252 && !(highByte && utf8.valid()))
        return;

    sink.restart();
    sink.write("\xEF\xBB\xBF");
    for (qsizetype from = 0; from < text.size();) {
        const qsizetype to = blockEnd(text, from, Utf8BlockChars);
        char *const first = buffer.data();
        char *out = first;
        for (qsizetype at = from; at < to; ++at) {
            const char16_t ch = text.at(at).unicode();
            if (separator && ch == *separator) {
                *out++ = '\r';
                *out++ = '\n';
            } else if (ch < 0x80) {
                *out++ = char(ch);
            } else if (ch < 0x800) {
                *out++ = char(0xC0 | (ch >> 6));
                *out++ = char(0x80 | (ch & 0x3F));
            } else if (QChar::isHighSurrogate(ch) && at + 1 < to && QChar::isLowSurrogate(text.at(at + 1).unicode())) {
                const char32_t code = QChar::surrogateToUcs4(ch, text.at(++at).unicode());
                *out++ = char(0xF0 | (code >> 18));
                *out++ = char(0x80 | ((code >> 12) & 0x3F));
                *out++ = char(0x80 | ((code >> 6) & 0x3F));
                *out++ = char(0x80 | (code & 0x3F));
            } else if (QChar::isSurrogate(ch)) {
                *out++ = '?'; // half of a pair, as QString::toUtf8() writes it
            } else {
                *out++ = char(0xE0 | (ch >> 12));
                *out++ = char(0x80 | ((ch >> 6) & 0x3F));
                *out++ = char(0x80 | (ch & 0x3F));
            }
        }
        sink.write(QByteArrayView(first, out - first));
        from = to;
    }
}

// The bytes as one array.
struct ArraySink
{
    QByteArray bytes;
    void write(QByteArrayView block) { bytes.append(block); }
    void restart() { bytes.clear(); }
};

QByteArray encodedArray(QStringView text, std::optional<char16_t> separator)
{
    ArraySink sink;
    sink.bytes.reserve(text.size());
    encodeLineList(text, separator, sink);
    return std::move(sink.bytes);
}

// The temporary file of a save as the encoder's sink: each block straight
// to its descriptor, so a short write keeps its reason.
struct FileSink
{
    int fd;
    void write(QByteArrayView block) const
    {
        if (const int error = WriteAllBytes(fd, block))
            throw AppError(WriteErrorText(error));
    }
    void restart() const
    {
        if (::ftruncate(fd, 0) != 0 || ::lseek(fd, 0, SEEK_SET) != 0)
            throw AppError(WriteErrorText(errno));
    }
};

void writeText(const QString &path, QStringView text, std::optional<char16_t> separator)
{
    refuseFolder(path);

    // Written beside the target and renamed over it only when complete, so a
    // full disk keeps the previous file whole.
    // Unbuffered, so a short write is seen here and not lost in a flush.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        throw AppError(CreateErrorText(path, createFailureReason(path, file.errorString())));
    FileSink sink{file.handle()};
    encodeLineList(text, separator, sink);
    // All bytes are out; a failing rename means the target cannot be
    // replaced, which is the create error, not a short write.
    if (!file.commit())
        throw AppError(CreateErrorText(path, file.errorString()));
}

// As writeText, for a file that is written anew each time and never read
// back (the harvest's split text): the same temporary file and rename, but
// not synced to disk, which on a large file costs more than the writing.
void writeScratchBytes(const QString &path, const QByteArray &bytes)
{
    refuseFolder(path);

    // Like the saved files: a link is followed, the file it names replaced
    // with the mode it had, a new file made with the default mode (0666
    // less the umask, which open() applies).
    QFileInfo named(path);
    for (int depth = 0; depth < MaxLinkDepth && named.isSymLink(); ++depth)
        named.setFile(named.symLinkTarget());
    const QByteArray target = QFile::encodeName(named.isSymLink() ? path : named.filePath());
    struct stat existing = {};
    const bool replaces = ::stat(target.constData(), &existing) == 0 && S_ISREG(existing.st_mode);
    QByteArray temporary;
    int fd = -1;
    for (int attempt = 0; fd < 0 && attempt < ScratchNameAttempts; ++attempt) {
        temporary = target + '.' + QByteArray::number(QRandomGenerator::global()->generate(), 36);
        fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0)
        throw AppError(CreateErrorText(path, createFailureReason(path, qt_error_string(errno))));
    if (replaces)
        (void)::fchmod(fd, existing.st_mode & 07777); // else it keeps the default mode

    int error = WriteAllBytes(fd, bytes);
    if (::close(fd) != 0 && error == 0)
        error = errno;
    if (error != 0) {
        ::unlink(temporary.constData());
        throw AppError(WriteErrorText(error));
    }
    // A rename over an existing file makes ext4 write the new one out at
    // once (auto_da_alloc), which is the sync this file does without; with
    // the old one removed first it stays in the page cache. Failing here
    // loses only the previous scratch text.
    if (replaces)
        ::unlink(target.constData());
    if (::rename(temporary.constData(), target.constData()) != 0) {
        const int renameError = errno;
        ::unlink(temporary.constData());
        throw AppError(CreateErrorText(path, qt_error_string(renameError)));
    }
}

} // namespace

int WriteAllBytes(int fd, QByteArrayView bytes)
{
    const char *data = bytes.data();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, size_t(left));
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0)
            return errno;
        if (written == 0)
            return ENOSPC;
        data += written;
        left -= written;
    }
    return 0;
}

QString SystemErrorText(int error)
{
    return trimDescription(qt_error_string(error));
}

QString WriteErrorText(int error)
{
    return QStringLiteral("Stream-Schreibfehler \u2013 ") + SystemErrorText(error);
}

QString CreateErrorText(const QString &path, const QString &description)
{
    return QStringLiteral("Datei \"%1\" kann nicht erstellt werden. %2")
            .arg(absolutePath(path), trimDescription(description));
}

QString TooLargeFileText(const QString &path, qint64 limit)
{
    const QString size = limit % BytesPerMegabyte == 0 ? QStringLiteral("%1 MB").arg(limit / BytesPerMegabyte)
                                                       : QStringLiteral("%1 Bytes").arg(limit);
    return QStringLiteral("Datei %1 ist größer als %2 und wird nicht gelesen").arg(absolutePath(path), size);
}

QString OpenErrorText(const QString &path, const QString &description)
{
    return QStringLiteral("Datei %1 kann nicht geöffnet werden. %2")
            .arg(absolutePath(path), trimDescription(description));
}

std::optional<QByteArrayView> AsciiLineListBody(QByteArrayView bytes)
{
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes = bytes.sliced(3);
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
    const qsizetype n = bytes.size();
    qsizetype i = 0;
#if defined(__SSE2__)
    // One pass for both: blocks without a NUL or a high byte are skipped,
    // the first other block is looked at unit by unit below.
    for (; i + 16 <= n; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + i));
        if (_mm_movemask_epi8(_mm_or_si128(v, _mm_cmpeq_epi8(v, _mm_setzero_si128()))) != 0)
            break;
    }
#endif
    for (; i < n; ++i) {
        if (p[i] == 0)
            return bytes.first(i);
        if (p[i] & 0x80)
            return std::nullopt;
    }
    return bytes;
}

namespace {

// ASCII bytes -> their text, each CR LF and lone CR made LF, in one pass:
// runs without a CR are widened sixteen bytes at a time.
QString asciiToLf(QByteArrayView bytes)
{
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
    const qsizetype n = bytes.size();
    QString text(n, Qt::Uninitialized); // never longer than the bytes
    auto *out = reinterpret_cast<char16_t *>(text.data());
    qsizetype i = 0;
    qsizetype o = 0;
    while (i < n) {
#if defined(__SSE2__)
        const __m128i zero = _mm_setzero_si128();
        const __m128i cr = _mm_set1_epi8('\r');
        // Output never runs ahead of input, so sixteen characters fit here.
        while (n - i >= 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + i));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(out + o), _mm_unpacklo_epi8(v, zero));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(out + o + 8), _mm_unpackhi_epi8(v, zero));
            const auto crs = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(v, cr)));
            if (crs != 0) {
                const int k = __builtin_ctz(crs);
                i += k;
                o += k;
                break;
            }
            i += 16;
            o += 16;
        }
#endif
        while (i < n && p[i] != '\r')
            out[o++] = p[i++];
        if (i == n)
            break;
        if (p[i] == '\r') {
            out[o++] = u'\n';
            i += (i + 1 < n && p[i + 1] == '\n') ? 2 : 1;
        }
    }
    text.truncate(o);
    return text;
}

} // namespace

QString DecodeLineListToLf(const QByteArray &bytes)
{
    if (const auto ascii = AsciiLineListBody(bytes))
        return asciiToLf(*ascii);
    QString text = DecodeLineListBytes(bytes);
    if (!text.contains(u'\r'))
        return text;
    // In place: a CR LF shrinks to LF, a lone CR becomes one.
    auto *d = reinterpret_cast<char16_t *>(text.data());
    const qsizetype n = text.size();
    qsizetype o = 0;
    for (qsizetype i = 0; i < n; ++i) {
        if (d[i] != u'\r') {
            d[o++] = d[i];
            continue;
        }
        d[o++] = u'\n';
        if (i + 1 < n && d[i + 1] == u'\n')
            ++i;
    }
    text.truncate(o);
    return text;
}

QString DecodeLineListBytes(const QByteArray &bytes)
{
    const QByteArrayView view(bytes);
    if (const auto ascii = AsciiLineListBody(view))
        return QString::fromLatin1(*ascii);
    if (view.startsWith("\xFF\xFE"))
        return cutAtNul(decodeUtf16(view.sliced(2), true));
    if (view.startsWith("\xFE\xFF"))
        return cutAtNul(decodeUtf16(view.sliced(2), false));
    if (view.startsWith("\xEF\xBB\xBF")) {
        // The mark is already cut; a second one is text (U+FEFF), which
        // the decoder would otherwise drop as a mark of its own.
        QStringDecoder utf8(QStringDecoder::Utf8,
                            QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
        return cutAtNul(utf8.decode(view.sliced(3)));
    }

    // Without a mark NUL is the byte 0 in both candidate encodings, so the
    // text can be cut before the encoding is chosen.
    QByteArrayView body = view;
    const qsizetype nul = body.indexOf('\0');
    if (nul >= 0)
        body.truncate(nul);
    if (!hasHighByte(body))
        return QString::fromLatin1(body);
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(body);
    if (!utf8.hasError())
        return text;
    return decodeCp1252(body);
}

QByteArray EncodeLineListText(const QString &text)
{
    return encodedArray(text, std::nullopt);
}

QByteArray EncodeLineListText(QStringView text, char16_t lineSeparator)
{
    return encodedArray(text, lineSeparator);
}

QString NormalizeLineBreaks(const QString &text)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    const QChar *s = text.constData();
    // Fast path: nothing to change.
    for (; i < n; ++i) {
        if (s[i] == u'\n')
            break;
        if (s[i] == u'\r') {
            if (i + 1 < n && s[i + 1] == u'\n') {
                ++i;
                continue;
            }
            break;
        }
    }
    if (i == n)
        return text;

    // Copy whole runs between breaks; only the breaks are rewritten.
    QString out;
    out.reserve(n + n / 8 + 16);
    qsizetype runStart = 0;
    for (; i < n; ++i) {
        if (s[i] != u'\r' && s[i] != u'\n')
            continue;
        out.append(s + runStart, i - runStart);
        if (s[i] == u'\r' && i + 1 < n && s[i + 1] == u'\n')
            ++i;
        out.append(u"\r\n");
        runStart = i + 1;
    }
    out.append(s + runStart, n - runStart);
    return out;
}

QStringList TextListLines(const QString &text)
{
    QStringList lines;
    const qsizetype n = text.size();
    const QChar *s = text.constData();
    qsizetype start = 0;
    for (qsizetype i = 0; i < n; ++i) {
        if (s[i] == u'\r' || s[i] == u'\n') {
            lines.append(text.mid(start, i - start));
            if (s[i] == u'\r' && i + 1 < n && s[i + 1] == u'\n')
                ++i;
            start = i + 1;
        }
    }
    if (start < n)
        lines.append(text.mid(start));
    return lines;
}

QString ItemListText(const QStringList &items)
{
    QString text;
    qsizetype size = 0;
    for (const QString &item : items)
        size += item.size() + 2;
    text.reserve(size);
    for (const QString &item : items) {
        text.append(item);
        text.append(u"\r\n");
    }
    return text;
}

QByteArray ReadFileBytes(const QString &path, qint64 limit)
{
    // Only a regular file is read: a FIFO would block until a writer
    // closes it, a device like /dev/zero never ends. Checked before the
    // open, which for a FIFO blocks already.
    struct stat info
    { };
    if (::stat(QFile::encodeName(path).constData(), &info) == 0) {
        if (S_ISDIR(info.st_mode))
            throw AppError(OpenErrorText(path, QStringLiteral("Das ist ein Ordner, keine Datei")));
        if (!S_ISREG(info.st_mode))
            throw AppError(OpenErrorText(
                    path,
                    QStringLiteral("Das ist keine gewöhnliche Datei, sondern eine Pipe, ein Gerät oder ein Socket")));
        if (info.st_size > limit)
            throw AppError(TooLargeFileText(path, limit), AppError::Kind::Limit);
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        throw AppError(OpenErrorText(path, file.errorString()));

    // The size the file reports and a step more, in one read: for a file
    // that holds what it says, that read and the next (which finds the end)
    // are all. A file that holds more (it grew, or it is one of /proc that
    // reports no size) is read on in growing steps, never past the limit by
    // more than one step. Steps stay multiples of 8 bytes, which
    // /proc/self/pagemap insists on.
    const qint64 cap = limit + ReadStepBytes;
    QByteArray bytes(qsizetype(std::min(file.size(), limit) + ReadStepBytes), Qt::Uninitialized);
    qsizetype filled = 0;
    for (;;) {
        if (filled == bytes.size())
            bytes.resize(qsizetype(std::min(cap, qint64(filled) * 2)));
        const qint64 got = file.read(bytes.data() + filled, bytes.size() - filled);
        if (got < 0)
            throw AppError(OpenErrorText(path, file.errorString()));
        if (got == 0)
            break;
        filled += qsizetype(got);
        if (filled > limit)
            throw AppError(TooLargeFileText(path, limit), AppError::Kind::Limit);
    }
    bytes.truncate(filled);
    return bytes;
}

QString FlattenLineBreaks(QString text)
{
    const QChar *s = text.constData();
    const qsizetype n = text.size();
    qsizetype i = 0;
    // Fast path: nothing to change (a record writes several fields a line).
    while (i < n && s[i] != u'\r' && s[i] != u'\n')
        ++i;
    if (i == n)
        return text;
    QString flat;
    flat.reserve(n);
    flat.append(s, i);
    for (; i < n; ++i) {
        if (s[i] == u'\r' || s[i] == u'\n') {
            flat += u' ';
            if (s[i] == u'\r' && i + 1 < n && s[i + 1] == u'\n')
                ++i;
        } else {
            flat += s[i];
        }
    }
    return flat;
}

QString LoadLineListFile(const QString &path, qint64 limit)
{
    return NormalizeLineBreaks(DecodeLineListBytes(ReadFileBytes(path, limit)));
}

void SaveLineListFile(const QString &path, const QStringList &items)
{
    writeText(path, ItemListText(items), std::nullopt);
}

void SaveLineListFile(const QString &path, const QString &text)
{
    writeText(path, text, std::nullopt);
}

void SaveLineListFile(const QString &path, QStringView text, char16_t lineSeparator)
{
    writeText(path, text, lineSeparator);
}

void SaveScratchLineListFile(const QString &path, const QString &text)
{
    writeScratchBytes(path, EncodeLineListText(text));
}

void SaveScratchAsciiFile(const QString &path, const QByteArray &ascii)
{
    Q_ASSERT(AsciiLineListBody(ascii) && AsciiLineListBody(ascii)->size() == ascii.size());
    writeScratchBytes(path, ascii);
}

void EnsureFolder(const QString &path)
{
    if (!IsExistingFolder(path))
        QDir().mkdir(path); // one level; a failure shows up at the next write
}

bool IsExistingFile(const QString &path)
{
    return QFileInfo(path).isFile();
}

bool IsExistingFolder(const QString &path)
{
    return QFileInfo(path).isDir();
}

} // namespace workspace
