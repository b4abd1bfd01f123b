// Harvest of a sitemap document: any bytes of a file (gzip included).
#include "common/apperror.h"
#include "fuzzcheck.h"
#include "sitemap/gunzip.h"
#include "sitemap/harvest.h"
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
    const QString decoded = DecodeLocText(raw);
    // References and CDATA wrappers only ever shrink.
    FUZZ_CHECK(decoded.size() <= raw.size());
    FUZZ_CHECK(decoded == decoded.trimmed());
    if (!raw.contains(u'&') && !raw.contains(QStringLiteral("<![CDATA[")) && !raw.contains(QStringLiteral("<!--"))
        && !raw.contains(QStringLiteral("<?")))
        FUZZ_CHECK(decoded == raw.trimmed());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    HarvestResult result;
    try {
        result = HarvestSitemapBytes(bytes, QStringLiteral("fuzz.xml"));
    } catch (const AppError &error) {
        // Only a broken gzip stream may fail, and it must say something.
        FUZZ_CHECK(IsGzipBytes(bytes));
        FUZZ_CHECK(!error.message().isEmpty());
        return 0;
    }
    if (IsGzipBytes(bytes))
        return 0; // the inflated text is not at hand here

    // Every scan, from the bytes and from the decoded text, gives the same.
    const QString decodedText = workspace::DecodeLineListBytes(bytes);
    for (const HarvestScan scan : {HarvestScan::Best, HarvestScan::Sse2, HarvestScan::Scalar}) {
        const HarvestResult fromBytes = HarvestSitemapBytes(bytes, QStringLiteral("fuzz.xml"), scan);
        FUZZ_CHECK(fromBytes.entries == result.entries);
        FUZZ_CHECK(fromBytes.splitText == result.splitText);
        const HarvestResult fromText = HarvestSitemapText(decodedText, scan);
        FUZZ_CHECK(fromText.entries == result.entries);
        FUZZ_CHECK(fromText.splitText == result.splitText);
    }

    const QString text = workspace::NormalizeLineBreaks(workspace::DecodeLineListBytes(bytes));
    checkDecodeLocText(text);
    // Nearly every document starts with "<?xml": without its processing
    // instructions the plain-text rule above applies to it too.
    if (text.contains(QStringLiteral("<?")))
        checkDecodeLocText(QString(text).replace(QStringLiteral("<?"), QStringLiteral("<_?")));

    // One entry, one line, nothing around it.
    for (const QString &entry : std::as_const(result.entries)) {
        FUZZ_CHECK(!entry.isEmpty());
        FUZZ_CHECK(entry == entry.trimmed());
        FUZZ_CHECK(!entry.contains(u'\r') && !entry.contains(u'\n'));
    }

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
