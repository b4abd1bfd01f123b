#include "sitemap/harvestscan.h"

#include "common/apperror.h"
#include "sitemap/locdecode.h"

#include <QList>
#include <QLocale>

#include <algorithm>
#include <array>
#include <iterator>
#include <optional>
#include <type_traits>
#include <utility>

#if defined(__SSE2__)
#    include <emmintrin.h>
#endif

using namespace Qt::StringLiterals;

namespace sitemap {

namespace {

// A tag longer than this (attributes and all) is taken for text: real ones
// are short, and the bound keeps a stray '<' from costing a long look ahead.
constexpr qsizetype MaxTagUnits = 4096;
// Longest namespace prefix looked back for in front of ":loc".
constexpr qsizetype MaxPrefixUnits = 64;

// The tag names are matched letter by letter with ASCII case folding. That
// is the same as comparing upper-cased copies: no character other than
// l/o/c has L/O/C as its upper case.
template<typename Unit>
bool isLetter(Unit c, char16_t lower)
{
    return (char16_t(c) | 0x20) == lower;
}

bool isXmlSpace(char16_t c)
{
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n';
}

bool isNameUnit(char16_t c) // enough of XML's NameChar for a prefix
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'-' || c == u'_'
            || c == u'.' || c >= 0x80;
}

// Vector search for the units the scan has to look at: '<' before the first
// letter of a name it knows (l, u, s in any case), before '/' and such a
// letter, before '!' or '?'; ':' before such a letter; a CR or LF that is
// not half of a CR LF pair; '&'. Everything else is copied in blocks. A scan
// type gives, for the block at p, a mask with sizeof(Unit) bits a unit (the
// byte mask of the compares) and one of its LFs and '<'s (looked at inside a
// loc element only), and stores the block as it is. The mask looks at
// p[-1 .. UnitsPerBlock + 1].
// Without SSE2 the scalar step does it all.
#if defined(__SSE2__)
template<typename Unit>
struct Sse2Scan
{
    static constexpr qsizetype UnitsPerBlock = 16 / sizeof(Unit);

    static __m128i load(const Unit *p) { return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p)); }
    static __m128i eq(__m128i v, char c)
    {
        if constexpr (sizeof(Unit) == 1)
            return _mm_cmpeq_epi8(v, _mm_set1_epi8(c));
        else
            return _mm_cmpeq_epi16(v, _mm_set1_epi16(c));
    }
    static __m128i folded(__m128i v)
    {
        return _mm_or_si128(v, sizeof(Unit) == 1 ? _mm_set1_epi8(0x20) : _mm_set1_epi16(0x20));
    }

    struct Masks
    {
        quint64 marks;
        quint64 inElement; // LF and '<', looked at inside a loc element
    };

    // A name the scan looks at begins with one of these letters: loc,
    // lastmod, url, sitemap.
    static __m128i nameStart(__m128i folded)
    {
        return _mm_or_si128(_mm_or_si128(eq(folded, 'l'), eq(folded, 'u')), eq(folded, 's'));
    }

    static Q_ALWAYS_INLINE Masks mask(const Unit *p)
    {
        const __m128i v0 = load(p);
        const __m128i v1 = load(p + 1);
        const __m128i name1 = nameStart(folded(v1));
        const __m128i name2 = nameStart(folded(load(p + 2)));
        const __m128i afterLt = _mm_or_si128(_mm_or_si128(name1, _mm_and_si128(eq(v1, '/'), name2)),
                                             _mm_or_si128(eq(v1, '!'), eq(v1, '?')));
        const __m128i tag = _mm_or_si128(_mm_and_si128(eq(v0, '<'), afterLt), _mm_and_si128(eq(v0, ':'), name1));
        const __m128i lf = eq(v0, '\n');
        const __m128i loneBreak = _mm_or_si128(_mm_andnot_si128(eq(v1, '\n'), eq(v0, '\r')),
                                               _mm_andnot_si128(eq(load(p - 1), '\r'), lf));
        return {unsigned(_mm_movemask_epi8(_mm_or_si128(tag, _mm_or_si128(loneBreak, eq(v0, '&'))))),
                unsigned(_mm_movemask_epi8(_mm_or_si128(lf, eq(v0, '<'))))};
    }

    static Q_ALWAYS_INLINE void copy(Unit *o, const Unit *p)
    {
        _mm_storeu_si128(reinterpret_cast<__m128i *>(o), load(p));
    }
};
#endif

