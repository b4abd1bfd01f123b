#include "sitemap/harvest.h"

#include "sitemap/gunzip.h"
#include "workspace/linelistfile.h"

#include <algorithm>
#include <optional>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Longest reference worth looking at: "&#x10FFFF;" and "&#1114111;" are 10.
// Leading zeros beyond that are not worth supporting.
constexpr qsizetype kMaxReferenceLength = 12;

// Free units kept at the end of the split text while it is written: one
// vector block plus the longest replacement.
constexpr qsizetype kSlack = 32;

constexpr QStringView kOpenTag = u"<loc>";
constexpr QStringView kCloseTag = u"</loc>";
constexpr QStringView kCdataStart = u"<![CDATA[";
constexpr QStringView kCdataEnd = u"]]>";

// The tags are matched letter by letter with ASCII case folding. That is the
// same as comparing upper-cased copies: no character other than l/o/c has
// L/O/C as its upper case, and '<', '/', '>' are their own.
template <typename Unit>
bool isLetter(Unit c, char16_t lower)
{
    return (char16_t(c) | 0x20) == lower;
}

template <typename Unit>
bool isLocRest(const Unit *p) // "loc>" without regard to case
{
    return isLetter(p[0], u'l') && isLetter(p[1], u'o') && isLetter(p[2], u'c') && p[3] == '>';
}

bool isXmlChar(char32_t c) // XML 1.0, 2.2
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD)
        || (c >= 0x10000 && c <= 0x10FFFF);
}

// The character a reference body (between '&' and ';') stands for, or 0.
char32_t referencedChar(QStringView body)
{
    if (body == u"amp")
        return u'&';
    if (body == u"lt")
        return u'<';
    if (body == u"gt")
        return u'>';
    if (body == u"quot")
        return u'"';
    if (body == u"apos")
        return u'\'';
    if (body.size() < 2 || body[0] != u'#')
        return 0;
    const bool hex = body[1] == u'x';
    const QStringView digits = body.sliced(hex ? 2 : 1);
    if (digits.isEmpty())
        return 0;
    char32_t value = 0;
    for (const QChar ch : digits) {
        const char16_t c = ch.unicode();
        int digit;
        if (c >= u'0' && c <= u'9')
            digit = c - u'0';
        else if (hex && c >= u'a' && c <= u'f')
            digit = c - u'a' + 10;
        else if (hex && c >= u'A' && c <= u'F')
            digit = c - u'A' + 10;
        else
            return 0;
        value = value * (hex ? 16 : 10) + digit;
        if (value > 0x10FFFF)
            return 0;
    }
    return isXmlChar(value) ? value : 0;
}

void appendDecodedEntities(QString &out, QStringView text)
{
    qsizetype i = 0;
    while (i < text.size()) {
        const qsizetype amp = text.indexOf(u'&', i);
        if (amp < 0)
            break;
        out.append(text.sliced(i, amp - i));
        const qsizetype semi = text.sliced(amp, std::min(text.size() - amp, kMaxReferenceLength)).indexOf(u';');
        const char32_t c = semi > 1 ? referencedChar(text.sliced(amp + 1, semi - 1)) : 0;
        if (c == 0) {
            out.append(u'&');
            i = amp + 1;
            continue;
        }
        if (QChar::requiresSurrogates(c)) {
            out.append(QChar(QChar::highSurrogate(c)));
            out.append(QChar(QChar::lowSurrogate(c)));
        } else {
            out.append(QChar(char16_t(c)));
        }
        i = amp + semi + 1;
    }
    out.append(text.sliced(i));
}

QString entryText(QStringView raw)
{
    // Most addresses hold nothing to decode: take them in one copy.
    if (raw.indexOf(u'&') < 0 && raw.indexOf(u'<') < 0)
        return raw.trimmed().toString();
    return DecodeLocText(raw);
}

// Vector search for the units the split has to look at: CR, LF, and a '<'
// that may begin a tag ("<l" or "</l", without regard to case). Everything
// else is copied in blocks. Without SSE2 the scalar loop does it all.
#if defined(__SSE2__)
template <typename Unit>
struct Simd;

