#include "sitemap/harvest.h"

#include "sitemap/gunzip.h"
#include "workspace/linelistfile.h"

namespace {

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
bool isLetter(char16_t c, char16_t lower)
{
    return (c | 0x20) == lower;
}

bool isLocRest(const char16_t *p) // "loc>" without regard to case
{
    return isLetter(p[0], u'l') && isLetter(p[1], u'o') && isLetter(p[2], u'c') && p[3] == u'>';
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
    HarvestResult result;
    const auto *s = reinterpret_cast<const char16_t *>(text.constData());
    const qsizetype n = text.size();

    // Each tag grows by two characters; typical sitemaps have one tag pair
    // per 40 to 120 characters.
    result.splitText.reserve(n + n / 8 + 16);
    result.entries.reserve(n / 64);

    const QStringView view(text);
    qsizetype copied = 0;  // text before this is in splitText
    qsizetype open = -1;   // start of the current element's text, or -1
    qsizetype pos = 0;
    // The two tags cannot overlap each other or themselves, so one left to
    // right scan finds both, exactly as two replacement passes would.
    while (pos + kOpenTag.size() <= n) {
        const qsizetype lt = view.indexOf(u'<', pos);
        if (lt < 0 || lt + kOpenTag.size() > n)
            break;
        if (isLocRest(s + lt + 1)) {
            result.splitText.append(view.sliced(copied, lt - copied));
            result.splitText.append(u"<loc>\r\n");
            pos = copied = open = lt + kOpenTag.size();
        } else if (lt + kCloseTag.size() <= n && s[lt + 1] == u'/' && isLocRest(s + lt + 2)) {
            result.splitText.append(view.sliced(copied, lt - copied));
            result.splitText.append(u"\r\n</loc>");
            if (open >= 0) {
                QString entry = entryText(view.sliced(open, lt - open));
                if (!entry.isEmpty())
                    result.entries.append(std::move(entry));
                open = -1;
            }
            pos = copied = lt + kCloseTag.size();
        } else {
            pos = lt + 1;
        }
    }
    if (copied == 0)
        result.splitText = text; // no tag at all: share, don't copy
    else
        result.splitText.append(view.sliced(copied));
    return result;
}

HarvestResult HarvestSitemapBytes(const QByteArray &bytes, const QString &name)
{
    const QByteArray plain = IsGzipBytes(bytes) ? GunzipBytes(bytes, name) : bytes;
    return HarvestSitemapText(NormalizeLineBreaks(DecodeLineListBytes(plain)));
}

HarvestResult HarvestSitemapFile(const QString &path)
{
    return HarvestSitemapBytes(ReadFileBytes(path), path);
}
