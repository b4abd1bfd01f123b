#include "sitemap/harvest.h"

#include "sitemap/gunzip.h"
#include "sitemap/harvestscan.h"
#include "workspace/linelistfile.h"

#include <algorithm>
#include <optional>

#if defined(__SSE2__)
#include <emmintrin.h>
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define SKERVAN_HARVEST_AVX2
#endif
#endif

namespace {

HarvestScan g_scan = HarvestScan::Best;

// Longest reference worth looking at: "&#x10FFFF;" and "&#1114111;" are 10.
// Leading zeros beyond that are not worth supporting.
constexpr qsizetype kMaxReferenceLength = 12;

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

// Vector search for the units the split has to look at: a whole "<loc>" or
// "</loc>" tag (without regard to case), a CR or LF that is not half of a
// CR LF pair, and the '&' or "<!" that make an element need decoding.
// Everything else is copied in blocks. A scan type gives, for the block at
// p, a mask with sizeof(Unit) bits a unit (the byte mask of the compares),
// and stores the block widened to UTF-16. The mask looks at
// p[-1 .. kWidth + 4]. Without SSE2 the scalar step does it all.
#if defined(__SSE2__)
template <typename Unit>
struct Sse2Scan
{
    static constexpr qsizetype kWidth = 16 / sizeof(Unit);

    static __m128i load(const Unit *p) { return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p)); }
    static __m128i eq(__m128i v, char c)
    {
        if constexpr (sizeof(Unit) == 1)
            return _mm_cmpeq_epi8(v, _mm_set1_epi8(c));
        else
            return _mm_cmpeq_epi16(v, _mm_set1_epi16(c));
    }
    static __m128i folded(__m128i v) { return _mm_or_si128(v, sizeof(Unit) == 1 ? _mm_set1_epi8(0x20) : _mm_set1_epi16(0x20)); }

    static Q_ALWAYS_INLINE quint64 mask(const Unit *p)
    {
        const __m128i v0 = load(p);
        const __m128i v1 = load(p + 1);
        const __m128i v4 = load(p + 4);
        const __m128i f1 = folded(v1);
        const __m128i f2 = folded(load(p + 2));
        const __m128i f3 = folded(load(p + 3));
        const __m128i f4 = folded(v4);
        const __m128i open = _mm_and_si128(_mm_and_si128(eq(f1, 'l'), eq(f2, 'o')), _mm_and_si128(eq(f3, 'c'), eq(v4, '>')));
        const __m128i close = _mm_and_si128(_mm_and_si128(_mm_and_si128(eq(v1, '/'), eq(f2, 'l')),
                                                          _mm_and_si128(eq(f3, 'o'), eq(f4, 'c'))),
                                            eq(load(p + 5), '>'));
        const __m128i tagOrCdata = _mm_and_si128(eq(v0, '<'), _mm_or_si128(_mm_or_si128(open, close), eq(v1, '!')));
        const __m128i loneBreak = _mm_or_si128(_mm_andnot_si128(eq(v1, '\n'), eq(v0, '\r')),
                                               _mm_andnot_si128(eq(load(p - 1), '\r'), eq(v0, '\n')));
        return unsigned(_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(tagOrCdata, loneBreak), eq(v0, '&'))));
    }

    static Q_ALWAYS_INLINE void copy(char16_t *o, const Unit *p)
    {
        const __m128i v = load(p);
        auto *out = reinterpret_cast<__m128i *>(o);
        if constexpr (sizeof(Unit) == 1) { // widened, as the text is ASCII
            const __m128i zero = _mm_setzero_si128();
            _mm_storeu_si128(out, _mm_unpacklo_epi8(v, zero));
            _mm_storeu_si128(out + 1, _mm_unpackhi_epi8(v, zero));
        } else {
            _mm_storeu_si128(out, v);
        }
    }
};