template <>
struct Simd<char>
{
    static constexpr qsizetype kWidth = 16;
    static __m128i load(const char *p) { return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p)); }
    static __m128i eq(__m128i v, char c) { return _mm_cmpeq_epi8(v, _mm_set1_epi8(c)); }
    static __m128i folded(__m128i v) { return _mm_or_si128(v, _mm_set1_epi8(0x20)); }
    static int unitsBefore(unsigned mask) { return __builtin_ctz(mask); }
    static void store(char16_t *o, __m128i v) // widened, as the text is ASCII
    {
        const __m128i zero = _mm_setzero_si128();
        _mm_storeu_si128(reinterpret_cast<__m128i *>(o), _mm_unpacklo_epi8(v, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(o + 8), _mm_unpackhi_epi8(v, zero));
    }
};

template <>
struct Simd<char16_t>
{
    static constexpr qsizetype kWidth = 8;
    static __m128i load(const char16_t *p) { return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p)); }
    static __m128i eq(__m128i v, char16_t c) { return _mm_cmpeq_epi16(v, _mm_set1_epi16(short(c))); }
    static __m128i folded(__m128i v) { return _mm_or_si128(v, _mm_set1_epi16(0x20)); }
    static int unitsBefore(unsigned mask) { return __builtin_ctz(mask) / 2; } // two mask bits a unit
    static void store(char16_t *o, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i *>(o), v); }
};

// Units the mask looks at beyond p: p[0 .. kWidth + 1].
template <typename Unit>
constexpr qsizetype kLookahead = Simd<Unit>::kWidth + 2;

template <typename Unit>
Q_ALWAYS_INLINE unsigned specialMask(const Unit *p)
{
    using V = Simd<Unit>;
    const __m128i v0 = V::load(p);
    const __m128i v1 = V::load(p + 1);
    const __m128i v2 = V::load(p + 2);
    const __m128i tagStart = _mm_and_si128(
        V::eq(v0, '<'),
        _mm_or_si128(V::eq(V::folded(v1), 'l'), _mm_and_si128(V::eq(v1, '/'), V::eq(V::folded(v2), 'l'))));
    const __m128i lineBreak = _mm_or_si128(V::eq(v0, '\r'), V::eq(v0, '\n'));
    return unsigned(_mm_movemask_epi8(_mm_or_si128(tagStart, lineBreak)));
}
#endif

// One pass over the text (bytes of a pure ASCII document, or UTF-16 code
// units) that makes every line break CR LF, gives the tags their line breaks
// and collects the entries. Doing all three at once keeps the harvest of a
// 50,000-URL sitemap to a few passes over memory.
template <typename Unit>
HarvestResult harvestUnits(const Unit *s, qsizetype n)
{
    HarvestResult result;
    QString &split = result.splitText;
    // The loop writes through a pointer into room made beforehand: a tag
    // grows by two units, a lone CR or LF by one, and a typical sitemap has
    // one of them every 8 to 40 units. The vector stores write whole blocks
    // that the following units overwrite.
    split.resize(n + n / 8 + kSlack);
    char16_t *begin = reinterpret_cast<char16_t *>(split.data());
    char16_t *end = begin + split.size();
    char16_t *o = begin;
    qsizetype open = -1; // where the current element's text starts in split, or -1
    const auto makeRoom = [&] {
        if (end - o >= kSlack)
            return;
        const qsizetype used = o - begin;
        split.resize(used + std::max(used / 4, (n - used) + (n - used) / 8) + kSlack);
        begin = reinterpret_cast<char16_t *>(split.data());
        end = begin + split.size();
        o = begin + used;
    };

    // The two tags cannot overlap each other or themselves, so one left to
    // right scan finds both, exactly as two replacement passes would.
    qsizetype i = 0;
    for (;;) {
#if defined(__SSE2__)
        // Copy up to the next unit worth a look. The block is stored whole;
        // at least as many units follow it, so it stays inside the room.
        while (i + kLookahead<Unit> <= n) {
            makeRoom();
            const unsigned mask = specialMask(s + i);
            Simd<Unit>::store(o, Simd<Unit>::load(s + i));
            if (mask == 0) {
                i += Simd<Unit>::kWidth;
                o += Simd<Unit>::kWidth;
                continue;
            }
            const int k = Simd<Unit>::unitsBefore(mask);
            i += k;
            o += k;
            break;
        }
#endif
        if (i >= n)
            break;
        makeRoom();
        const char16_t c = char16_t(s[i]);
        if (c == '\r' || c == '\n') {
            if (c == '\r' && i + 1 < n && s[i + 1] == '\n')
                ++i;
            *o++ = u'\r';
            *o++ = u'\n';
            ++i;
        } else if (c == '<' && i + kOpenTag.size() <= n && isLocRest(s + i + 1)) {
            for (const char16_t t : u"<loc>\r\n")
                if (t)
                    *o++ = t;
            open = o - begin;
            i += kOpenTag.size();
        } else if (c == '<' && i + kCloseTag.size() <= n && s[i + 1] == '/' && isLocRest(s + i + 2)) {
            if (open >= 0) {
                QString entry = entryText(QStringView(begin + open, o - begin - open));
                if (!entry.isEmpty())
                    result.entries.append(std::move(entry));
                open = -1;
            }
            for (const char16_t t : u"\r\n</loc>")
                if (t)
                    *o++ = t;
            i += kCloseTag.size();
        } else {
            *o++ = c;
            ++i;
        }
    }
    split.resize(o - begin);
    return result;
}