// Writes the split text in the units of the input (the bytes of an ASCII
// document, else UTF-16): through a pointer into room made beforehand, so a
// unit costs a store and not a call.
template<typename Unit>
class SplitWriter
{
public:
    using Buffer = std::conditional_t<sizeof(Unit) == 1, QByteArray, QString>;

    // Free units kept at the end while a block is written: the vector
    // stores of one block, its tags and breaks.
    static constexpr qsizetype SlackUnits = 256;

    SplitWriter(Buffer &split, qsizetype inputUnits)
        : m_split(split)
        , m_input(inputUnits)
    {
        // A tag grows by two units, a lone CR or LF by one; a typical sitemap
        // has one of them every 8 to 40 units. Allocated to the unit (no
        // growth rounding), so a repeated harvest can reuse the memory.
        m_split = Buffer(inputUnits + inputUnits / 8 + SlackUnits, Qt::Uninitialized);
        attach(0);
    }

    Unit *begin() const { return m_begin; }
    qsizetype used() const { return o - m_begin; }

    // Keeps SlackUnits units free after o; inputDone tells how much input is
    // left to size the growth.
    void makeRoom(qsizetype inputDone)
    {
        Q_ASSERT(o <= m_end); // the stores since the last call stayed in the slack
        if (m_end - o >= SlackUnits)
            return;
        const qsizetype have = used();
        const qsizetype left = m_input - inputDone;
        m_split.resize(have + std::max(have / 4, left + left / 8) + SlackUnits);
        attach(have);
    }

    // Room for count more units beside the slack.
    void reserve(qsizetype count)
    {
        if (m_end - o >= SlackUnits + count)
            return;
        const qsizetype have = used();
        m_split.resize(have + std::max(have / 4, count) + SlackUnits);
        attach(have);
    }

    void finish()
    {
        Q_ASSERT(o <= m_end);
        m_split.resize(used());
    }

    Unit *o = nullptr;

private:
    void attach(qsizetype have)
    {
        m_begin = reinterpret_cast<Unit *>(m_split.data());
        m_end = m_begin + m_split.size();
        o = m_begin + have;
    }

    Buffer &m_split;
    qsizetype m_input;
    Unit *m_begin = nullptr;
    Unit *m_end = nullptr;
};

constexpr char SplitOpenTag[] = "<loc>\r\n";
constexpr char SplitCloseTag[] = "\r\n</loc>";
constexpr qsizetype SplitOpenUnits = std::size(SplitOpenTag) - 1;
constexpr qsizetype SplitCloseUnits = std::size(SplitCloseTag) - 1;

// Where the names in scope point: nowhere, into a sitemap namespace, or
// elsewhere.
enum class Binding {
    None,
    Sitemap,
    Foreign,
};

// The names of the sitemap protocol the scan looks at.
enum class Name {
    Other,
    Loc,
    Url,
    Sitemap,
    Lastmod,
};

// Nested <url> and <sitemap> elements deeper than this count for the
// innermost one kept (a real sitemap nests them one deep).
constexpr int MaxKeptElementDepth = 16;

// The step looks this far ahead for the common tags ("</lastmod>").
constexpr qsizetype PlainTagLookAhead = 10;

// One pass over the text (bytes of a pure ASCII document, or UTF-16 code
// units) that makes every line break CR LF, gives the tags their line breaks
// and hands the entries on. Doing all at once keeps the harvest of a
// 50,000-URL sitemap to a few passes over memory. Units that need a closer
// look (tags, markup, namespace declarations) are rare; only they leave the
// block copy.
template<typename Unit>
class UnitHarvester
{
public:
    UnitHarvester(const Unit *s, qsizetype n, HarvestScan scan, const ScanRoot &root, HarvestEntries &entries,
                  typename SplitWriter<Unit>::Buffer &split)
        : m_s(s)
        , m_n(n)
        , m_scan(scan)
        , m_rootNamespace(root.sitemapNamespace)
        , m_outside(root.outside)
        , m_entries(entries)
        , m_out(split, n)
    {
        m_default = bindingOf(root.defaultNamespace);
    }

