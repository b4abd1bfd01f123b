// The window with long URL lists: the real TForm1, offscreen, at 10,000,
// 100,000 and 1,000,000 URLs. Each step is timed beside its floor, the time a
// bare text box with the URL list's settings takes for setPlainText() of the
// same list, in turns with it (best of a few turns each):
// - harvest: "Crawle" under the file name, from the click to the title;
// - project load: the change of the project field to a stored project;
// - "Starte Ping" to the first request reaching a ping service on 127.0.0.1
//   (the run stores the project first);
// - peak memory of the harvest above the memory before it, over the sitemap
//   file's size, beside the floor's (setPlainText() into the bare box).
// Targets: harvest and load at most 1.25 x the floor at every size, the first
// request within 0.5 s at a million URLs, the harvest's peak memory at most
// 4 x the file, and at most 12 x from 100,000 to 1,000,000 URLs for every step.

#include "app/memotext.h"
#include "app/projectcombobox.h"
#include "app/tform1.h"
#include "sitemap/harvest.h"
#include "workspace/linelistfile.h"

#include "support/rawserver.h"
#include "support/serverthread.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <limits>
#include <vector>

using namespace Qt::StringLiterals;

// The harvest core, wherever its namespace is.
namespace sitemap { }
using namespace sitemap;

namespace {

struct Size
{
    int urls;
    int turns; // turns of floor and step, best of each
};
constexpr Size Sizes[] = {{10'000, 5}, {100'000, 3}, {1'000'000, 2}};

constexpr double TargetStepOverFloor = 1.25;
constexpr double TargetFirstRequestSeconds = 0.5;
constexpr double TargetPeakOverFile = 4.0;
constexpr double TargetGrowth = 12.0;
constexpr int FirstRequestTimeoutMs = 120'000;

const QString ProjectName = u"bench"_s;

qint64 nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
}

// When the first request of a turn arrived (0: none yet).
std::atomic<qint64> g_firstRequestNs{0};

// Notes the arrival of each request and answers it with a short XML-RPC reply.
// The ping service: notes when the first request came, accepts each.
ScriptedReply acceptPing(const QByteArray &)
{
    qint64 none = 0;
    g_firstRequestNs.compare_exchange_strong(none, nowNs());
    return ScriptedReply::ok("<?xml version=\"1.0\"?><methodResponse><params><param><value><struct>"
                             "<member><name>flerror</name><value><boolean>0</boolean></value></member>"
                             "</struct></value></param></params></methodResponse>");
}