bool hasHighByte(QByteArrayView bytes)
{
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
    const qsizetype n = bytes.size();
    qsizetype i = 0;
#if defined(__SSE2__)
    __m128i any = _mm_setzero_si128();
    for (; i + 16 <= n; i += 16)
        any = _mm_or_si128(any, _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + i)));
    if (_mm_movemask_epi8(any) != 0)
        return true;
#endif
    for (; i < n; ++i) {
        if (p[i] & 0x80)
            return true;
    }
    return false;
}

// The part of a document that DecodeLineListBytes would read as plain ASCII:
// no mark or a UTF-8 mark, cut at the first NUL, and no byte above 0x7F.
// Empty optional when the document needs the full decoder.
std::optional<QByteArrayView> asciiBody(QByteArrayView bytes)
{
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes = bytes.sliced(3);
    if (const qsizetype nul = bytes.indexOf('\0'); nul >= 0)
        bytes.truncate(nul);
    if (hasHighByte(bytes))
        return std::nullopt;
    return bytes;
}

} // namespace

QString DecodeLocText(QStringView raw)
{
    QString out;
    out.reserve(raw.size());
    qsizetype i = 0;
    while (i < raw.size()) {
        const qsizetype start = raw.indexOf(kCdataStart, i);
        const qsizetype end = start < 0 ? -1 : raw.indexOf(kCdataEnd, start + kCdataStart.size());
        if (end < 0) // no (complete) CDATA section left: the rest is plain text
            break;
        appendDecodedEntities(out, raw.sliced(i, start - i));
        out.append(raw.sliced(start + kCdataStart.size(), end - start - kCdataStart.size()));
        i = end + kCdataEnd.size();
    }
    appendDecodedEntities(out, raw.sliced(i));
    return QStringView(out).trimmed().toString();
}

HarvestResult HarvestSitemapText(const QString &text)
{
    return harvestUnits(reinterpret_cast<const char16_t *>(text.constData()), text.size());
}

HarvestResult HarvestSitemapBytes(const QByteArray &bytes, const QString &name)
{
    const QByteArray plain = IsGzipBytes(bytes) ? GunzipBytes(bytes, name) : bytes;
    // Most sitemaps are ASCII (addresses are percent-encoded); those need no
    // decoder and are harvested straight from the bytes.
    if (const auto ascii = asciiBody(plain))
        return harvestUnits(ascii->data(), ascii->size());
    return HarvestSitemapText(DecodeLineListBytes(plain));
}

HarvestResult HarvestSitemapFile(const QString &path)
{
    return HarvestSitemapBytes(ReadFileBytes(path), path);
}
