// Harvest of a sitemap document: any bytes of a file (gzip included).
#include "common/apperror.h"
#include "fuzzcheck.h"
#include "sitemap/gunzip.h"
#include "sitemap/harvest.h"
#include "workspace/linelistfile.h"

#include <QRegularExpression>

#include <cstddef>
#include <cstdint>

namespace {

// A second, independent reading of the element rule: the text between a
// <loc> and the next </loc> with no other <loc> in between.
QStringList referenceEntries(const QString &text)
{
    static const QRegularExpression element(QStringLiteral("<loc>((?:(?!<loc>).)*?)</loc>"),
                                            QRegularExpression::CaseInsensitiveOption
                                                | QRegularExpression::DotMatchesEverythingOption);
    // PCRE refuses text with a lone surrogate; match on a copy where each
    // is U+FFFD (same length, so the positions hold for the original).
    QString matchable = text;
    for (qsizetype i = 0; i < matchable.size(); ++i) {
        if (matchable[i].isHighSurrogate() && i + 1 < matchable.size() && matchable[i + 1].isLowSurrogate())
            ++i;
        else if (matchable[i].isSurrogate())
            matchable[i] = QChar::ReplacementCharacter;
    }
    QStringList entries;
    for (auto it = element.globalMatch(matchable); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        const QString entry = DecodeLocText(QStringView(text).sliced(match.capturedStart(1), match.capturedLength(1)));
        if (!entry.isEmpty())
            entries.append(entry);
    }
    return entries;
}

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
    if (!raw.contains(u'&') && !raw.contains(QStringLiteral("<![CDATA[")))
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

    const QString text = workspace::NormalizeLineBreaks(workspace::DecodeLineListBytes(bytes));
    checkDecodeLocText(text);

    for (const QString &entry : std::as_const(result.entries)) {
        FUZZ_CHECK(!entry.isEmpty());
        FUZZ_CHECK(entry == entry.trimmed());
    }
    FUZZ_CHECK(result.entries == referenceEntries(text));

    // Every tag stands on a line of its own, in lower case, and taking the
    // added breaks out gives back the document.
    const QString &split = result.splitText;
    for (qsizetype at = split.indexOf(QStringLiteral("<loc>")); at >= 0; at = split.indexOf(QStringLiteral("<loc>"), at + 1))
        FUZZ_CHECK(QStringView(split).sliced(at + 5).startsWith(u"\r\n"));
    for (qsizetype at = split.indexOf(QStringLiteral("</loc>")); at >= 0; at = split.indexOf(QStringLiteral("</loc>"), at + 1))
        FUZZ_CHECK(at >= 2 && QStringView(split).sliced(at - 2, 2) == u"\r\n");
    FUZZ_CHECK(unsplit(split) == lowerTags(text));
    return 0;
}
