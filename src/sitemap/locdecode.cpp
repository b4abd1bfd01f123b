#include "sitemap/locdecode.h"

#include <algorithm>

namespace sitemap {

namespace {

// Longest reference worth looking at: "&#x10FFFF;" and "&#1114111;" are 10.
// Leading zeros beyond that are not worth supporting.
constexpr qsizetype MaxReferenceUnits = 12;

constexpr QStringView CdataStart = u"<![CDATA[";
constexpr QStringView CdataEnd = u"]]>";
constexpr QStringView CommentStart = u"<!--";
constexpr QStringView CommentEnd = u"-->";
constexpr QStringView PiStart = u"<?";
constexpr QStringView PiEnd = u"?>";

bool isXmlChar(char32_t c) // XML 1.0, 2.2
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD)
            || (c >= 0x10000 && c <= 0x10FFFF);
}

// The character a reference body (between '&' and ';') stands for, or 0.
char32_t referencedChar(QStringView body)
{
    if (body.size() == 3 && body[0] == u'a' && body[1] == u'm' && body[2] == u'p') // the common one, first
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
        int digit = 0;
        if (c >= u'0' && c <= u'9')
            digit = c - u'0';
        else if (hex && c >= u'a' && c <= u'f')
            digit = c - u'a' + 10;
        else if (hex && c >= u'A' && c <= u'F')
            digit = c - u'A' + 10;
        else
            return 0;
        value = value * (hex ? 16 : 10) + char32_t(digit);
        if (value > 0x10FFFF)
            return 0;
    }
    return isXmlChar(value) ? value : 0;
}

// Writes text from o on with its references replaced, the runs between
// them copied whole; returns the end. At most text.size() units: no
// reference is shorter than the character it stands for.
char16_t *decodeReferences(QStringView text, char16_t *o)
{
    const auto *s = reinterpret_cast<const char16_t *>(text.utf16());
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        qsizetype amp = text.indexOf(u'&', i);
        if (amp < 0)
            amp = n;
        o = std::copy(s + i, s + amp, o);
        if (amp == n)
            break;
        const qsizetype limit = std::min(n, amp + MaxReferenceUnits);
        qsizetype semi = amp + 1;
        while (semi < limit && s[semi] != u';')
            ++semi;
        const char32_t c = semi < limit && semi > amp + 1 ? referencedChar(text.sliced(amp + 1, semi - amp - 1)) : 0;
        if (c == 0) { // kept as written
            *o++ = u'&';
            i = amp + 1;
            continue;
        }
        if (QChar::requiresSurrogates(c)) {
            *o++ = QChar::highSurrogate(c);
            *o++ = QChar::lowSurrogate(c);
        } else {
            *o++ = char16_t(c);
        }
        i = semi + 1;
    }
    return o;
}

// Appends text with its references replaced.
void appendDecodedEntities(QString &out, QStringView text)
{
    const qsizetype have = out.size();
    out.resize(have + text.size());
    auto *const at = reinterpret_cast<char16_t *>(out.data()) + have;
    out.truncate(have + (decodeReferences(text, at) - at));
}

// Text outside CDATA sections: comments and processing instructions
// dropped (neither is character data, XML 1.0 2.5 and 2.6), references
// decoded. An unterminated one is kept as text with all that follows it
// (the scan never closes an element inside one, so only stray text has it).
void appendMarkupText(QString &out, QStringView text)
{
    qsizetype i = 0;
    for (;;) {
        const qsizetype comment = text.indexOf(CommentStart, i);
        const qsizetype pi = text.indexOf(PiStart, i);
        const bool isComment = comment >= 0 && (pi < 0 || comment < pi);
        const qsizetype start = isComment ? comment : pi;
        const QStringView opener = isComment ? CommentStart : PiStart;
        const QStringView closer = isComment ? CommentEnd : PiEnd;
        const qsizetype end = start < 0 ? -1 : text.indexOf(closer, start + opener.size());
        if (end < 0)
            break;
        appendDecodedEntities(out, text.sliced(i, start - i));
        i = end + closer.size();
    }
    appendDecodedEntities(out, text.sliced(i));
}

bool isBlankOrTab(QChar c)
{
    return c == u' ' || c == u'\t';
}

// A text without '<' (nearly every address with an "&amp;"): its references
// decoded in one pass into a string of its size.
QString decodeReferencesOnly(QStringView raw)
{
    QString out(raw.size(), Qt::Uninitialized);
    auto *const begin = reinterpret_cast<char16_t *>(out.data());
    out.truncate(decodeReferences(raw, begin) - begin);
    return out;
}

// Most addresses stand without blanks around them: no second copy.
QString trimmedText(const QString &text)
{
    const QStringView trimmed = QStringView(text).trimmed();
    return trimmed.size() == text.size() ? text : trimmed.toString();
}

} // namespace

QString DecodeLocText(QStringView raw)
{
    // CDATA, comments and processing instructions all begin with '<'.
    if (!raw.contains(u'<'))
        return trimmedText(decodeReferencesOnly(raw));
    QString out;
    out.reserve(raw.size());
    qsizetype i = 0;
    while (i < raw.size()) {
        const qsizetype start = raw.indexOf(CdataStart, i);
        const qsizetype end = start < 0 ? -1 : raw.indexOf(CdataEnd, start + CdataStart.size());
        if (end < 0) // no (complete) CDATA section left: the rest is plain text
            break;
        appendMarkupText(out, raw.sliced(i, start - i));
        out.append(raw.sliced(start + CdataStart.size(), end - start - CdataStart.size()));
        i = end + CdataEnd.size();
    }
    appendMarkupText(out, raw.sliced(i));
    return trimmedText(out);
}

QString JoinLocLines(QString text)
{
    const auto isBreak = [](QChar c) { return c == u'\r' || c == u'\n'; };
    const auto first = std::find_if(text.cbegin(), text.cend(), isBreak);
    if (first == text.cend())
        return text;
    QString out;
    out.reserve(text.size());
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        qsizetype brk = i;
        while (brk < n && !isBreak(text[brk]))
            ++brk;
        if (brk == n) {
            out.append(QStringView(text).sliced(i));
            break;
        }
        qsizetype runEnd = brk;
        while (runEnd > i && isBlankOrTab(text[runEnd - 1]))
            --runEnd;
        out.append(QStringView(text).sliced(i, runEnd - i));
        i = brk;
        while (i < n && (isBreak(text[i]) || isBlankOrTab(text[i])))
            ++i;
    }
    return out;
}

} // namespace sitemap