    void run()
    {
        qsizetype i = 0;
        for (;;) {
#if defined(__SSE2__)
            if (i > 0 && m_scan != HarvestScan::Scalar) // the mask looks one unit back
                i = vectorRun<Sse2Scan<Unit>>(i);
#endif
            if (i >= m_n)
                break;
            m_out.makeRoom(i);
            i = step(i);
        }
        m_out.finish();
    }

private:
    char16_t at(qsizetype i) const
    {
        return i < m_n ? char16_t(m_s[i]) : u'\0';
    }

    bool isWordAt(qsizetype i, QLatin1StringView lowerWord) const // without regard to case
    {
        for (qsizetype k = 0; k < lowerWord.size(); ++k) {
            if (!isLetter(at(i + k), char16_t(lowerWord[k].unicode())))
                return false;
        }
        return true;
    }

    // The 8 units at p are word, as written.
    static bool isWord(const Unit *p, const char (&word)[9])
    {
        for (int k = 0; k < 8; ++k) {
            if (p[k] != Unit(word[k]))
                return false;
        }
        return true;
    }

    bool isLocAt(qsizetype i) const
    {
        return isLetter(at(i), u'l') && isLetter(at(i + 1), u'o') && isLetter(at(i + 2), u'c');
    }

    // The name that starts at i when it is one the scan knows and a tag's
    // end, a blank or '/' follows it; its end in nameEnd.
    Name nameAt(qsizetype i, qsizetype &nameEnd) const
    {
        Name name = Name::Other;
        qsizetype size = 0;
        switch (at(i) | 0x20) {
        case u'l':
            if (isLocAt(i)) {
                name = Name::Loc;
                size = 3;
            } else if (isWordAt(i, "lastmod"_L1)) {
                name = Name::Lastmod;
                size = 7;
            }
            break;
        case u'u':
            if (isWordAt(i, "url"_L1)) {
                name = Name::Url;
                size = 3;
            }
            break;
        case u's':
            if (isWordAt(i, "sitemap"_L1)) {
                name = Name::Sitemap;
                size = 7;
            }
            break;
        default:
            break;
        }
        const char16_t after = at(i + size);
        if (name == Name::Other || !(after == u'>' || after == u'/' || isXmlSpace(after)))
            return Name::Other;
        nameEnd = i + size;
        return name;
    }

    bool matchesAt(qsizetype i, QLatin1StringView what) const
    {
        for (qsizetype k = 0; k < what.size(); ++k) {
            if (at(i + k) != char16_t(what[k].unicode()))
                return false;
        }
        return true;
    }

    // Index just behind the first occurrence of what from i on, or the end.
    qsizetype endOf(qsizetype i, QLatin1StringView what) const
    {
        for (; i + what.size() <= m_n; ++i) {
            if (matchesAt(i, what))
                return i + what.size();
        }
        return m_n;
    }

    // Index just behind the '>' that closes a DOCTYPE begun at i, past its
    // internal subset and quoted strings.
    qsizetype doctypeEnd(qsizetype i) const
    {
        int depth = 0;
        for (char16_t quote = 0; i < m_n; ++i) {
            const char16_t c = at(i);
            if (quote != 0) {
                if (c == quote)
                    quote = 0;
            } else if (c == u'"' || c == u'\'') {
                quote = c;
            } else if (c == u'[') {
                ++depth;
            } else if (c == u']') {
                depth = std::max(0, depth - 1);
            } else if (c == u'>' && depth == 0) {
                return i + 1;
            }
        }
        return m_n;
    }

    bool inMarkup(qsizetype i) const
    {
        return i < m_markupEnd;
    }

    void put(char16_t c) // a unit of the input
    {
        *m_out.o++ = Unit(c);
    }

    void lineBreak()
    {
        m_out.o[0] = Unit('\r');
        m_out.o[1] = Unit('\n');
        m_out.o += 2;
    }

