// A ping run of 10 URLs through the window (Button1Click) against a ping
// service on 127.0.0.1 served from a thread of this process, with the real
// one-second pauses. Prints the wall time and the process's CPU time during
// the run; the target is CPU under 2 % of wall, which shows that the pause
// sleeps in the event dispatcher instead of polling.

#include "app/memotext.h"
#include "app/tform1.h"
#include "support/rawserver.h"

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

#include <cstdio>
#include <memory>

namespace {

constexpr int kUrlCount = 10;
constexpr double kTargetCpuShare = 0.02;

// Every request, once read whole, gets a short XML-RPC reply.
ScriptedReply xmlRpcReply(const QByteArray &)
{
    const QByteArray body = "<?xml version=\"1.0\"?><methodResponse><params><param><value><struct>"
                            "<member><name>flerror</name><value><boolean>0</boolean></value></member>"
                            "</struct></value></param></params></methodResponse>";
    ScriptedReply reply;
    reply.bytes = "HTTP/1.0 200 OK\r\nContent-Type: text/xml\r\nContent-Length: " + QByteArray::number(body.size())
            + "\r\n\r\n" + body;
    return reply;
}

double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
            + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);

    QThread serverThread;
    auto *server = new RawServer;
    server->respond = &xmlRpcReply;
    server->moveToThread(&serverThread);
    QObject::connect(&serverThread, &QThread::finished, server, &QObject::deleteLater);
    serverThread.start();
    quint16 port = 0;
    QMetaObject::invokeMethod(
            server,
            [server, &port] {
                if (server->listen(QHostAddress::LocalHost, 0))
                    port = server->serverPort();
            },
            Qt::BlockingQueuedConnection);
    if (port == 0) {
        std::fprintf(stderr, "cannot listen on 127.0.0.1\n");
        return 1;
    }

    QTemporaryDir dir;
    QDir(dir.path()).mkdir(QStringLiteral("projekte"));
    TForm1 form(dir.path() + u'/');
    form.ListBox1->clear();
    form.ListBox1->addItem(QStringLiteral("http://127.0.0.1:%1/RPC2").arg(port));
    form.ListBox1->setCurrentRow(0);
    QString list;
    for (int i = 0; i < kUrlCount; ++i)
        list += QStringLiteral("http://www.example.org/seite-%1.html\r\n").arg(i);
    SetMemoText(form.Memo1, list);

    const double cpuBefore = cpuSeconds();
    QElapsedTimer clock;
    clock.start();
    form.StartePing1->trigger();
    const double wall = double(clock.nsecsElapsed()) / 1e9;
    const double cpu = cpuSeconds() - cpuBefore;

    serverThread.quit();
    serverThread.wait();

    const int replies = MemoLineCount(form.Memo3);
    const double share = cpu / wall;
    std::printf("ping run of %d URLs: wall %.3f s, CPU %.3f s (%.2f %% of wall), %d log lines, title \"%s\"\n",
                kUrlCount, wall, cpu, share * 100, replies, qPrintable(form.windowTitle()));
    const bool ok = share < kTargetCpuShare && replies >= kUrlCount;
    std::printf("target: CPU under %.0f %% of wall: %s\n", kTargetCpuShare * 100, ok ? "met" : "MISSED");
    return ok ? 0 : 1;
}
