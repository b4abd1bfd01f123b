// The robots.txt reader inside the harvest: a robots.txt names its sitemaps
// in "Sitemap:" lines. The input follows a comment line, so the document is
// never taken for XML.
#include "common/apperror.h"
#include "fuzzcheck.h"
#include "sitemap/harvest.h"
#include "workspace/linelistfile.h"

#include <cstddef>
#include <cstdint>

using namespace sitemap;

namespace {

// The sitemaps the harvest takes from a robots.txt text; none when it
// found no "Sitemap:" line (then the text is read as another kind).
QStringList robotsSitemaps(const QString &body)
{
    try {
        const HarvestResult result = HarvestSitemapText(QStringLiteral("# robots.txt\n") + body);
        return result.kind == EntryKind::Sitemaps ? result.entries : QStringList();
    } catch (const AppError &) {
        FUZZ_CHECK(!"the harvest of a short robots.txt failed");
    }
    return {};
}

bool hasAsciiSpace(const QString &text)
{
    for (const QChar ch : text) {
        if (ch == u' ' || ch == u'\t' || ch == u'\r' || ch == u'\n' || ch == u'\v' || ch == u'\f')
            return true;
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString body = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const QStringList sitemaps = robotsSitemaps(body);
    FUZZ_CHECK(robotsSitemaps(body) == sitemaps);
    for (const QString &sitemap : sitemaps) {
        FUZZ_CHECK(!sitemap.isEmpty());
        FUZZ_CHECK(sitemap == sitemap.trimmed());
        FUZZ_CHECK(!hasAsciiSpace(sitemap));
    }

    // The reader goes line by line: each line on its own names what it
    // names in the whole text ...
    const QStringList lines = workspace::TextListLines(body);
    QStringList lineByLine;
    for (const QString &line : lines)
        lineByLine += robotsSitemaps(line);
    FUZZ_CHECK(lineByLine == sitemaps);
    // ... and a line may end in CR LF, LF or CR alone (RFC 9309, 2.2).
    for (const QString &lineBreak : {QStringLiteral("\r\n"), QStringLiteral("\n"), QStringLiteral("\r")})
        FUZZ_CHECK(robotsSitemaps(lines.join(lineBreak)) == sitemaps);
    return 0;
}