    // The split text over [from, to) as text: the bytes of an ASCII
    // document widened into room that is reused.
    QStringView splitView(qsizetype from, qsizetype to)
    {
        const Unit *const begin = m_out.begin() + from;
        if constexpr (sizeof(Unit) == 1) {
            m_raw.resize(to - from);
            std::copy_n(begin, to - from, reinterpret_cast<char16_t *>(m_raw.data()));
            return m_raw;
        } else {
            return {begin, to - from};
        }
    }

    // Copies [from, to) with every line break made CR LF.
    void copyRun(qsizetype from, qsizetype to)
    {
        m_out.reserve(2 * (to - from));
        for (qsizetype i = from; i < to; ++i) {
            const char16_t c = at(i);
            if (c == u'\r' || c == u'\n')
                m_entryBreak = true;
            if ((c == u'\r' && at(i + 1) != u'\n') || (c == u'\n' && !(i > 0 && m_s[i - 1] == '\r')))
                lineBreak();
            else
                put(c);
        }
    }

    // What a loc opened now names.
    EntryPlace place() const
    {
        return m_depth == 0 ? m_outside : m_elements[size_t(std::min(m_depth, MaxKeptElementDepth) - 1)];
    }

    bool inUrl() const
    {
        return m_depth > 0 && place() == EntryPlace::Page;
    }

    void openEntry()
    {
        m_open = m_out.used();
        m_openPlace = place();
        m_decode = false;
        m_markup = false;
        m_entryBreak = false;
    }

    // Ends the open entry; its text runs up to rawEnd in the split text.
    void closeEntry(qsizetype rawEnd)
    {
        if (m_open < 0)
            return;
        Q_ASSERT(m_open <= rawEnd && rawEnd <= m_out.used());
        const QStringView raw = splitView(m_open, rawEnd);
        m_open = -1;
        QStringView text;
        if (m_decode || m_markup) {
            if (!DecodeLocTextInto(raw, m_decoded, !m_markup && !m_entryBreak)) {
                m_entries.addBroken(m_openPlace, raw);
                return;
            }
            text = m_decoded;
        } else {
            // Most addresses hold nothing to decode: taken as they stand.
            text = raw.trimmed();
            if (m_entryBreak
                && std::any_of(text.begin(), text.end(), [](QChar c) { return c == u'\r' || c == u'\n'; })) {
                m_decoded = JoinLocLines(text.toString());
                text = m_decoded;
            }
        }
        if (text.isEmpty()) {
            if (!raw.trimmed().isEmpty()) // it held markup only
                m_entries.addBroken(m_openPlace, raw);
            return;
        }
        m_entries.add(m_openPlace, text);
    }

    // The text of a <lastmod> that runs over [from, to) of the input.
    void takeLastmod(qsizetype from, qsizetype to)
    {
        const Unit *const begin = m_s + from;
        const Unit *const end = m_s + to;
        const bool markup = std::any_of(begin, end, [](Unit c) { return c == '<' || c == '&'; });
        if constexpr (sizeof(Unit) == 1) {
            if (!markup) { // nearly always: read from the document as it stands
                m_entries.setLastmod(QLatin1StringView(begin, end));
                return;
            }
            if (const std::optional<QString> value = DecodeLocText(QString::fromLatin1(begin, to - from)))
                m_entries.setLastmod(*value);
        } else {
            const QStringView raw(begin, end);
            if (!markup) {
                m_entries.setLastmod(raw);
                return;
            }
            if (const std::optional<QString> value = DecodeLocText(raw))
                m_entries.setLastmod(*value);
        }
    }

    // A tag of a <url>, <sitemap> or <lastmod> whose '<' is at start and
    // whose name ends at nameEnd. Nothing is copied here.
    void elementTag(qsizetype start, qsizetype nameEnd, bool close, Name name, Binding binding)
    {
        if (inMarkup(start) || m_open >= 0 || !accepts(binding))
            return;
        const qsizetype gt = tagEnd(nameEnd);
        if (gt < 0 || (!close && at(gt - 1) == u'/')) // no tag, or an empty element
            return;
        element(start, gt, close, name);
    }

