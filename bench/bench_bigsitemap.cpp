// Peak memory of harvesting a 100 MB sitemap that is one single line: the
// whole harvest (read, decode, split, entries) must stay within 6 times the
// file size above what the process held before. Prints the figures and
// exits 1 when the target is missed.

#include "sitemap/harvest.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <cstdio>

namespace {

constexpr qint64 FileBytes = qint64(100) * 1024 * 1024;
constexpr double TargetRatio = 6.0;

long peakRssKb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss; // kilobytes on Linux
}

// Written piece by piece so making the file does not raise the peak.
bool writeOneLineSitemap(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(R"(<?xml version="1.0" encoding="UTF-8"?><urlset>)");
    qint64 written = file.pos();
    qint64 n = 0;
    QByteArray piece;
    while (written < FileBytes - 16) {
        piece.clear();
        for (int i = 0; i < 1000; ++i, ++n)
            piece += "<url><loc>https://www.example.org/page/" + QByteArray::number(n) + ".html</loc></url>";
        written += file.write(piece.left(qsizetype(qMin<qint64>(piece.size(), FileBytes - 16 - written))));
    }
    file.write("</urlset>");
    return file.error() == QFileDevice::NoError;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("big.xml"));
    if (!writeOneLineSitemap(path)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return 2;
    }
    const double fileMb = double(QFile(path).size()) / (1024 * 1024);

    const long before = peakRssKb();
    qsizetype entries = 0;
    {
        const sitemap::HarvestResult result = sitemap::HarvestSitemapFile(path);
        entries = result.pages.count;
    }
    const long after = peakRssKb();

    const double usedMb = double(after - before) / 1024;
    const double ratio = usedMb / fileMb;
    std::printf("one-line sitemap %.1f MB, %lld entries: peak RSS +%.1f MB = %.2f x file size (target <= %.1f)\n",
                fileMb, static_cast<long long>(entries), usedMb, ratio, TargetRatio);
    return ratio <= TargetRatio ? 0 : 1;
}
