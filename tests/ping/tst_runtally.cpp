/*
 * Checks that RunTally::timeLeftText estimates the rest of a run as the mean time per finished
 * item times the number still to do, rounded to whole seconds.
 */
#include "ping/runtally.h"

#include <QTest>

using namespace ping;

class tst_RunTally : public QObject
{
    Q_OBJECT

private slots:
    void timeLeft_data()
    {
        QTest::addColumn<qint64>("elapsedMs");
        QTest::addColumn<int>("done");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("text");
        QTest::newRow("half a second rounds up") << qint64(500) << 1 << 2 << " – noch 0:00:01";
        QTest::newRow("below half a second") << qint64(499) << 1 << 2 << " – noch 0:00:00";
        // 3300 ms for 3 is 1100 ms each; 47 are left, so 51700 ms, rounded to 52 s.
        QTest::newRow("mean of three") << qint64(3300) << 3 << 50 << " – noch 0:00:52";
        QTest::newRow("hours") << qint64(1000) << 1 << 50001 << " – noch 13:53:20";
        // Ten left at 10 hours each: the hours grow to three digits and do not wrap.
        QTest::newRow("past 99 hours") << qint64(36000000) << 1 << 11 << " – noch 100:00:00";
    }
    void timeLeft()
    {
        QFETCH(qint64, elapsedMs);
        QFETCH(int, done);
        QFETCH(int, count);
        QFETCH(QString, text);
        QCOMPARE(RunTally::timeLeftText(elapsedMs, done, count), text);
    }
};

QTEST_APPLESS_MAIN(tst_RunTally)
#include "tst_runtally.moc"