    // An element begins or ends with a tag from start to its '>' at gt.
    void element(qsizetype start, qsizetype gt, bool close, Name name)
    {
        if (name == Name::Lastmod) {
            if (close && m_lastmodFrom >= 0)
                takeLastmod(m_lastmodFrom, start);
            m_lastmodFrom = !close && inUrl() ? gt + 1 : -1;
            return;
        }
        const EntryPlace kind = name == Name::Url ? EntryPlace::Page : EntryPlace::Sitemap;
        if (close) {
            if (m_depth == 0)
                return;
            if (inUrl())
                m_entries.endElement();
            --m_depth;
            m_lastmodFrom = -1;
            return;
        }
        if (m_depth < MaxKeptElementDepth)
            m_elements[size_t(m_depth)] = kind;
        ++m_depth;
        m_lastmodFrom = -1;
        if (kind == EntryPlace::Page)
            m_entries.beginElement();
    }

    // The common tags <url>, </url>, <lastmod> and </lastmod> as the
    // protocol writes them, size units long from i. The block copy takes
    // the rest of the tag.
    qsizetype plainTag(qsizetype i, qsizetype size, bool close, Name name)
    {
        if (m_open >= 0)
            m_markup = true; // markup inside a loc
        else if (!inMarkup(i) && accepts(m_default))
            element(i, i + size - 1, close, name);
        put(u'<');
        return i + 1;
    }

    bool accepts(Binding binding) const
    {
        return binding != Binding::Foreign;
    }

    Binding bindingOf(QStringView uri) const
    {
        if (uri.isEmpty())
            return Binding::None;
        return IsSitemapNamespace(uri) || (!m_rootNamespace.isEmpty() && uri == m_rootNamespace) ? Binding::Sitemap
                                                                                                 : Binding::Foreign;
    }

    // What prefix stands for at the tag that begins at tagStart: the last
    // declaration of it before the tag. Looked up only for the prefixes that
    // occur on loc tags, each part of the text searched once.
    Binding prefixBinding(QStringView prefix, qsizetype tagStart)
    {
        auto found = std::find_if(m_prefixes.begin(), m_prefixes.end(),
                                  [&](const PrefixState &state) { return state.name == prefix; });
        if (found == m_prefixes.end())
            found = m_prefixes.insert(m_prefixes.end(), PrefixState{prefix.toString()});
        QString declared;
        QString uri;
        for (qsizetype k = found->searched; k + 6 + prefix.size() < tagStart; ++k) {
            if (m_s[k] != 'x' || m_s[k + 5] != ':' || !matchesAt(k, "xmlns"_L1))
                continue;
            const qsizetype next = readDeclaration(k, tagStart, declared, uri);
            if (next >= 0 && declared == prefix) {
                const Binding binding = bindingOf(uri);
                found->binding = binding == Binding::None ? Binding::Foreign : binding;
            }
        }
        found->searched = std::max(found->searched, tagStart);
        return found->binding;
    }

    QString textOf(qsizetype from, qsizetype to) const
    {
        QString text(to - from, Qt::Uninitialized);
        for (qsizetype k = from; k < to; ++k)
            text[k - from] = QChar(at(k));
        return text;
    }

    // Reads one namespace declaration whose "xmlns" starts at i: its prefix
    // (empty for the default) and its value, unless it is no declaration.
    // Returns the index behind it, or -1.
    qsizetype readDeclaration(qsizetype i, qsizetype end, QString &prefix, QString &uri) const
    {
        if (!matchesAt(i, "xmlns"_L1))
            return -1;
        qsizetype k = i + 5;
        prefix.clear();
        if (at(k) == u':') {
            const qsizetype from = ++k;
            while (k < end && isNameUnit(at(k)))
                ++k;
            if (k == from)
                return -1;
            prefix = textOf(from, k);
        }
        while (k < end && isXmlSpace(at(k)))
            ++k;
        if (at(k) != u'=')
            return -1;
        ++k;
        while (k < end && isXmlSpace(at(k)))
            ++k;
        const char16_t quote = at(k);
        if (quote != u'"' && quote != u'\'')
            return -1;
        const qsizetype from = ++k;
        while (k < end && at(k) != quote)
            ++k;
        if (k >= end)
            return -1;
        uri = textOf(from, k).trimmed();
        return k + 1;
    }