// The same twice as wide, for processors that have AVX2 (chosen at run
// time: the build targets plain x86-64). Its functions are not forced
// inline: they may only be inlined into code built for AVX2.
#if defined(SKERVAN_HARVEST_AVX2)
#define SKERVAN_AVX2 __attribute__((target("avx2")))
template <typename Unit>
struct Avx2Scan
{
    static constexpr qsizetype kWidth = 32 / sizeof(Unit);

    SKERVAN_AVX2 static __m256i load(const Unit *p)
    {
        return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p));
    }
    SKERVAN_AVX2 static __m256i eq(__m256i v, char c)
    {
        if constexpr (sizeof(Unit) == 1)
            return _mm256_cmpeq_epi8(v, _mm256_set1_epi8(c));
        else
            return _mm256_cmpeq_epi16(v, _mm256_set1_epi16(c));
    }
    SKERVAN_AVX2 static __m256i folded(__m256i v)
    {
        return _mm256_or_si256(v, sizeof(Unit) == 1 ? _mm256_set1_epi8(0x20) : _mm256_set1_epi16(0x20));
    }

    SKERVAN_AVX2 static quint64 mask(const Unit *p)
    {
        const __m256i v0 = load(p);
        const __m256i v1 = load(p + 1);
        const __m256i v4 = load(p + 4);
        const __m256i f1 = folded(v1);
        const __m256i f2 = folded(load(p + 2));
        const __m256i f3 = folded(load(p + 3));
        const __m256i f4 = folded(v4);
        const __m256i open = _mm256_and_si256(_mm256_and_si256(eq(f1, 'l'), eq(f2, 'o')),
                                              _mm256_and_si256(eq(f3, 'c'), eq(v4, '>')));
        const __m256i close = _mm256_and_si256(_mm256_and_si256(_mm256_and_si256(eq(v1, '/'), eq(f2, 'l')),
                                                                _mm256_and_si256(eq(f3, 'o'), eq(f4, 'c'))),
                                               eq(load(p + 5), '>'));
        const __m256i tagOrCdata = _mm256_and_si256(eq(v0, '<'),
                                                    _mm256_or_si256(_mm256_or_si256(open, close), eq(v1, '!')));
        const __m256i loneBreak = _mm256_or_si256(_mm256_andnot_si256(eq(v1, '\n'), eq(v0, '\r')),
                                                  _mm256_andnot_si256(eq(load(p - 1), '\r'), eq(v0, '\n')));
        return unsigned(
            _mm256_movemask_epi8(_mm256_or_si256(_mm256_or_si256(tagOrCdata, loneBreak), eq(v0, '&'))));
    }

    SKERVAN_AVX2 static void copy(char16_t *o, const Unit *p)
    {
        auto *out = reinterpret_cast<__m256i *>(o);
        if constexpr (sizeof(Unit) == 1) {
            const auto *in = reinterpret_cast<const __m128i *>(p);
            _mm256_storeu_si256(out, _mm256_cvtepu8_epi16(_mm_loadu_si128(in)));
            _mm256_storeu_si256(out + 1, _mm256_cvtepu8_epi16(_mm_loadu_si128(in + 1)));
        } else {
            _mm256_storeu_si256(out, load(p));
        }
    }
};

bool hasAvx2()
{
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}
#endif
#endif

// Writes the split text: through a pointer into room made beforehand, so a
// unit costs a store and not a call.
class SplitWriter
{
public:
    // Free units kept at the end while a block is written: the vector
    // stores of one block, its tags and breaks.
    static constexpr qsizetype kSlack = 256;

    SplitWriter(QString &split, qsizetype inputUnits)
        : m_split(split)
        , m_input(inputUnits)
    {
        // A tag grows by two units, a lone CR or LF by one; a typical sitemap
        // has one of them every 8 to 40 units. Allocated to the unit (no
        // growth rounding), so a repeated harvest can reuse the memory.
        m_split = QString(inputUnits + inputUnits / 8 + kSlack, Qt::Uninitialized);
        attach(0);
    }

    char16_t *begin() const { return m_begin; }
    qsizetype used() const { return o - m_begin; }

