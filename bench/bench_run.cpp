// Ping runs of 10 URLs through the window (Button1Click) against a ping
// service on 127.0.0.1 served from a thread of this process, with the real
// one-second pauses. Prints the wall time and the process's CPU time during
// each run and per ping.
//
// 1. Short replies: the target is CPU under 2 % of wall, which shows that the
//    pause sleeps in the event dispatcher instead of polling, and reading
//    each reply costs next to nothing.
// 2. Replies of 1 MiB each: the log takes 64 KiB of each, so the run stays
//    cheap; prints the CPU time and the peak memory (target: CPU under 10 %
//    of wall).
// 3. A service that stalls: it reads each request and never answers, so
//    every ping waits for the read time-out (StallTimeoutMs) with the
//    progress dialog shown after its first 2 s; the dialog must cost next to
//    nothing. The wait itself wakes every 100 ms and costs about 3 ms of CPU
//    a second (target: at most TargetStallCpuPerSecondMs for each second of
//    the dialog, all of the run's CPU counted against it).
// 4. An IndexNow run of 25,000 URLs (three batches) through the window
//    against an endpoint on 127.0.0.1 that answers 202 at once, with the real
//    pauses: the wall time from the click to the run's end (target: 2.3 s),
//    and the CPU time of the run record, taken as the CPU of the same run
//    (without pauses) with the record less the CPU without it, the least of
//    a few turns each (target: 0.1 s).

#include "app/memotext.h"
#include "app/progressdialog.h"
#include "app/tform1.h"
#include "http/httpclient.h"
#include "ping/indexnowrequest.h"
#include "ping/pingrun.h"
#include "support/rawserver.h"
#include "support/serverthread.h"
#include "workspace/linelistfile.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QThread>

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>

