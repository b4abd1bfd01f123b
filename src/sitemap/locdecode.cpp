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

bool isNameStart(char16_t c) // enough of XML's NameStartChar
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_' || c == u':' || c >= 0x80;
}

bool isNameChar(char16_t c)
{
    return isNameStart(c) || (c >= u'0' && c <= u'9') || c == u'-' || c == u'.';
}

// Whether a body between '&' and ';' is written as a reference (XML 1.0,
// 4.1): a name, "#" and decimal digits, or "#x" and hex digits.
bool isReferenceSyntax(QStringView body)
{
    if (body.startsWith(u'#')) {
        const bool hex = body.size() > 1 && body[1] == u'x';
        const QStringView digits = body.sliced(hex ? 2 : 1);
        if (digits.isEmpty())
            return false;
        for (const QChar ch : digits) {
            const char16_t c = ch.unicode();
            const bool digit
                    = (c >= u'0' && c <= u'9') || (hex && ((c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F')));
            if (!digit)
                return false;
        }
        return true;
    }
    if (body.isEmpty() || !isNameStart(body[0].unicode()))
        return false;
    return std::all_of(body.begin(), body.end(), [](QChar c) { return isNameChar(c.unicode()); });
}

// Writes text from o on with its references replaced, the runs between
// them copied whole; returns the end, or nullptr when a reference names
// nothing. At most text.size() units: no reference is shorter than the
// character it stands for. broke is set when a reference gave a CR or LF.
char16_t *decodeReferences(QStringView text, char16_t *o, bool &broke)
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
        const QStringView body = semi < limit ? text.sliced(amp + 1, semi - amp - 1) : QStringView();
        const char32_t c = body.isEmpty() ? 0 : referencedChar(body);
        if (c == 0) {
            if (isReferenceSyntax(body))
                return nullptr;
            *o++ = u'&'; // no reference: kept as written
            i = amp + 1;
            continue;
        }
        if (QChar::requiresSurrogates(c)) {
            *o++ = QChar::highSurrogate(c);
            *o++ = QChar::lowSurrogate(c);
        } else {
            broke = broke || c == u'\n' || c == u'\r';
            *o++ = char16_t(c);
        }
        i = semi + 1;
    }
    return o;
}

// Appends text with its references replaced; false when one names nothing.
bool appendDecodedEntities(QString &out, QStringView text)
{
    const qsizetype have = out.size();
    out.resize(have + text.size());
    auto *const at = reinterpret_cast<char16_t *>(out.data()) + have;
    bool broke = false;
    char16_t *const end = decodeReferences(text, at, broke);
    if (!end)
        return false;
    out.truncate(have + (end - at));
    return true;
}

// Where the markup that begins with the '<' at i ends (the index behind
// it); NoMarkup when that '<' begins none, Unterminated when its end is
// missing.
constexpr qsizetype NoMarkup = -1;
constexpr qsizetype Unterminated = -2;

qsizetype markupEnd(QStringView text, qsizetype i)
{
    const QStringView rest = text.sliced(i);
    const auto behind = [&](QStringView opener, QStringView closer) {
        const qsizetype end = text.indexOf(closer, i + opener.size());
        return end < 0 ? Unterminated : end + closer.size();
    };
    if (rest.startsWith(CommentStart))
        return behind(CommentStart, CommentEnd);
    if (rest.startsWith(PiStart))
        return behind(PiStart, PiEnd);
    const qsizetype name = rest.startsWith(u"</") ? 2 : 1;
    if (rest.size() <= name || !isNameStart(rest[name].unicode()))
        return NoMarkup;
    // A tag: up to its '>', past quoted attribute values.
    for (char16_t quote = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (quote != 0) {
            if (c == quote)
                quote = 0;
        } else if (c == u'"' || c == u'\'') {
            quote = c;
        } else if (c == u'>') {
            return i + 1;
        }
    }
    return NoMarkup;
}

// Text outside CDATA sections: tags, comments and processing instructions
// left out (none is character data, XML 1.0 2.4 to 2.6), references
// decoded; false when a reference names nothing. An unterminated comment
// or processing instruction is kept as text with all that follows it (the
// scan never closes an element inside one, so only stray text has it); a
// '<' that begins no markup is kept as text.
bool appendMarkupText(QString &out, QStringView text)
{
    qsizetype from = 0;
    qsizetype at = 0;
    for (qsizetype lt; (lt = text.indexOf(u'<', at)) >= 0;) {
        const qsizetype end = markupEnd(text, lt);
        if (end == Unterminated)
            break;
        if (end == NoMarkup) {
            at = lt + 1;
            continue;
        }
        if (!appendDecodedEntities(out, text.sliced(from, lt - from)))
            return false;
        from = at = end;
    }
    return appendDecodedEntities(out, text.sliced(from));
}

bool isBlankOrTab(QChar c)
{
    return c == u' ' || c == u'\t';
}

bool isBreak(char16_t c)
{
    return c == u'\r' || c == u'\n';
}

// out trimmed of white space, in place.
void trimInPlace(QString &out)
{
    const QStringView trimmed = QStringView(out).trimmed();
    if (trimmed.size() == out.size())
        return;
    const qsizetype from = trimmed.data() - out.constData();
    auto *const begin = reinterpret_cast<char16_t *>(out.data());
    std::copy(begin + from, begin + from + trimmed.size(), begin);
    out.truncate(trimmed.size());
}

} // namespace

bool DecodeLocTextInto(QStringView raw, QString &out, bool plain)
{
    bool broke = !plain; // whether a line break may be in the result
    // CDATA, comments, processing instructions and tags all begin with '<';
    // nearly every address with an "&amp;" has none, and is decoded in one
    // pass.
    if (plain || !raw.contains(u'<')) {
        out.resize(raw.size());
        auto *const begin = reinterpret_cast<char16_t *>(out.data());
        char16_t *const end = decodeReferences(raw, begin, broke);
        if (!end)
            return false;
        out.truncate(end - begin);
    } else {
        out.truncate(0);
        qsizetype i = 0;
        while (i < raw.size()) {
            const qsizetype start = raw.indexOf(CdataStart, i);
            const qsizetype end = start < 0 ? -1 : raw.indexOf(CdataEnd, start + CdataStart.size());
            if (end < 0) // no (complete) CDATA section left: the rest is plain text
                break;
            if (!appendMarkupText(out, raw.sliced(i, start - i)))
                return false;
            out.append(raw.sliced(start + CdataStart.size(), end - start - CdataStart.size()));
            i = end + CdataEnd.size();
        }
        if (!appendMarkupText(out, raw.sliced(i)))
            return false;
        broke = true; // CDATA may hold breaks
    }
    trimInPlace(out);
    if (broke && std::any_of(out.cbegin(), out.cend(), [](QChar c) { return isBreak(c.unicode()); }))
        out = JoinLocLines(std::move(out));
    return true;
}

std::optional<QString> DecodeLocText(QStringView raw)
{
    QString out;
    if (!DecodeLocTextInto(raw, out))
        return std::nullopt;
    return out;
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
