// Harvest speed on a 50,000-URL sitemap (the protocol's limit per file), in
// the usual pretty-printed layout and as one line. The core harvest (decode +
// split + entries, from the bytes) is set beside a bare scan that only counts
// "<loc>" in the same buffer; the target is a ratio of at most 4.

#include "app/tform1.h"
#include "sitemap/harvest.h"
#include "workspace/linelistfile.h"

#include <QApplication>
#include <QDir>
#include <QPlainTextEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <limits>
#include <string_view>
#include <vector>

namespace {

constexpr int kUrlCount = 50000;
constexpr int kRuns = 15;
constexpr double kTargetRatio = 4.0;

QByteArray makeSitemap(bool pretty)
{
    const char *nl = pretty ? "\n" : "";
    const char *in1 = pretty ? "  " : "";
    const char *in2 = pretty ? "    " : "";
    QByteArray out;
    out.reserve(qsizetype(kUrlCount) * 200);
    out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
    out += nl;
    out += "<urlset xmlns=\"http://www.sitemaps.org/schemas/sitemap/0.9\">";
    out += nl;
    for (int i = 0; i < kUrlCount; ++i) {
        out += in1;
        out += "<url>";
        out += nl;
        out += in2;
        out += "<loc>https://www.example.org/section-" + QByteArray::number(i % 97) + "/page-"
            + QByteArray::number(i) + ".html</loc>";
        out += nl;
        out += in2;
        out += "<lastmod>2024-01-15</lastmod>";
        out += nl;
        out += in2;
        out += "<changefreq>weekly</changefreq>";
        out += nl;
        out += in2;
        out += "<priority>0.8</priority>";
        out += nl;
        out += in1;
        out += "</url>";
        out += nl;
    }
    out += "</urlset>";
    out += nl;
    return out;
}

// Best of kRuns, in milliseconds; the best run is the one least disturbed.
double bestMs(const std::function<void()> &work)
{
    std::vector<double> times;
    for (int i = 0; i < kRuns; ++i) {
        QElapsedTimer t;
        t.start();
        work();
        times.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    return *std::min_element(times.begin(), times.end());
}

qsizetype bareCount(const QByteArray &bytes)
{
    const std::string_view view(bytes.constData(), size_t(bytes.size()));
    qsizetype count = 0;
    for (size_t pos = view.find("<loc>"); pos != std::string_view::npos; pos = view.find("<loc>", pos + 5))
        ++count;
    return count;
}

double elapsedMs(const std::function<void()> &work)
{
    QElapsedTimer t;
    t.start();
    work();
    return double(t.nsecsElapsed()) / 1e6;
}

// The bare scan and the harvest taken in turns, best of kRuns each: on a
// shared machine the speed drifts over seconds, and timing the two at the
// same moments keeps the drift out of their ratio. first gets the time of
// the first harvest, which also pays for fresh memory.
void bestInTurns(const std::function<void()> &bare, const std::function<void()> &core, double &bareMs,
                 double &coreMs, double &firstCoreMs)
{
    bareMs = coreMs = std::numeric_limits<double>::infinity();
    for (int i = 0; i < kRuns; ++i) {
        bareMs = std::min(bareMs, elapsedMs(bare));
        const double ms = elapsedMs(core);
        if (i == 0)
            firstCoreMs = ms;
        coreMs = std::min(coreMs, ms);
    }
}

long peakRssKb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss; // kilobytes on Linux
}

volatile qsizetype g_sink; // keeps the work from being optimised away

bool benchLayout(const char *label, const QByteArray &bytes)
{
    const double mb = double(bytes.size()) / (1024.0 * 1024.0);
    qsizetype entries = 0;
    qsizetype expected = 0;
    double bare = 0;
    double core = 0;
    double firstCore = 0;
    bestInTurns([&] { g_sink = expected = bareCount(bytes); },
                [&] {
                    entries = HarvestSitemapBytes(bytes, QStringLiteral("sitemap.xml")).entries.size();
                    g_sink = entries;
                },
                bare, core, firstCore);

    // Where the core's time goes.
    // The same document as decoded text, the way a non-ASCII one goes.
    QString decoded;
    const double decode = bestMs([&] { decoded = workspace::DecodeLineListBytes(bytes); });
    const double harvest = bestMs([&] { g_sink = HarvestSitemapText(decoded).entries.size(); });

    // Most of a harvest's cost beside the bare scan is the split text: fresh
    // memory the size of it, written once, is timed here for comparison.
    const qsizetype splitUnits = HarvestSitemapBytes(bytes, QStringLiteral("sitemap.xml")).splitText.size();
    const double fresh = bestMs([&] {
        QString room(splitUnits, Qt::Uninitialized);
        std::fill_n(room.data(), room.size(), QChar(u' '));
        g_sink = room.size();
    });

    const double ratio = core / bare;
    std::printf("%s: %.2f MB, %lld entries (bare count %lld)\n", label, mb, qlonglong(entries),
                qlonglong(expected));
    std::printf("  bare <loc> scan   %8.2f ms  %8.0f MB/s\n", bare, mb / bare * 1000.0);
    std::printf("  core harvest      %8.2f ms  %8.0f MB/s   ratio %.2f (target <= %.1f)\n", core,
                mb / core * 1000.0, ratio, kTargetRatio);
    std::printf("  first harvest     %8.2f ms  (fresh memory for the split text)\n", firstCore);
    std::printf("  fresh memory for the split text (%.1f MB) written once: %.2f ms\n",
                double(splitUnits) * 2 / (1024.0 * 1024.0), fresh);
    std::printf("  as decoded text   %8.2f ms  (decode %.2f ms + harvest %.2f ms), ratio %.2f\n", decode + harvest,
                decode, harvest, (decode + harvest) / bare);
    return entries == kUrlCount && expected == kUrlCount;
}

void benchFile(const QString &path)
{
    qsizetype entries = 0;
    const double ms = bestMs([&] { entries = HarvestSitemapFile(path).entries.size(); });
    std::printf("  HarvestSitemapFile %7.2f ms  (%lld entries, from %s)\n", ms, qlonglong(entries),
                qPrintable(QDir::toNativeSeparators(path)));
}

// Through the window: Button3Click on the file at path, 50,000 lines into
// Memo1, target under 1 s. To be filled in once TForm1 exists.
// The whole command as a user starts it: "Crawle" under the file name, with
// the 50,000 lines going into the URL list. Target: under 1 s.
void benchWindowHarvest(const QString &path)
{
    QTemporaryDir workspace;
    TForm1 form(workspace.path() + QLatin1Char('/'));
    form.Edit1->setText(path);
    QElapsedTimer timer;
    timer.start();
    form.Button3->click();
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    std::printf("  through the window (Button3Click): %.1f ms, %d lines in Memo1, title \"%s\"\n", ms,
                form.Memo1->document()->blockCount() - 1, qPrintable(form.windowTitle()));
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QTemporaryDir dir;
    if (!dir.isValid()) {
        std::fprintf(stderr, "no temporary folder\n");
        return 1;
    }
    bool ok = true;
    for (const bool pretty : {true, false}) {
        const char *label = pretty ? "pretty-printed" : "one line";
        const QByteArray bytes = makeSitemap(pretty);
        ok = benchLayout(label, bytes) && ok;

        const QString path = dir.filePath(pretty ? "sitemap-pretty.xml" : "sitemap-line.xml");
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }
        file.close();
        benchFile(path);
        if (pretty)
            benchWindowHarvest(path);
    }
    std::printf("peak memory %ld KB\n", peakRssKb());
    return ok ? 0 : 1;
}
