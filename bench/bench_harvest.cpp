// Harvest speed on a 50,000-URL sitemap (the protocol's limit per file), in
// the usual pretty-printed layout and as one line. The core harvest (decode +
// split + entries, from the bytes) is set beside a bare scan that only counts
// "<loc>" in the same buffer; the target is a ratio of at most 4. Beside the
// warm core figure: the cold first harvest of the process and the real entry
// point (file in, entries out), and the whole command through the window.
// A query-string site ("&amp;" in every address) beside a loop that only
// finds and copies each entry.
// Then a sitemap index of 10 children of 5,000 URLs each, served locally, and
// the harvest of a small gzip file that inflates to 22 million entries
// (refused at the entry limit: time and peak memory).

#include "app/tform1.h"
#include "common/apperror.h"
#include "http/httpclient.h"
#include "sitemap/harvest.h"
#include "sitemap/sitemapsource.h"
#include "support/rawserver.h"
#include "workspace/linelistfile.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <limits>
#include <string_view>
#include <vector>

using namespace sitemap;

namespace {

constexpr int UrlCount = 50000;
constexpr int Runs = 15;
constexpr double TargetRatio = 4.0;

QByteArray makeSitemap(bool pretty, bool query = false)
{
    const char *nl = pretty ? "\n" : "";
    const char *in1 = pretty ? "  " : "";
    const char *in2 = pretty ? "    " : "";
    QByteArray out;
    out.reserve(qsizetype(UrlCount) * 200);
    out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
    out += nl;
    out += "<urlset xmlns=\"http://www.sitemaps.org/schemas/sitemap/0.9\">";
    out += nl;
    for (int i = 0; i < UrlCount; ++i) {
        out += in1;
        out += "<url>";
        out += nl;
        out += in2;
        if (query)
            out += "<loc>https://www.example.org/index.php?section=" + QByteArray::number(i % 97)
                    + "&amp;page=" + QByteArray::number(i) + "</loc>";
        else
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

// Best of Runs, in milliseconds; the best run is the one least disturbed.
double bestMs(const std::function<void()> &work)
{
    std::vector<double> times;
    for (int i = 0; i < Runs; ++i) {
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

// The bare scan and the harvest taken in turns, best of Runs each: on a
// shared machine the speed drifts over seconds, and timing the two at the
// same moments keeps the drift out of their ratio. first gets the time of
// the first harvest, which also pays for fresh memory.
void bestInTurns(const std::function<void()> &bare, const std::function<void()> &core, double &bareMs, double &coreMs,
                 double &firstCoreMs)
{
    bareMs = coreMs = std::numeric_limits<double>::infinity();
    for (int i = 0; i < Runs; ++i) {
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

// The figure and, when it is above its target, the word "MISS" behind it.
const char *verdict(double value, double target)
{
    return value <= target ? "met" : "MISS";
}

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
                    entries = HarvestSitemapBytes(bytes, QStringLiteral("sitemap.xml")).pages.count;
                    g_sink = entries;
                },
                bare, core, firstCore);

    // Where the core's time goes.
    // The same document as decoded text, the way a non-ASCII one goes.
    QString decoded;
    const double decode = bestMs([&] { decoded = workspace::DecodeLineListBytes(bytes); });
    const double harvest = bestMs([&] { g_sink = HarvestSitemapText(decoded).pages.count; });

    // Most of a harvest's cost beside the bare scan is the split text: fresh
    // memory the size of it, written once, is timed here for comparison.
    // An ASCII document's split text is bytes.
    const qsizetype splitBytes = HarvestSitemapBytes(bytes, QStringLiteral("sitemap.xml")).splitText.size();
    const double fresh = bestMs([&] {
        QByteArray room(splitBytes, Qt::Uninitialized);
        std::fill_n(room.data(), room.size(), ' ');
        g_sink = room.size();
    });

    const double ratio = core / bare;
    std::printf("%s: %.2f MB, %lld entries (bare count %lld)\n", label, mb, qlonglong(entries), qlonglong(expected));
    std::printf("  bare <loc> scan   %8.2f ms  %8.0f MB/s\n", bare, mb / bare * 1000.0);
    std::printf("  core harvest      %8.2f ms  %8.0f MB/s   ratio %.2f (target <= %.1f: %s)\n", core,
                mb / core * 1000.0, ratio, TargetRatio, verdict(ratio, TargetRatio));
    std::printf("  first of the turns %7.2f ms  (fresh memory for the split text)\n", firstCore);
    std::printf("  fresh memory for the split text (%.1f MB) written once: %.2f ms\n",
                double(splitBytes) / (1024.0 * 1024.0), fresh);
    std::printf("  as decoded text   %8.2f ms  (decode %.2f ms + harvest %.2f ms), ratio %.2f\n", decode + harvest,
                decode, harvest, (decode + harvest) / bare);
    return entries == UrlCount && expected == UrlCount;
}

// A query-string site: "&amp;" in every address. The core harvest beside a
// memmem loop that copies each entry, as it stands, into a string of its own
// (decoding nothing); the target is a ratio of at most 1.5.
bool benchEntities()
{
    constexpr double EntitiesTargetRatio = 1.5;
    const QByteArray bytes = makeSitemap(true, true);
    qsizetype copied = 0;
    qsizetype entries = 0;
    double loop = 0;
    double core = 0;
    double first = 0;
    bestInTurns(
            [&] {
                const std::string_view view(bytes.constData(), size_t(bytes.size()));
                QStringList list;
                for (size_t open = view.find("<loc>"); open != std::string_view::npos;
                     open = view.find("<loc>", open)) {
                    open += 5;
                    const size_t close = view.find("</loc>", open);
                    if (close == std::string_view::npos)
                        break;
                    list.append(QString::fromLatin1(view.data() + open, qsizetype(close - open)));
                    open = close + 6;
                }
                g_sink = copied = list.size();
            },
            [&] { g_sink = entries = HarvestSitemapBytes(bytes, QStringLiteral("sitemap.xml")).pages.count; }, loop,
            core, first);
    const double ratio = core / loop;
    std::printf("\"&amp;\" in every address: %.2f MB, %lld entries\n", double(bytes.size()) / (1024.0 * 1024.0),
                qlonglong(entries));
    std::printf("  memmem loop copying each entry %7.2f ms\n", loop);
    std::printf("  core harvest      %8.2f ms   ratio %.2f (target <= %.1f: %s)\n", core, ratio, EntitiesTargetRatio,
                verdict(ratio, EntitiesTargetRatio));
    return entries == UrlCount && copied == UrlCount;
}

// The real entry point, file in and entries out: the read, the harvest and
// the release of what it made, best of Runs.
void benchFile(const QString &path)
{
    qsizetype entries = 0;
    const double ms = bestMs([&] { entries = HarvestSitemapFile(path).pages.count; });
    std::printf("  file in, entries out (HarvestSitemapFile) %7.2f ms  (%lld entries)\n", ms, qlonglong(entries));
}

// The first harvest of the process, file in and entries out: it pays for
// fresh memory everywhere, as a user's first click does.
void benchColdFile(const QString &path)
{
    qsizetype entries = 0;
    const double ms = elapsedMs([&] { entries = HarvestSitemapFile(path).pages.count; });
    std::printf("cold first harvest of the process (file in, entries out): %.2f ms, %lld entries\n", ms,
                qlonglong(entries));
}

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
    std::printf(
            "  through the window (Button3Click): %.1f ms (target < 1000 ms: %s), %d lines in Memo1, title \"%s\"\n",
            ms, verdict(ms, 999.999), form.Memo1->document()->blockCount() - 1, qPrintable(form.windowTitle()));
}

constexpr int IndexChildren = 10;
constexpr int UrlsPerChild = 5000;

QByteArray childSitemap(int child)
{
    QByteArray out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                     "<urlset xmlns=\"http://www.sitemaps.org/schemas/sitemap/0.9\">\n";
    for (int i = 0; i < UrlsPerChild; ++i)
        out += "  <url>\n    <loc>https://www.example.org/c" + QByteArray::number(child) + "/page-"
                + QByteArray::number(i) + ".html</loc>\n    <lastmod>2024-01-15</lastmod>\n  </url>\n";
    return out + "</urlset>\n";
}

// An index of IndexChildren children served by a local server: the core
// (index file in, the children downloaded and harvested, pages out) and the
// whole "Crawle" through the window.
void benchIndex()
{
    RawServer server;
    if (!server.start()) {
        std::fprintf(stderr, "no local server\n");
        return;
    }
    QByteArray index = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                       "<sitemapindex xmlns=\"http://www.sitemaps.org/schemas/sitemap/0.9\">\n";
    QList<QByteArray> children;
    for (int c = 0; c < IndexChildren; ++c) {
        index += "  <sitemap><loc>" + server.url(QStringLiteral("/child-%1.xml").arg(c)).toUtf8()
                + "</loc></sitemap>\n";
        children.append(childSitemap(c));
    }
    index += "</sitemapindex>\n";
    const auto script = [&](bool withIndex) {
        server.replies.clear();
        if (withIndex)
            server.replies.append(ScriptedReply::ok(index, ScriptedReply::After::KeepOpen));
        for (const QByteArray &child : std::as_const(children))
            server.replies.append(ScriptedReply::ok(child, ScriptedReply::After::KeepOpen));
    };

    http::HttpClient client;
    qsizetype pages = 0;
    const double core = bestMs([&] {
        script(false);
        HarvestResult top = HarvestSitemapBytes(index, QStringLiteral("index.xml"));
        SitemapSource source(client, HarvestScan::Best);
        pages = source.follow(std::move(top)).pages.count;
    });
    std::printf("index of %d children x %d URLs, served locally: core %.1f ms (%lld pages)\n", IndexChildren,
                UrlsPerChild, core, qlonglong(pages));

    QTemporaryDir workspace;
    TForm1 form(workspace.path() + QLatin1Char('/'));
    form.Sitemap->setText(server.url(QStringLiteral("/index.xml")));
    double window = std::numeric_limits<double>::infinity();
    for (int run = 0; run < 5; ++run) {
        script(true);
        window = std::min(window, elapsedMs([&] { form.Crawle->click(); }));
    }
    std::printf("  through the window (CrawleClick): %.1f ms, title \"%s\"\n", window, qPrintable(form.windowTitle()));
}

// gzip of count copies of unit, made in pieces so the plain text never
// stands whole in memory.
QByteArray gzipRepeated(const QByteArray &unit, qsizetype count)
{
    z_stream z{};
    deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 9, Z_DEFAULT_STRATEGY);
    const qsizetype perPiece = 65536;
    QByteArray piece;
    for (qsizetype i = 0; i < perPiece; ++i)
        piece += unit;
    QByteArray out;
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    for (qsizetype done = 0; done < count;) {
        const qsizetype now = std::min(perPiece, count - done);
        done += now;
        z.next_in = reinterpret_cast<Bytef *>(piece.data());
        z.avail_in = uInt(now * unit.size());
        const int flush = done == count ? Z_FINISH : Z_NO_FLUSH;
        do {
            z.next_out = reinterpret_cast<Bytef *>(buffer.data());
            z.avail_out = uInt(buffer.size());
            deflate(&z, flush);
            out.append(buffer.constData(), buffer.size() - z.avail_out);
        } while (z.avail_out == 0);
    }
    deflateEnd(&z);
    return out;
}

// The compressed bomb, harvested in a child process of its own so its peak
// memory is its own.
void benchBomb(const QString &path)
{
    const QByteArray packed = gzipRepeated("<loc>a</loc>", 22'000'000);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(packed) != packed.size())
        return;
    file.close();
    std::fflush(stdout);
    const pid_t child = fork();
    if (child == 0) {
        const long before = peakRssKb();
        QString outcome;
        const double ms = elapsedMs([&] {
            try {
                outcome = QStringLiteral("%1 entries").arg(HarvestSitemapFile(path).pages.count);
            } catch (const AppError &e) {
                outcome = e.message();
            }
        });
        std::printf("gzip bomb (%lld KB, 22,000,000 x <loc>a</loc>): %.0f ms, peak memory %ld MB (process before: "
                    "%ld MB)\n  -> %s\n",
                    qlonglong(packed.size() / 1024), ms, peakRssKb() / 1024, before / 1024, qPrintable(outcome));
        std::fflush(stdout);
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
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
    QStringList paths;
    QList<QByteArray> documents;
    for (const bool pretty : {true, false}) {
        documents.append(makeSitemap(pretty));
        const QString path
                = dir.filePath(pretty ? QStringLiteral("sitemap-pretty.xml") : QStringLiteral("sitemap-line.xml"));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(documents.back()) != documents.back().size()) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }
        file.close();
        paths.append(path);
    }
    benchColdFile(paths[0]);
    for (const bool pretty : {true, false}) {
        const char *label = pretty ? "pretty-printed" : "one line";
        const QByteArray &bytes = documents[pretty ? 0 : 1];
        const QString &path = paths[pretty ? 0 : 1];
        ok = benchLayout(label, bytes) && ok;
        benchFile(path);
        if (pretty)
            benchWindowHarvest(path);
    }
    ok = benchEntities() && ok;
    std::printf("peak memory %ld KB\n", peakRssKb());
    benchIndex();
    benchBomb(dir.filePath(QStringLiteral("bomb.xml.gz")));
    return ok ? 0 : 1;
}