    // The index of the '>' that ends a tag whose name ends at from, or -1
    // when a '<' or the end comes first or the tag is too long.
    qsizetype tagEnd(qsizetype from) const
    {
        const qsizetype limit = std::min(m_n, from + MaxTagUnits);
        for (char16_t quote = 0; from < limit; ++from) {
            const char16_t c = at(from);
            if (c == u'<')
                return -1;
            if (quote != 0) {
                if (c == quote)
                    quote = 0;
            } else if (c == u'"' || c == u'\'') {
                quote = c;
            } else if (c == u'>') {
                return from;
            }
        }
        return -1;
    }

    // A loc tag that is not split: with a prefix, attributes or blanks. Its
    // '<' is at start, the scan stands at i (the '<' or the ':'), the name
    // ends at nameEnd. Copies the tag and returns the index behind it.
    qsizetype looseTag(qsizetype start, qsizetype i, qsizetype nameEnd, bool close, QStringView prefix)
    {
        const qsizetype gt = tagEnd(nameEnd);
        if (gt < 0) {
            put(at(i));
            return i + 1;
        }
        const qsizetype tagOut = m_out.used() - (i - start); // nothing was added in between
        copyRun(i, gt + 1);
        if (inMarkup(start))
            return gt + 1;
        if (close) {
            const Binding binding = prefix.isEmpty() ? m_default : prefixBinding(prefix, start);
            if (accepts(binding))
                closeEntry(tagOut);
            return gt + 1;
        }
        // Declarations on the element itself hold for it alone.
        Binding binding = prefix.isEmpty() ? m_default : prefixBinding(prefix, start);
        QString declared;
        QString uri;
        for (qsizetype k = nameEnd; k < gt; ++k) {
            if (!isXmlSpace(at(k - 1)))
                continue;
            const qsizetype next = readDeclaration(k, gt, declared, uri);
            if (next < 0)
                continue;
            if (declared == prefix)
                binding = prefix.isEmpty() ? bindingOf(uri) : (uri.isEmpty() ? Binding::Foreign : bindingOf(uri));
            k = next - 1;
        }
        if (at(gt - 1) == u'/') // an empty element
            return gt + 1;
        if (accepts(binding))
            openEntry();
        return gt + 1;
    }

    qsizetype splitOpen(qsizetype i)
    {
        std::copy_n(SplitOpenTag, SplitOpenUnits, m_out.o);
        m_out.o += SplitOpenUnits;
        if (!inMarkup(i) && accepts(m_default))
            openEntry();
        return i + SplitOpenUnits - 2;
    }

    qsizetype splitClose(qsizetype i)
    {
        if (!inMarkup(i) && accepts(m_default))
            closeEntry(m_out.used());
        std::copy_n(SplitCloseTag, SplitCloseUnits, m_out.o);
        m_out.o += SplitCloseUnits;
        return i + SplitCloseUnits - 2;
    }

    // '<' and what may follow it: the split tags (handled in step when the
    // text is long enough), markup, loose loc tags.
    Q_NEVER_INLINE qsizetype lessThan(qsizetype i)
    {
        if (m_open >= 0)
            m_markup = true; // markup inside the element
        const char16_t next = at(i + 1);
        if (next == u'!') {
            if (m_open >= 0)
                m_markup = true; // a comment or CDATA inside the element
            if (!inMarkup(i)) {
                if (matchesAt(i, "<!--"_L1))
                    m_markupEnd = endOf(i + 4, "-->"_L1);
                else if (matchesAt(i, "<![CDATA["_L1))
                    m_markupEnd = endOf(i + 9, "]]>"_L1);
                else if (matchesAt(i, "<!DOCTYPE"_L1))
                    m_markupEnd = doctypeEnd(i + 9);
            }
            put(u'<');
            return i + 1;
        }
        if (next == u'?') {
            if (m_open >= 0)
                m_markup = true; // a processing instruction inside the element
            if (!inMarkup(i))
                m_markupEnd = endOf(i + 2, "?>"_L1);
            put(u'<');
            return i + 1;
        }
        const bool close = next == u'/';
        qsizetype nameEnd = 0;
        const Name name = nameAt(i + (close ? 2 : 1), nameEnd);
        if (name == Name::Loc) {
            if (at(nameEnd) == u'>') // the split tags
                return close ? splitClose(i) : splitOpen(i);
            return looseTag(i, i, nameEnd, close, {});
        }
        if (name != Name::Other) // <url>, <sitemap>, <lastmod>
            elementTag(i, nameEnd, close, name, m_default);
        put(u'<'); // also <location> and the like
        return i + 1;
    }