    // Keeps kSlack units free after o; inputDone tells how much input is
    // left to size the growth.
    void makeRoom(qsizetype inputDone)
    {
        Q_ASSERT(o <= m_end); // the stores since the last call stayed in the slack
        if (m_end - o >= kSlack)
            return;
        const qsizetype have = used();
        const qsizetype left = m_input - inputDone;
        m_split.resize(have + std::max(have / 4, left + left / 8) + kSlack);
        attach(have);
    }

    void finish()
    {
        Q_ASSERT(o <= m_end);
        m_split.resize(used());
    }

    char16_t *o = nullptr;

private:
    void attach(qsizetype have)
    {
        m_begin = reinterpret_cast<char16_t *>(m_split.data());
        m_end = m_begin + m_split.size();
        o = m_begin + have;
    }

    QString &m_split;
    qsizetype m_input;
    char16_t *m_begin = nullptr;
    char16_t *m_end = nullptr;
};

constexpr char16_t kSplitOpen[] = u"<loc>\r\n";
constexpr char16_t kSplitClose[] = u"\r\n</loc>";
constexpr qsizetype kSplitOpenSize = std::size(kSplitOpen) - 1;
constexpr qsizetype kSplitCloseSize = std::size(kSplitClose) - 1;

// One pass over the text (bytes of a pure ASCII document, or UTF-16 code
// units) that makes every line break CR LF, gives the tags their line breaks
// and collects the entries. Doing all three at once keeps the harvest of a
// 50,000-URL sitemap to a few passes over memory.
template <typename Unit>
class UnitHarvester
{
public:
    UnitHarvester(const Unit *s, qsizetype n, HarvestResult &result)
        : m_s(s)
        , m_n(n)
        , m_result(result)
        , m_out(result.splitText, n)
    {
    }

    void run()
    {
        qsizetype i = 0;
        for (;;) {
#if defined(__SSE2__)
            if (i > 0 && g_scan != HarvestScan::Scalar) { // the mask looks one unit back
#if defined(SKERVAN_HARVEST_AVX2)
                i = g_scan == HarvestScan::Best && hasAvx2() ? vectorRunAvx2(i) : vectorRun<Sse2Scan<Unit>>(i);
#else
                i = vectorRun<Sse2Scan<Unit>>(i);
#endif
            }
#endif
            if (i >= m_n)
                break;
            m_out.makeRoom(i);
            i = scalarStep(i);
        }
        m_out.finish();
    }

private:
    void openTag()
    {
        std::copy_n(kSplitOpen, kSplitOpenSize, m_out.o);
        m_out.o += kSplitOpenSize;
        m_open = m_out.used();
        m_decode = false;
    }

    void closeTag()
    {
        if (m_open >= 0) {
            Q_ASSERT(m_open <= m_out.used());
            const QStringView raw(m_out.begin() + m_open, m_out.used() - m_open);
            // Most addresses hold nothing to decode: take them in one copy.
            QString entry = m_decode ? DecodeLocText(raw) : raw.trimmed().toString();
            if (!entry.isEmpty())
                m_result.entries.append(std::move(entry));
            m_open = -1;
        }
        std::copy_n(kSplitClose, kSplitCloseSize, m_out.o);
        m_out.o += kSplitCloseSize;
    }

    void lineBreak()
    {
        m_out.o[0] = u'\r';
        m_out.o[1] = u'\n';
        m_out.o += 2;
    }