namespace {

constexpr int UrlCount = 10;
constexpr double TargetCpuShare = 0.02;
constexpr qsizetype LargeReplyBytes = qsizetype(1024) * 1024;
constexpr double TargetLargeCpuShare = 0.10;
constexpr int StallUrlCount = 5;
// Each ping of the stalling run waits this long for its reply; the dialog
// shows for all but its first ProgressDialog::ShowAfterMs.
constexpr int StallTimeoutMs = 6000;
constexpr double TargetStallCpuPerSecondMs = 5.0;
constexpr int IndexNowUrlCount = 25'000;
constexpr double TargetIndexNowWallS = 2.3;
constexpr double TargetRecordCpuS = 0.1;
constexpr int RecordTurns = 3;
const QString IndexNowKey = QStringLiteral("abcdefgh");

// The length of the message in every reply.
std::atomic<qsizetype> g_messageBytes{20};

// Every request, once read whole, gets an XML-RPC reply.
ScriptedReply xmlRpcReply(const QByteArray & /*request*/)
{
    const QByteArray body = "<?xml version=\"1.0\"?><methodResponse><params><param><value><struct>"
                            "<member><name>flerror</name><value><boolean>0</boolean></value></member>"
                            "<member><name>message</name><value>"
            + QByteArray(g_messageBytes, 'x') + "</value></member></struct></value></param></params></methodResponse>";
    ScriptedReply reply;
    reply.bytes = "HTTP/1.0 200 OK\r\nContent-Type: text/xml\r\nContent-Length: " + QByteArray::number(body.size())
            + "\r\n\r\n" + body;
    return reply;
}

// A service that reads each request and never answers.
ScriptedReply stallingReply(const QByteArray & /*request*/)
{
    ScriptedReply silent;
    silent.silent = true;
    return silent;
}

// The endpoint and the site: the key file for a GET, 202 for every batch.
ScriptedReply indexNowReply(const QByteArray &request)
{
    ScriptedReply reply;
    reply.bytes = request.startsWith("GET ")
            ? "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n" + IndexNowKey.toLatin1() + "\r\n"
            : QByteArray("HTTP/1.1 202 Accepted\r\nContent-Length: 0\r\n\r\n");
    return reply;
}

double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
            + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double peakRssMb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

struct RunFigures
{
    double wall = 0;
    double cpu = 0;
    int logLines = 0;
    qsizetype logChars = 0;
    QString title;
};

// One run through the window, from the click to its end.
RunFigures windowRun(const QString &service, const QString &list, const TForm1Options &options = {})
{
    QTemporaryDir dir;
    QDir(dir.path()).mkdir(QStringLiteral("projekte"));
    TForm1 form(dir.path() + u'/', options);
    form.ListBox1->clear();
    form.ListBox1->addItem(service);
    form.ListBox1->setCurrentRow(0);
    SetMemoText(form.Memo1, list);

    RunFigures figures;
    const double cpuBefore = cpuSeconds();
    QElapsedTimer clock;
    clock.start();
    form.StartePing1->trigger();
    figures.wall = double(clock.nsecsElapsed()) / 1e9;
    figures.cpu = cpuSeconds() - cpuBefore;
    figures.logLines = MemoLineCount(form.Memo3);
    figures.logChars = MemoText(form.Memo3).size();
    figures.title = form.windowTitle();
    return figures;
}

RunFigures runOnce(quint16 port, int urlCount = UrlCount, const TForm1Options &options = {})
{
    QString list;
    for (int i = 0; i < urlCount; ++i)
        list += QStringLiteral("http://www.example.org/seite-%1.html\r\n").arg(i);
    return windowRun(QStringLiteral("http://127.0.0.1:%1/RPC2").arg(port), list, options);
}

void print(const char *name, const RunFigures &f, int urlCount = UrlCount)
{
    std::printf("%s: wall %.3f s, CPU %.3f s (%.2f %% of wall, %.1f ms per ping), log %d lines / %lld characters, "
                "title \"%s\"\n",
                name, f.wall, f.cpu, f.cpu / f.wall * 100, f.cpu / urlCount * 1000, f.logLines,
                static_cast<long long>(f.logChars), qPrintable(f.title));
}

QString indexNowList(quint16 port)
{
    QString list;
    for (int i = 0; i < IndexNowUrlCount; ++i)
        list += QStringLiteral("http://127.0.0.1:%1/seite-%2.html\r\n").arg(port).arg(i);
    return list;
}

QString indexNowService(quint16 port)
{
    return QStringLiteral("http://127.0.0.1:%1/indexnow?key=%2").arg(port).arg(IndexNowKey);
}

// The run without a window and without pauses, for the record's share.
class ListView : public ping::PingRunView
{
public:
    QStringList lines;
    QString service;
    std::optional<QString> selectedService() const override { return service; }
    QString templateText() const override { return {}; }
    void setTitle(const QString & /*suffix*/) override { }
    void addLog(const QString & /*text*/) override { }
    bool stopRequested() const override { return false; }
};

double indexNowCoreRunCpu(quint16 port, bool withRecord)
{
    QTemporaryDir dir;
    ListView view;
    view.lines = workspace::TextListLines(indexNowList(port));
    view.service = indexNowService(port);
    http::HttpClient client;
    ping::PingRunOptions options;
    options.pauseScale = 0;
    if (withRecord)
        options.recordPath = dir.filePath(QStringLiteral("protokoll.csv"));
    options.indexNow.post = [&client](const QString &endpoint, const QByteArray &body) {
        const http::HttpClient::PostStatus status = ping::PostIndexNowBatch(client, endpoint, body);
        return ping::IndexNowStatus{status.code, status.statusLine};
    };
    options.indexNow.keyFileServes
            = [&client](const QString &url, const QString &key) { return ping::KeyFileServesKey(client, url, key); };
    ping::PingRun run(
            view, [](const QString &, const QByteArray &) { return QString(); }, options);
    QString service = view.service;
    const ping::RunList list(view.lines);
    const double cpuBefore = cpuSeconds();
    const ping::PingRunSummary summary = run.run(list, service);
    const double cpu = cpuSeconds() - cpuBefore;
    if (summary.accepted != IndexNowUrlCount)
        std::fprintf(stderr, "IndexNow run accepted %d URLs\n", summary.accepted);
    return cpu;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);

