#include "sitemap/entryaddress.h"

using namespace Qt::StringLiterals;

namespace sitemap {

namespace {

bool isAsciiLetter(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

// RFC 3986, 3.1: scheme = ALPHA *( ALPHA / DIGIT / "+" / "-" / "." ), ":".
bool hasScheme(QStringView text)
{
    if (text.isEmpty() || !isAsciiLetter(text[0]))
        return false;
    for (qsizetype i = 1; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u':')
            return true;
        if (!isAsciiLetter(c) && !(c >= u'0' && c <= u'9') && c != u'+' && c != u'-' && c != u'.')
            return false;
    }
    return false;
}

} // namespace

bool IsAbsoluteHttpAddress(QStringView text)
{
    // Letter by letter: this runs for every entry of a harvest.
    const auto folded = [&](qsizetype i) { return char16_t(text[i].unicode() | 0x20); };
    if (text.size() < 8 || folded(0) != u'h' || folded(1) != u't' || folded(2) != u't' || folded(3) != u'p')
        return false;
    qsizetype colon = 4;
    if (folded(4) == u's')
        colon = 5;
    const qsizetype host = colon + 3;
    if (text.size() <= host || text[colon] != u':' || text[colon + 1] != u'/' || text[colon + 2] != u'/')
        return false;
    const QChar first = text[host];
    return first != u'/' && first != u'?' && first != u'#' && !first.isSpace();
}

std::optional<QString> ResolveEntryAddress(const QUrl &base, QStringView entry)
{
    if (IsAbsoluteHttpAddress(entry))
        return entry.toString();
    if (base.isEmpty() || hasScheme(entry) || entry.startsWith(u"www.", Qt::CaseInsensitive))
        return std::nullopt;
    const QUrl reference(entry.toString());
    if (!reference.isValid())
        return std::nullopt;
    QString resolved = base.resolved(reference).toString(QUrl::FullyEncoded);
    if (!IsAbsoluteHttpAddress(resolved))
        return std::nullopt;
    return resolved;
}

QUrl EntryBase(const QString &address)
{
    if (address.isEmpty())
        return {};
    // Downloads take only an address with its scheme; a relative base
    // resolves nothing to an absolute address, so it names no entry.
    return QUrl(address);
}

QString SitemapKey(const QString &address)
{
    // QUrl keeps the scheme and the host in lower case; the dot segments go
    // as resolving removes them (RFC 3986, 5.2.4).
    return QUrl(address).adjusted(QUrl::NormalizePathSegments).toString(QUrl::FullyEncoded | QUrl::RemoveFragment);
}

} // namespace sitemap