    // ':' before a name the scan knows: a prefixed tag when a name and "<"
    // or "</" stand in front of it.
    Q_NEVER_INLINE qsizetype colon(qsizetype i)
    {
        qsizetype nameEnd = 0;
        const Name name = nameAt(i + 1, nameEnd);
        if (name == Name::Other) {
            put(u':');
            return i + 1;
        }
        qsizetype from = i;
        while (from > 0 && i - from < MaxPrefixUnits && isNameUnit(char16_t(m_s[from - 1])))
            --from;
        if (from == i || from == 0) {
            put(u':');
            return i + 1;
        }
        const bool close = from >= 2 && m_s[from - 1] == '/' && m_s[from - 2] == '<';
        if (!close && m_s[from - 1] != '<') {
            put(u':');
            return i + 1;
        }
        const QString prefix = textOf(from, i);
        const qsizetype start = from - (close ? 2 : 1);
        if (name == Name::Loc)
            return looseTag(start, i, nameEnd, close, prefix);
        if (!inMarkup(start) && m_open < 0)
            elementTag(start, nameEnd, close, name, prefixBinding(prefix, start));
        put(u':');
        return i + 1;
    }

    // The unit at i, looked at on its own; returns the index behind what it
    // took. Every line break is kept as one CR LF: a CR before an LF and an
    // LF after a CR are copied as they are, any other CR or LF becomes the
    // pair.
    Q_ALWAYS_INLINE qsizetype step(qsizetype i)
    {
        const auto c = char16_t(m_s[i]);
        switch (c) {
        case u'\r':
            m_entryBreak = true;
            if (at(i + 1) == u'\n')
                put(c);
            else
                lineBreak();
            return i + 1;
        case u'\n':
            m_entryBreak = true;
            if (i > 0 && m_s[i - 1] == '\r')
                put(c);
            else
                lineBreak();
            return i + 1;
        case u'&':
            if (m_open >= 0)
                m_decode = true;
            put(c);
            return i + 1;
        case u'<':
            if (i + PlainTagLookAhead <= m_n) { // the common tags, without bounds checks
                const Unit *p = m_s + i;
                if (p[1] == '/') {
                    if (isLetter(p[2], u'l') && isLetter(p[3], u'o') && isLetter(p[4], u'c') && p[5] == '>')
                        return splitClose(i);
                    if (p[2] == 'u' && p[3] == 'r' && p[4] == 'l' && p[5] == '>')
                        return plainTag(i, 6, true, Name::Url);
                    if (isWord(p + 2, "lastmod>"))
                        return plainTag(i, 10, true, Name::Lastmod);
                } else {
                    if (isLetter(p[1], u'l') && isLetter(p[2], u'o') && isLetter(p[3], u'c') && p[4] == '>')
                        return splitOpen(i);
                    if (p[1] == 'u' && p[2] == 'r' && p[3] == 'l' && p[4] == '>')
                        return plainTag(i, 5, false, Name::Url);
                    if (isWord(p + 1, "lastmod>"))
                        return plainTag(i, 9, false, Name::Lastmod);
                }
            }
            return lessThan(i);
        case u':':
            return colon(i);
        default:
            put(c);
            return i + 1;
        }
    }

#if defined(__SSE2__)
    // Blocks from i (> 0) on while the mask's loads stay inside the text.
    // Each block is stored whole; the units the mask marks are dealt with
    // in place, and the rest of the block is stored again behind them.
    // Returns where the scalar steps take over.
    template<typename V>
    Q_ALWAYS_INLINE qsizetype vectorRun(qsizetype i)
    {
        constexpr qsizetype W = V::UnitsPerBlock;
        constexpr int MaskBitsPerUnit = sizeof(Unit);
        const auto bitsFrom = [](qsizetype unit) { return ~quint64(0) << (unit * MaskBitsPerUnit); };
        const Unit *s = m_s;
        // After a mark the rest of the block is loaded from there, up to
        // W - 1 units on, and its mask looks 4 units further.
        while (i + 2 * W + 5 <= m_n) {
            m_out.makeRoom(i);
            const auto [marks, inElement] = V::mask(s + i);
            // Inside a loc every LF counts, it marks an entry that needs its
            // lines joined, and every '<', markup to leave out.
            quint64 mask = marks | (m_open >= 0 ? inElement : 0);
            V::copy(m_out.o, s + i);
            if (mask == 0) {
                i += W;
                m_out.o += W;
                continue;
            }
            const qsizetype block = i;
            while (mask != 0) {
                const qsizetype mark = block + __builtin_ctzll(mask) / MaskBitsPerUnit;
                m_out.o += mark - i;
                i = step(mark);
                if (i >= block + W)
                    break;
                V::copy(m_out.o, s + i);
                mask = (marks | (m_open >= 0 ? inElement : 0)) & bitsFrom(i - block);
            }
            if (i < block + W) {
                m_out.o += block + W - i;
                i = block + W;
            }
        }
        return i;
    }
#endif

