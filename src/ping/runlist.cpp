/*
 * Cuts a URL list into pages without copying each line: m_text holds the characters, and m_lines
 * the offset and length of each non-blank line. nextBreak() finds the line ends for the
 * constructor that takes a whole text. Since the pieces are offsets, characters already in m_text
 * must keep their places.
 */
#include "ping/runlist.h"

#include <algorithm>

#if defined(__SSE2__)
#    include <emmintrin.h>
#endif

namespace ping {

namespace {

// The first CR, LF or separator at or after i (n when none), sixteen
// characters at a time where SSE2 is there.
qsizetype nextBreak(const char16_t *d, qsizetype i, qsizetype n, char16_t separator)
{
#if defined(__SSE2__)
    const __m128i cr = _mm_set1_epi16('\r');
    const __m128i lf = _mm_set1_epi16('\n');
    // Without a separator LF is simply compared twice; comparing with 0 would make NUL characters
    // break lines.
    const __m128i sep = _mm_set1_epi16(static_cast<short>(separator != 0 ? separator : u'\n'));
    for (; n - i >= 8; i += 8) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(d + i));
        const __m128i hit
                = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi16(v, cr), _mm_cmpeq_epi16(v, lf)), _mm_cmpeq_epi16(v, sep));
        // The mask has two bits per character: a hit at character 3 sets bits 6 and 7, the count
        // of trailing zeros is 6, and 6 / 2 is 3.
        if (const auto mask = unsigned(_mm_movemask_epi8(hit)); mask != 0)
            return i + __builtin_ctz(mask) / 2;
    }
#endif
    // Takes the last characters, fewer than 8, or the whole text without SSE2.
    for (; i < n; ++i) {
        const char16_t c = d[i];
        if (c == u'\r' || c == u'\n' || (separator != 0 && c == separator))
            return i;
    }
    return n;
}

} // namespace

RunList::RunList(QString text, char16_t separator)
    : m_text(std::move(text))
{
    const auto *d = reinterpret_cast<const char16_t *>(m_text.constData());
    const qsizetype n = m_text.size();
    qsizetype start = 0;
    const auto add = [&](qsizetype end) {
        if (!isBlank(QStringView(d + start, end - start)))
            m_lines.append({start, end - start});
    };
    for (qsizetype i = nextBreak(d, 0, n, separator); i < n; i = nextBreak(d, start, n, separator)) {
        add(i);
        // CR LF is one break: in "a\r\nb" i moves from 1 to 2, and the next line starts at 3.
        if (d[i] == u'\r' && i + 1 < n && d[i + 1] == u'\n')
            ++i;
        start = i + 1;
    }
    if (start < n)
        add(n);
}

RunList::RunList(const QStringList &lines)
{
    qsizetype length = 0;
    for (const QString &text : lines)
        length += text.size() + 1;
    m_text.reserve(length);
    for (const QString &text : lines) {
        // The offset is the size before the text is appended; blank lines enter m_text but get no
        // piece.
        if (!isBlank(text))
            m_lines.append({m_text.size(), text.size()});
        m_text += text;
        m_text += u'\n';
    }
}

bool RunList::isBlank(QStringView line)
{
    return std::all_of(line.begin(), line.end(), [](QChar c) { return c.isSpace(); });
}

QStringList RunList::lines() const
{
    QStringList out;
    out.reserve(m_lines.size());
    for (qsizetype i = 0; i < m_lines.size(); ++i)
        out << line(i).toString();
    return out;
}

RunList RunList::selected(const QList<qsizetype> &indices) const
{
    RunList out;
    // QString shares its data implicitly, so no characters are copied and the offsets stay valid.
    out.m_text = m_text;
    out.m_lines.reserve(indices.size());
    for (const qsizetype i : indices)
        out.m_lines.append(m_lines.at(i));
    return out;
}

} // namespace ping
