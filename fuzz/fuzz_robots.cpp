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

// The sitemaps the harvest takes from a robots.txt text: those it resolved
// and those that name no address, each in its order; none when it found no
// "Sitemap:" line (then the text is read as another kind).
struct Named
{
    QStringList resolved;
    QStringList bad;

    bool operator==(const Named &other) const { return resolved == other.resolved && bad == other.bad; }
};

Named robotsSitemaps(const QString &body)
{
    try {
        const HarvestResult result = HarvestSitemapText(QStringLiteral("# robots.txt\n") + body, HarvestScan::Best,
                                                        MaxHarvestEntries, QStringLiteral("http://a.test/robots.txt"));
        return {result.sitemaps, result.badSitemaps};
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
    const Named sitemaps = robotsSitemaps(body);
    FUZZ_CHECK(robotsSitemaps(body) == sitemaps);
    for (const QString &sitemap : sitemaps.resolved + sitemaps.bad) {
        FUZZ_CHECK(!sitemap.isEmpty());
        FUZZ_CHECK(sitemap == sitemap.trimmed());
        FUZZ_CHECK(!hasAsciiSpace(sitemap));
        FUZZ_CHECK(!sitemap.contains(u'#')); // a comment is never part of a value
    }

    // The reader goes line by line: each line on its own names what it
    // names in the whole text ...
    const QStringList lines = workspace::TextListLines(body);
    Named lineByLine;
    for (const QString &line : lines) {
        const Named named = robotsSitemaps(line);
        lineByLine.resolved += named.resolved;
        lineByLine.bad += named.bad;
    }
    FUZZ_CHECK(lineByLine == sitemaps);
    // ... and a line may end in CR LF, LF or CR alone (RFC 9309, 2.2).
    for (const QString &lineBreak : {QStringLiteral("\r\n"), QStringLiteral("\n"), QStringLiteral("\r")})
        FUZZ_CHECK(robotsSitemaps(lines.join(lineBreak)) == sitemaps);
    return 0;
}