    QThread serverThread;
    auto *server = new RawServer;
    server->respond = &xmlRpcReply;
    const quint16 port = ListenInThread(server, serverThread);
    if (port == 0) {
        std::fprintf(stderr, "cannot listen on 127.0.0.1\n");
        return 1;
    }

    const RunFigures small = runOnce(port);
    print("10 URLs, short replies", small);
    const bool smallOk = small.cpu / small.wall < TargetCpuShare && small.logLines >= UrlCount;
    std::printf("target: CPU under %.0f %% of wall: %s\n", TargetCpuShare * 100, smallOk ? "met" : "MISSED");

    g_messageBytes = LargeReplyBytes;
    const double rssBefore = peakRssMb();
    const RunFigures large = runOnce(port);
    print("10 URLs, 1 MiB replies", large);
    std::printf("peak RSS %.1f MB (%.1f MB before this run)\n", peakRssMb(), rssBefore);
    const bool largeOk = large.cpu / large.wall < TargetLargeCpuShare;
    std::printf("target: CPU under %.0f %% of wall: %s\n", TargetLargeCpuShare * 100, largeOk ? "met" : "MISSED");

    server->respond = &stallingReply;
    TForm1Options stallOptions;
    stallOptions.http.readTimeoutMs = StallTimeoutMs;
    const RunFigures stall = runOnce(port, StallUrlCount, stallOptions);
    print("5 URLs, service stalls (progress dialog shown)", stall, StallUrlCount);
    // All of the run's CPU counted against the time the dialog shows: an upper bound.
    const double stallPerSecondMs
            = stall.cpu * 1000 / (StallUrlCount * (StallTimeoutMs - ProgressDialog::ShowAfterMs) / 1000.0);
    const bool stallOk = stallPerSecondMs <= TargetStallCpuPerSecondMs;
    std::printf("CPU a second while the dialog shows: at most %.1f ms\n", stallPerSecondMs);
    std::printf("target: at most %.0f ms a second: %s\n", TargetStallCpuPerSecondMs, stallOk ? "met" : "MISSED");

    server->respond = &indexNowReply;
    const RunFigures indexNow = windowRun(indexNowService(port), indexNowList(port));
    std::printf("IndexNow, %d URLs through the window: wall %.3f s, CPU %.3f s, log %d lines, title \"%s\"\n",
                IndexNowUrlCount, indexNow.wall, indexNow.cpu, indexNow.logLines, qPrintable(indexNow.title));
    double withRecord = 1e9;
    double withoutRecord = 1e9;
    for (int turn = 0; turn < RecordTurns; ++turn) {
        withRecord = std::min(withRecord, indexNowCoreRunCpu(port, true));
        withoutRecord = std::min(withoutRecord, indexNowCoreRunCpu(port, false));
    }
    const double recordCpu = withRecord - withoutRecord;
    std::printf("IndexNow, %d URLs without pauses: CPU %.3f s with the record, %.3f s without: record %.3f s "
                "(%.2f us per line)\n",
                IndexNowUrlCount, withRecord, withoutRecord, recordCpu, recordCpu / IndexNowUrlCount * 1e6);
    const bool wallOk = indexNow.wall <= TargetIndexNowWallS;
    const bool recordOk = recordCpu <= TargetRecordCpuS;
    std::printf("target: wall at most %.1f s: %s\n", TargetIndexNowWallS, wallOk ? "met" : "MISSED");
    std::printf("target: record CPU at most %.1f s: %s\n", TargetRecordCpuS, recordOk ? "met" : "MISSED");

    serverThread.quit();
    serverThread.wait();
    return smallOk && largeOk && stallOk && wallOk && recordOk ? 0 : 1;
}