    // The unit at i, looked at on its own. Every line break is kept as one
    // CR LF: a CR before an LF and an LF after a CR are copied as they are,
    // any other CR or LF becomes the pair. The tags cannot overlap each
    // other or themselves, so one left to right scan finds both, exactly as
    // two replacement passes would.
    qsizetype scalarStep(qsizetype i)
    {
        const Unit *s = m_s;
        const auto c = char16_t(s[i]);
        if ((c == '\r' && !(i + 1 < m_n && s[i + 1] == '\n')) || (c == '\n' && !(i > 0 && s[i - 1] == '\r'))) {
            lineBreak();
            return i + 1;
        }
        if (c == '<' && i + kOpenTag.size() <= m_n && isLocRest(s + i + 1)) {
            openTag();
            return i + kOpenTag.size();
        }
        if (c == '<' && i + kCloseTag.size() <= m_n && s[i + 1] == '/' && isLocRest(s + i + 2)) {
            closeTag();
            return i + kCloseTag.size();
        }
        if (c == '&' || (c == '<' && i + 1 < m_n && s[i + 1] == '!'))
            m_decode = true;
        *m_out.o++ = c;
        return i + 1;
    }

#if defined(__SSE2__)
    // Blocks from i (> 0) on while the mask's loads stay inside the text.
    // Each block is stored whole; the units the mask marks are dealt with
    // in place, and the rest of the block is stored again behind them.
    // Returns where the scalar steps take over.
    template <typename V>
    Q_ALWAYS_INLINE qsizetype vectorRun(qsizetype i)
    {
        constexpr qsizetype W = V::kWidth;
        constexpr int kBitsPerUnit = sizeof(Unit);
        const auto bitsFrom = [](qsizetype unit) { return ~quint64(0) << (unit * kBitsPerUnit); };
        const Unit *s = m_s;
        // After a mark the rest of the block is loaded from there, up to
        // W - 1 units on, and its mask looks 5 units further.
        while (i + 2 * W + 5 <= m_n) {
            m_out.makeRoom(i);
            quint64 mask = V::mask(s + i);
            V::copy(m_out.o, s + i);
            if (mask == 0) {
                i += W;
                m_out.o += W;
                continue;
            }
            const qsizetype block = i;
            while (mask != 0) {
                const qsizetype at = block + __builtin_ctzll(mask) / kBitsPerUnit;
                m_out.o += at - i;
                i = at;
                const auto c = char16_t(s[i]);
                if (c == '&' || (c == '<' && s[i + 1] == '!')) { // already stored
                    m_decode = true;
                    mask &= bitsFrom(i + 1 - block);
                    continue;
                }
                if (c == '\r' || c == '\n') {
                    lineBreak();
                    i += 1;
                } else if (s[i + 1] == '/') {
                    closeTag();
                    i += kCloseTag.size();
                } else {
                    openTag();
                    i += kOpenTag.size();
                }
                if (i >= block + W)
                    break;
                V::copy(m_out.o, s + i);
                mask &= bitsFrom(i - block);
            }
            if (i < block + W) {
                m_out.o += block + W - i;
                i = block + W;
            }
        }
        return i;
    }

#if defined(SKERVAN_HARVEST_AVX2)
    SKERVAN_AVX2 qsizetype vectorRunAvx2(qsizetype i) { return vectorRun<Avx2Scan<Unit>>(i); }
#endif
#endif

    const Unit *m_s;
    qsizetype m_n;
    HarvestResult &m_result;
    SplitWriter m_out;
    qsizetype m_open = -1; // where the current element's text starts in the split text, or -1
    bool m_decode = false; // the current element holds a '&' or "<!"
};

template <typename Unit>
HarvestResult harvestUnits(const Unit *s, qsizetype n)
{
    HarvestResult result;
    UnitHarvester<Unit>(s, n, result).run();
    return result;
}

// The part of a document that DecodeLineListBytes would read as plain ASCII:
// no mark or a UTF-8 mark, cut at the first NUL, and no byte above 0x7F.
// Empty optional when the document needs the full decoder.
std::optional<QByteArrayView> asciiBody(QByteArrayView bytes)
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

} // namespace

void SetHarvestScan(HarvestScan scan)
{
    g_scan = scan;
}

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
    return HarvestSitemapText(workspace::DecodeLineListBytes(plain));
}

HarvestResult HarvestSitemapFile(const QString &path)
{
    return HarvestSitemapBytes(workspace::ReadFileBytes(path), path);
}
