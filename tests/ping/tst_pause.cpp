#include "ping/pause.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTest>
#include <QTimer>

#include <sys/resource.h>

using namespace ping;

namespace {

// User and system time of the whole process so far.
double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
            + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

} // namespace

class tst_Pause : public QObject
{
    Q_OBJECT

private slots:
    // Never ends before its time, whether or not work arrives meanwhile.
    void lastsAtLeastItsTime_data()
    {
        QTest::addColumn<int>("ms");
        QTest::addColumn<bool>("withWork");
        QTest::newRow("1 ms") << 1 << false;
        QTest::newRow("quiet 250 ms") << 250 << false;
        QTest::newRow("250 ms with timers and posted work") << 250 << true;
        QTest::newRow("one second with work") << 1000 << true;
    }

    void lastsAtLeastItsTime()
    {
        QFETCH(int, ms);
        QFETCH(bool, withWork);

        QObject context;
        QStringList done;
        if (withWork) {
            // Work that wakes the loop early must not end the pause early.
            QMetaObject::invokeMethod(
                    &context, [&] { done << "posted"; }, Qt::QueuedConnection);
            QTimer::singleShot(ms / 10, Qt::PreciseTimer, &context, [&] { done << "timer"; });
        }
        QElapsedTimer clock;
        clock.start();
        WaitProcessingMessages(ms);
        const qint64 elapsed = clock.elapsed();
        QVERIFY2(elapsed >= ms, qPrintable(QString::number(elapsed)));
        if (withWork)
            QCOMPARE(done, (QStringList{"posted", "timer"}));
    }

    // ms <= 0 returns at once and handles nothing.
    void nothingForZeroOrLess_data()
    {
        QTest::addColumn<int>("ms");
        QTest::newRow("zero") << 0;
        QTest::newRow("negative") << -5;
    }

    void nothingForZeroOrLess()
    {
        QFETCH(int, ms);
        bool handled = false;
        QObject context;
        QMetaObject::invokeMethod(
                &context, [&] { handled = true; }, Qt::QueuedConnection);
        WaitProcessingMessages(ms);
        QVERIFY(!handled);
        QCoreApplication::processEvents(); // drain before the context goes
        QVERIFY(handled);
    }

    // A command still running at the deadline (a modal box: a nested loop)
    // holds the pause until it returns; the pause then ends.
    void nestedLoopProlongsThePause()
    {
        bool nestedDone = false;
        QObject context;
        QTimer::singleShot(10, Qt::PreciseTimer, &context, [&] {
            QEventLoop nested;
            QTimer::singleShot(400, Qt::PreciseTimer, &nested, &QEventLoop::quit);
            nested.exec();
            nestedDone = true;
        });
        QElapsedTimer clock;
        clock.start();
        WaitProcessingMessages(100);
        QVERIFY(nestedDone);
        QVERIFY2(clock.elapsed() >= 410, qPrintable(QString::number(clock.elapsed())));
    }

    // A pause inside a pause (a second command running in the first).
    void pauseInsideAPause()
    {
        qint64 innerEnd = -1;
        QElapsedTimer clock;
        clock.start();
        QObject context;
        QTimer::singleShot(0, &context, [&] {
            WaitProcessingMessages(200);
            innerEnd = clock.elapsed();
        });
        WaitProcessingMessages(50);
        QVERIFY(innerEnd >= 200);
        QVERIFY(clock.elapsed() >= innerEnd);
    }

    // The pause sleeps: over one real second the process uses a small share
    // of a core (a loop polling for events would use all of it).
    void sleepsInsteadOfPolling()
    {
        const double cpuBefore = cpuSeconds();
        QElapsedTimer clock;
        clock.start();
        WaitProcessingMessages(1000);
        const qint64 wall = clock.elapsed();
        const double cpu = cpuSeconds() - cpuBefore;
        QVERIFY2(wall >= 1000, qPrintable(QString::number(wall)));
        QVERIFY2(cpu < 0.1, qPrintable(QString::number(cpu)));
    }
};

QTEST_GUILESS_MAIN(tst_Pause)
#include "tst_pause.moc"
