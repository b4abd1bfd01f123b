// Ends the application's event loops, so it has a program of its own.

#include "common/apperror.h"
#include "http/httpclient.h"
#include "support/rawserver.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

using namespace http;

class TestProgramEnd : public QObject
{
    Q_OBJECT

private slots:
    // Once the program is told to end, no event loop runs any more; a request
    // under way then fails at once instead of spinning until its time-out.
    void requestUnderWay()
    {
        RawServer server;
        QVERIFY(server.start());
        ScriptedReply silent;
        silent.silent = true;
        server.replies = {silent};
        HttpClientOptions options;
        options.readTimeoutMs = 60000;
        HttpClient client(options);
        QTimer::singleShot(100, &client, [] { QCoreApplication::exit(0); });
        QElapsedTimer timer;
        timer.start();
        QString error;
        try {
            client.Post(server.url(QStringLiteral("/RPC2")), "<x/>", HttpClient::Version::Http10);
        } catch (const AppError &e) {
            error = e.message();
        }
        QCOMPARE(error, QStringLiteral("Socket Error # 10060\r\nConnection timed out."));
        QVERIFY(timer.elapsed() < 30000);
        QVERIFY(!client.hasOpenConnection());
    }
};

QTEST_GUILESS_MAIN(TestProgramEnd)
#include "tst_programend.moc"
