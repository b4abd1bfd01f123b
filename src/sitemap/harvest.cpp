#include "sitemap/harvest.h"

#include "sitemap/gunzip.h"
#include "workspace/linelistfile.h"

namespace sitemap {

namespace {

HarvestResult fromScan(ScanOutput &&scan)
{
    return HarvestResult{std::move(scan.splitText), std::move(scan.entries)};
}

} // namespace

HarvestResult HarvestSitemapText(const QString &text, HarvestScan scan)
{
    return fromScan(ScanSitemapUnits(reinterpret_cast<const char16_t *>(text.constData()), text.size(), scan));
}

HarvestResult HarvestSitemapBytes(const QByteArray &bytes, const QString &name, HarvestScan scan)
{
    const QByteArray plain = IsGzipBytes(bytes) ? GunzipBytes(bytes, name) : bytes;
    // Most sitemaps are ASCII (addresses are percent-encoded); those need no
    // decoder and are harvested straight from the bytes.
    if (const auto ascii = AsciiLineListBody(plain))
        return fromScan(ScanSitemapUnits(ascii->data(), ascii->size(), scan));
    return HarvestSitemapText(DecodeLineListBytes(plain), scan);
}

HarvestResult HarvestSitemapFile(const QString &path, HarvestScan scan)
{
    return HarvestSitemapBytes(ReadFileBytes(path), path, scan);
}

} // namespace sitemap
