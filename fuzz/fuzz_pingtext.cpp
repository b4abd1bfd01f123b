// BuildPingText with hostile templates and page addresses. The input is
// split at its first NUL byte: template before, URL after (both UTF-8).
#include "fuzzcheck.h"
#include "ping/pingtemplate.h"

#include <cstddef>
#include <cstdint>

using namespace ping;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const qsizetype cut = bytes.indexOf('\0');
    const QString templ = QString::fromUtf8(cut < 0 ? bytes : bytes.left(cut));
    const QString url
            = cut < 0 ? QStringLiteral("http://example.org/?a=1&b=<x>") : QString::fromUtf8(bytes.mid(cut + 1));

    const QString withUrl = BuildPingText(templ, url);
    const QString withoutUrl = BuildPingText(templ, QString());

    // The URL adds no markup: every "<" of the result comes from the template.
    FUZZ_CHECK(withUrl.count(u'<') == withoutUrl.count(u'<'));
    FUZZ_CHECK(withUrl.count(u'>') == withoutUrl.count(u'>'));

    // Only whole escaped copies of the URL are added, at most one for each
    // placeholder the template can hold.
    const qsizetype escapedSize = url.size() + 4 * url.count(u'&') + 3 * (url.count(u'<') + url.count(u'>'));
    const qsizetype added = withUrl.size() - withoutUrl.size();
    FUZZ_CHECK(added >= 0);
    FUZZ_CHECK(escapedSize == 0 ? added == 0 : added % escapedSize == 0);
    FUZZ_CHECK(added <= templ.size() / UrlPlaceholder.size() * escapedSize);

    // Each name placeholder (9 characters) grows by two, each URL
    // placeholder (23) shrinks to nothing; nothing else changes size.
    FUZZ_CHECK(withoutUrl.size() <= templ.size() + templ.size() / NamePlaceholder.size() * 2);
    FUZZ_CHECK(withoutUrl.size() >= templ.size() - templ.size() / UrlPlaceholder.size() * UrlPlaceholder.size());

    // Every placeholder ends in a character that only it upper-cases to
    // ('g' and '/'): a template without them cannot hold one and must pass
    // unchanged.
    if (!templ.contains(u'g', Qt::CaseInsensitive) && !templ.contains(u'/'))
        FUZZ_CHECK(withUrl == templ);
    return 0;
}