    const Unit *m_s;
    qsizetype m_n;
    HarvestScan m_scan;
    const QString &m_rootNamespace;
    EntryPlace m_outside;
    HarvestEntries &m_entries;
    SplitWriter<Unit> m_out;
    qsizetype m_open = -1; // where the current element's text starts in the split text, or -1
    EntryPlace m_openPlace = EntryPlace::Page; // what the open one names
    std::array<EntryPlace, MaxKeptElementDepth> m_elements{}; // the <url> and <sitemap> elements open, outermost first
    int m_depth = 0; // how many are open (those past MaxKeptElementDepth not kept)
    qsizetype m_lastmodFrom = -1; // where the text of an open <lastmod> of a <url> starts in the input, or -1
    bool m_decode = false; // the current element holds a '&'
    bool m_markup = false; // the current element holds a '<' (a tag, comment, PI or CDATA)
    bool m_entryBreak = false; // the current element holds a line break
    QString m_decoded; // room for the decoded text of one element, reused
    QString m_raw; // room for the raw text of one element of an ASCII document, reused
    qsizetype m_markupEnd = 0; // a comment, PI, DOCTYPE or CDATA section runs up to here
    Binding m_default = Binding::None; // the root's default namespace
    struct PrefixState
    {
        QString name;
        Binding binding = Binding::Foreign; // unbound: not ours
        qsizetype searched = 0; // declarations before this are in binding
    };
    QList<PrefixState> m_prefixes;
};

template<typename Unit>
typename SplitWriter<Unit>::Buffer scanUnits(const Unit *s, qsizetype n, HarvestScan scan, const ScanRoot &root,
                                             HarvestEntries &entries)
{
    typename SplitWriter<Unit>::Buffer split;
    UnitHarvester<Unit>(s, n, scan, root, entries, split).run();
    return split;
}

} // namespace

bool IsSitemapNamespace(QStringView uri)
{
    return uri == u"http://www.sitemaps.org/schemas/sitemap/0.9" || uri == u"http://www.google.com/schemas/sitemap/0.9"
            || uri == u"http://www.google.com/schemas/sitemap/0.84";
}

QString TooManyEntriesText(qsizetype maxEntries)
{
    return u"Die Sitemap nennt mehr als %1 Einträge, mehr als die URL-Liste aufnimmt; die URL-Liste bleibt, wie sie war"_s
            .arg(QLocale(QLocale::German).toString(qlonglong(maxEntries)));
}

SplitText ScanSitemapUnits(const char16_t *units, qsizetype size, HarvestScan scan, const ScanRoot &root,
                           HarvestEntries &entries)
{
    return SplitText(scanUnits(units, size, scan, root, entries));
}

SplitText ScanSitemapUnits(const char *ascii, qsizetype size, HarvestScan scan, const ScanRoot &root,
                           HarvestEntries &entries)
{
    return SplitText::fromAscii(scanUnits(ascii, size, scan, root, entries));
}

} // namespace sitemap