// Resident memory of this process in kilobytes, from /proc/self/status.
qint64 statusKb(const char *field)
{
    QFile status(u"/proc/self/status"_s);
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(qsizetype(qstrlen(field))).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

// Starts a new peak of the resident memory (Linux 4.0 and later).
bool resetPeak()
{
    QFile clear(u"/proc/self/clear_refs"_s);
    return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
}

double msSince(const QElapsedTimer &timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

QString url(int i)
{
    return u"https://www.example.org/section-%1/page-%2.html"_s.arg(i % 97).arg(i);
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

void showError(const QString &caption, const QString &text)
{
    std::fprintf(stderr, "error box \"%s\": %s\n", qPrintable(caption), qPrintable(text));
}

struct Figures
{
    double harvestMs = std::numeric_limits<double>::infinity();
    double harvestFloorMs = std::numeric_limits<double>::infinity();
    double loadMs = std::numeric_limits<double>::infinity();
    double loadFloorMs = std::numeric_limits<double>::infinity();
    double firstRequestMs = std::numeric_limits<double>::infinity();
    double peakMb = 0; // the harvest's peak above the memory before it
    double peakAbsMb = 0; // the process's peak during the harvest
    double floorPeakMb = 0; // the floor's peak above the memory before it
    double rawMs = 0; // the box's own text
    double encodeMs = 0; // that text as the bytes of "urls.txt"
    double memoTextMs = 0; // the box's text as line-list text
    double coreMs = 0; // parts of one harvest: the core,
    double tmpTxtMs = 0; // "tmp.txt",
    double listTextMs = 0; // the list text,
    double setMemoMs = 0; // into the text box
    double sitemapMb = 0;
    bool linesOk = true;
};

const char *verdict(bool met)
{
    return met ? "met" : "MISSED";
}

Figures benchSize(const Size &size, quint16 port)
{
    Figures f;
    QTemporaryDir dir;
    const QString appDir = dir.path() + u'/';

    QByteArray sitemap = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                         "<urlset xmlns=\"http://www.sitemaps.org/schemas/sitemap/0.9\">\n";
    QString boxText; // the list as the text box holds it
    QByteArray urlsFile;
    for (int i = 0; i < size.urls; ++i) {
        const QString u = url(i);
        sitemap += "<url><loc>" + u.toLatin1() + "</loc></url>\n";
        boxText += u + u'\n';
        urlsFile += u.toLatin1() + "\r\n";
    }
    sitemap += "</urlset>\n";
    const QString sitemapPath = appDir + u"sitemap.xml"_s;
    writeFile(sitemapPath, sitemap);
    f.sitemapMb = double(sitemap.size()) / (1024.0 * 1024.0);
    const double urlsMb = double(urlsFile.size()) / (1024.0 * 1024.0);
    sitemap.clear();
    sitemap.squeeze();
    QDir(appDir).mkpath(u"projekte/"_s + ProjectName);
    writeFile(appDir + u"projekte/"_s + ProjectName + u"/urls.txt"_s, urlsFile);
    writeFile(appDir + u"projekte/"_s + ProjectName + u"/sitemaps.txt"_s, "http://www.example.org/sitemap.xml\r\n");
    urlsFile.clear();
    urlsFile.squeeze();

    TForm1Options options;
    options.errorBox = &showError;
    TForm1 form(appDir, options);
    form.show();
    form.Edit1->setText(sitemapPath);
    form.ListBox1->clear();
    form.ListBox1->addItem(u"http://127.0.0.1:%1/RPC2"_s.arg(port));
    form.ListBox1->setCurrentRow(0);
    form.projekte->setEditText(ProjectName);

    // The floor: a bare box with the URL list's settings, as large.
    QPlainTextEdit floor;
    floor.setFont(form.Memo1->font());
    floor.setLineWrapMode(QPlainTextEdit::NoWrap);
    floor.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    floor.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    floor.setTabChangesFocus(true);
    floor.resize(form.Memo1->size());
    floor.show();
    QCoreApplication::processEvents();

    auto timeFloor = [&] {
        QElapsedTimer t;
        t.start();
        floor.setPlainText(boxText);
        return msSince(t);
    };

    for (int turn = 0; turn < size.turns; ++turn) {
        f.harvestFloorMs = std::min(f.harvestFloorMs, timeFloor());
        QElapsedTimer t;
        t.start();
        form.Button3->click();
        f.harvestMs = std::min(f.harvestMs, msSince(t));
        f.linesOk = f.linesOk && MemoLineCount(form.Memo1) == size.urls
                && form.windowTitle().endsWith(u" %1 Links gefunden"_s.arg(size.urls));
        QCoreApplication::processEvents();
    }

    // Where the harvest's time goes: the core, "tmp.txt", the list text, the
    // text box.
    {
        QElapsedTimer part;
        part.start();
        const HarvestResult result = HarvestSitemapFile(sitemapPath);
        f.coreMs = msSince(part);
        part.start();
        workspace::SaveScratchLineListFile(appDir + u"tmp.txt"_s, result.splitText);
        f.tmpTxtMs = msSince(part);
        part.start();
        const QString text = result.pages.text; // the scan wrote it as it went
        f.listTextMs = msSince(part);
        part.start();
        SetMemoText(form.Memo1, text);
        f.setMemoMs = msSince(part);
    }

    for (int turn = 0; turn < size.turns; ++turn) {
        // Both boxes start empty: the load replaces a short list, as after a
        // start.
        floor.clear();
        f.loadFloorMs = std::min(f.loadFloorMs, timeFloor());
        form.Memo1->clear();
        QElapsedTimer t;
        t.start();
        form.runCommand([&] { form.projekteChange(); });
        f.loadMs = std::min(f.loadMs, msSince(t));
        f.linesOk = f.linesOk && MemoLineCount(form.Memo1) == size.urls;
        QCoreApplication::processEvents();
    }

    for (int turn = 0; turn < size.turns; ++turn) {
        g_firstRequestNs = 0;
        // The stop waits for the first event loop of the run (its request),
        // so the run ends after its first pause.
        QTimer::singleShot(0, &form, [&] { form.Button2->click(); });
        const qint64 start = nowNs();
        form.StartePing1->trigger();
        QElapsedTimer waited;
        waited.start();
        while (g_firstRequestNs == 0 && waited.elapsed() < FirstRequestTimeoutMs)
            QThread::msleep(1);
        if (g_firstRequestNs != 0)
            f.firstRequestMs = std::min(f.firstRequestMs, double(g_firstRequestNs - start) / 1e6);
    }

    // Where the run's start goes: the URL list read from the box and encoded
    // for "urls.txt" (and, for comparison, the list as line-list text).
    QElapsedTimer part;
    part.start();
    const QString raw = MemoSeparatedText(form.Memo1).value_or(QString());
    f.rawMs = msSince(part);
    part.start();
    const qsizetype encoded = workspace::EncodeLineListText(raw, MemoLineSeparator).size();
    f.encodeMs = msSince(part);
    part.start();
    const QString listText = MemoText(form.Memo1);
    f.memoTextMs = msSince(part);
    f.linesOk = f.linesOk && encoded == listText.size() && raw.size() + size.urls == listText.size();

    // Memory: everything but the window let go, then the floor's
    // setPlainText() and one harvest, each with a fresh peak.
    auto releaseAll = [&] {
        floor.clear();
        form.Memo1->clear();
        form.Memo3->clear();
        QCoreApplication::processEvents();
        malloc_trim(0);
    };
    releaseAll();
    qint64 beforeKb = statusKb("VmRSS:");
    if (resetPeak()) {
        floor.setPlainText(boxText);
        f.floorPeakMb = double(statusKb("VmHWM:") - beforeKb) / 1024.0;
    }
    boxText = QString();
    releaseAll();
    beforeKb = statusKb("VmRSS:");
    if (resetPeak()) {
        form.Button3->click();
        const qint64 peakKb = statusKb("VmHWM:");
        f.peakMb = double(peakKb - beforeKb) / 1024.0;
        f.peakAbsMb = double(peakKb) / 1024.0;
    }

    std::printf("%d URLs (sitemap %.1f MB, urls.txt %.1f MB)\n", size.urls, f.sitemapMb, urlsMb);
    const double harvestRatio = f.harvestMs / f.harvestFloorMs;
    std::printf("  harvest click to title   %9.1f ms   floor %9.1f ms   %5.2f x   target <= %.2f x: %s\n", f.harvestMs,
                f.harvestFloorMs, harvestRatio, TargetStepOverFloor, verdict(harvestRatio <= TargetStepOverFloor));
    std::printf("                           (one harvest in parts: core %.1f ms, tmp.txt %.1f ms, list text %.1f ms, "
                "into the box %.1f ms)\n",
                f.coreMs, f.tmpTxtMs, f.listTextMs, f.setMemoMs);
    const double loadRatio = f.loadMs / f.loadFloorMs;
    std::printf("  project load             %9.1f ms   floor %9.1f ms   %5.2f x   target <= %.2f x: %s\n", f.loadMs,
                f.loadFloorMs, loadRatio, TargetStepOverFloor, verdict(loadRatio <= TargetStepOverFloor));
    std::printf("  Starte Ping to request   %9.1f ms   (of which the list: box text %.1f ms, encoded for urls.txt "
                "%.1f ms; as line-list text it would take %.1f ms)\n",
                f.firstRequestMs, f.rawMs, f.encodeMs, f.memoTextMs);
    if (f.peakAbsMb > 0) {
        std::printf("  harvest peak memory      %9.1f MB   floor %9.1f MB   %5.2f x the file (floor %.2f x)   "
                    "target <= %.1f x: %s\n",
                    f.peakMb, f.floorPeakMb, f.peakMb / f.sitemapMb, f.floorPeakMb / f.sitemapMb, TargetPeakOverFile,
                    verdict(f.peakMb / f.sitemapMb <= TargetPeakOverFile));
        std::printf("                           (above the %.1f MB before; peak RSS of the process %.0f MB)\n",
                    double(beforeKb) / 1024.0, f.peakAbsMb);
    } else {
        std::printf("  harvest peak memory      not measured (no /proc/self/clear_refs)\n");
    }
    if (!f.linesOk)
        std::printf("  WRONG: the URL list did not hold %d lines after a step\n", size.urls);
    std::fflush(stdout);
    return f;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);

    QThread serverThread;
    auto *server = new RawServer;
    server->respond = &acceptPing;
    const quint16 port = ListenInThread(server, serverThread);
    if (port == 0) {
        std::fprintf(stderr, "cannot listen on 127.0.0.1\n");
        return 1;
    }

    // Sizes may be named on the command line (URL counts); the growth
    // figures need the two largest of the default ones.
    std::vector<Size> sizes(std::begin(Sizes), std::end(Sizes));
    if (argc > 1) {
        sizes.clear();
        sizes.reserve(size_t(argc - 1));
        for (int i = 1; i < argc; ++i)
            sizes.push_back({QByteArray(argv[i]).toInt(), 2});
    }
    std::vector<Figures> figures;
    figures.reserve(sizes.size());
    for (const Size &size : sizes)
        figures.push_back(benchSize(size, port));

    serverThread.quit();
    serverThread.wait();
    if (argc > 1)
        return 0;

    bool allMet = true;
    for (const Figures &f : figures) {
        allMet = allMet && f.linesOk && f.harvestMs / f.harvestFloorMs <= TargetStepOverFloor
                && f.loadMs / f.loadFloorMs <= TargetStepOverFloor
                && (f.peakAbsMb <= 0 || f.peakMb / f.sitemapMb <= TargetPeakOverFile);
    }
    const Figures &mid = figures[1];
    const Figures &big = figures[2];
    const bool firstMet = big.firstRequestMs / 1000.0 <= TargetFirstRequestSeconds;
    std::printf("Starte Ping to the first request at 1,000,000 URLs: %.3f s, target <= %.1f s: %s\n",
                big.firstRequestMs / 1000.0, TargetFirstRequestSeconds, verdict(firstMet));
    const double growth[] = {big.harvestMs / mid.harvestMs, big.loadMs / mid.loadMs,
                             big.firstRequestMs / mid.firstRequestMs, mid.peakMb > 0 ? big.peakMb / mid.peakMb : 0};
    // The floor's own growth beside it: the steps that fill the box cannot
    // grow slower than setPlainText() does.
    const double floorGrowth[] = {big.harvestFloorMs / mid.harvestFloorMs, big.loadFloorMs / mid.loadFloorMs, 0,
                                  mid.floorPeakMb > 0 ? big.floorPeakMb / mid.floorPeakMb : 0};
    const char *names[] = {"harvest", "project load", "Starte Ping to request", "harvest peak memory"};
    bool growthMet = true;
    for (int i = 0; i < 4; ++i) {
        const bool met = growth[i] <= TargetGrowth;
        growthMet = growthMet && met;
        std::printf("growth 100,000 -> 1,000,000 URLs, %-22s %6.2f x, target <= %.0f x: %s", names[i], growth[i],
                    TargetGrowth, verdict(met));
        if (floorGrowth[i] > 0)
            std::printf("   (floor %.2f x)", floorGrowth[i]);
        std::printf("\n");
    }
    allMet = allMet && firstMet && growthMet;
    std::printf("all targets: %s\n", allMet ? "met" : "not all met");
    return allMet ? 0 : 1;
}
