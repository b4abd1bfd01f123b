// Harvest of a sitemap document: any bytes of a file (gzip included).
#include "common/apperror.h"
#include "fuzzcheck.h"
#include "sitemap/entryaddress.h"
#include "sitemap/gunzip.h"
#include "sitemap/harvest.h"
#include "sitemap/lastmod.h"
#include "sitemap/locdecode.h"
#include "workspace/linelistfile.h"

#include <cstddef>
#include <cstdint>

using namespace sitemap;

namespace {

// The split text with the added breaks taken out again.
QString unsplit(QString split)
{
    split.replace(QStringLiteral("<loc>\r\n"), QStringLiteral("<loc>"));
    split.replace(QStringLiteral("\r\n</loc>"), QStringLiteral("</loc>"));
    return split;
}

QString lowerTags(QString text)
{
    text.replace(QStringLiteral("<loc>"), QStringLiteral("<loc>"), Qt::CaseInsensitive);
    text.replace(QStringLiteral("</loc>"), QStringLiteral("</loc>"), Qt::CaseInsensitive);
    return text;
}

void checkDecodeLocText(const QString &raw)
{
    const std::optional<QString> decoded = DecodeLocText(raw);
    // Without references nothing can name nothing.
    FUZZ_CHECK(decoded || raw.contains(u'&'));
    if (!decoded)
        return;
    // References, markup, CDATA wrappers and joined lines only ever shrink.
    FUZZ_CHECK(decoded->size() <= raw.size());
    FUZZ_CHECK(*decoded == decoded->trimmed());
    if (!raw.contains(u'&') && !raw.contains(u'<'))
        FUZZ_CHECK(*decoded == JoinLocLines(raw.trimmed()));
}

bool sameHarvest(const HarvestResult &a, const HarvestResult &b)
{
    return a.splitText == b.splitText && a.pages.text == b.pages.text && a.pages.lastmods == b.pages.lastmods
            && a.pages.count == b.pages.count && a.sitemaps == b.sitemaps && a.badSitemaps == b.badSitemaps
            && a.skipped == b.skipped && a.recognised == b.recognised;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    HarvestResult result;
    try {
        result = HarvestSitemapBytes(bytes, QStringLiteral("fuzz.xml"));
    } catch (const AppError &error) {
        // Only a broken gzip stream may fail (the input is too short to
        // pass the entry cap), and it must say something.
        FUZZ_CHECK(IsGzipBytes(bytes));
        FUZZ_CHECK(!error.message().isEmpty());
        return 0;
    }
    if (IsGzipBytes(bytes))
        return 0; // the inflated text is not at hand here

    // Every scan, from the bytes and from the decoded text, gives the same.
    const QString decodedText = workspace::DecodeLineListBytes(bytes);
    for (const HarvestScan scan : {HarvestScan::Best, HarvestScan::Sse2, HarvestScan::Scalar}) {
        FUZZ_CHECK(sameHarvest(HarvestSitemapBytes(bytes, QStringLiteral("fuzz.xml"), scan), result));
        FUZZ_CHECK(sameHarvest(HarvestSitemapText(decodedText, scan), result));
    }

    const QString text = workspace::NormalizeLineBreaks(workspace::DecodeLineListBytes(bytes));
    checkDecodeLocText(text);
    // Nearly every document starts with "<?xml": without its processing
    // instructions the plain-text rule above applies to it too.
    if (text.contains(QStringLiteral("<?")))
        checkDecodeLocText(QString(text).replace(QStringLiteral("<?"), QStringLiteral("<_?")));

    // One page a line, an absolute address with nothing around it, and a
    // lastmod line for each that is empty or readable.
    FUZZ_CHECK(result.pages.text.count(u'\n') == result.pages.count);
    FUZZ_CHECK(result.pages.lastmods.count('\n') == result.pages.count);
    FUZZ_CHECK(result.pages.text.isEmpty() || result.pages.text.endsWith(u'\n'));
    FUZZ_CHECK(result.pages.lastmods.isEmpty() || result.pages.lastmods.endsWith('\n'));
    const QStringList pages = result.pages.text.split(u'\n');
    for (qsizetype i = 0; i < result.pages.count; ++i) {
        FUZZ_CHECK(IsAbsoluteHttpAddress(pages[i]));
        FUZZ_CHECK(pages[i] == pages[i].trimmed());
        FUZZ_CHECK(!pages[i].contains(u'\r'));
    }
    for (const QByteArray &lastmod : result.pages.lastmods.split('\n'))
        FUZZ_CHECK(lastmod.isEmpty() || ReadLastmod(QLatin1StringView(lastmod)));
    for (const QString &sitemap : std::as_const(result.sitemaps))
        FUZZ_CHECK(IsAbsoluteHttpAddress(sitemap));

    // Every tag stands on a line of its own, in lower case, and taking the
    // added breaks out gives back the document.
    const QString &split = result.splitText;
    for (qsizetype at = split.indexOf(QStringLiteral("<loc>")); at >= 0;
         at = split.indexOf(QStringLiteral("<loc>"), at + 1))
        FUZZ_CHECK(QStringView(split).sliced(at + 5).startsWith(u"\r\n"));
    for (qsizetype at = split.indexOf(QStringLiteral("</loc>")); at >= 0;
         at = split.indexOf(QStringLiteral("</loc>"), at + 1))
        FUZZ_CHECK(at >= 2 && QStringView(split).sliced(at - 2, 2) == u"\r\n");
    FUZZ_CHECK(unsplit(split) == lowerTags(text));
    return 0;
}
