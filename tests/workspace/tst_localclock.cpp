#include "workspace/localclock.h"
#include "workspace/runrecord.h"

#include <QTest>

#include <ctime>

using namespace workspace;

namespace {

QDateTime utc(int month, int day, int hour, int minute, int second)
{
    return QDateTime(QDate(2026, month, day), QTime(hour, minute, second), Qt::UTC);
}

} // namespace

class tst_LocalClock : public QObject
{
    Q_OBJECT

    QByteArray m_savedZone;

    void useZone(const QByteArray &zone)
    {
        qputenv("TZ", zone);
        tzset();
    }

private slots:
    void initTestCase() { m_savedZone = qgetenv("TZ"); }
    void cleanupTestCase()
    {
        if (m_savedZone.isNull())
            qunsetenv("TZ");
        else
            qputenv("TZ", m_savedZone);
        tzset();
    }

    // One clock asked in this order, as a run asks it line by line: the
    // offset taken once changes at the zone's transitions, also when the
    // clock is set back across one.
    void acrossTransitions()
    {
        useZone("Europe/Berlin");
        LocalClock clock;
        const QList<std::pair<QDateTime, QString>> moments = {
                {utc(3, 29, 0, 59, 59), "2026-03-29T01:59:59+01:00"},
                {utc(3, 29, 1, 0, 0), "2026-03-29T03:00:00+02:00"},
                {utc(7, 1, 12, 0, 0), "2026-07-01T14:00:00+02:00"},
                {utc(10, 25, 0, 59, 59), "2026-10-25T02:59:59+02:00"},
                {utc(10, 25, 1, 0, 0), "2026-10-25T02:00:00+01:00"},
                {utc(3, 29, 0, 0, 0), "2026-03-29T01:00:00+01:00"}, // set back
                {utc(12, 18, 18, 2, 3), "2026-12-18T19:02:03+01:00"},
        };
        QStringList seen;
        QStringList expected;
        for (const auto &[moment, text] : moments) {
            seen << RunRecordTime(clock.at(moment));
            expected << text;
        }
        QCOMPARE(seen, expected);
    }

    void zoneWithoutTransitions()
    {
        useZone("UTC");
        LocalClock clock;
        QCOMPARE(RunRecordTime(clock.at(utc(3, 29, 1, 0, 0))), QString("2026-03-29T01:00:00+00:00"));
        QCOMPARE(RunRecordTime(clock.at(utc(7, 1, 12, 0, 0))), QString("2026-07-01T12:00:00+00:00"));
    }

    // Now is now: the same wall clock as the system's local time.
    void nowIsTheLocalTime()
    {
        useZone("Europe/Berlin");
        LocalClock clock;
        const QDateTime before = QDateTime::currentDateTime();
        const QDateTime now = clock.now();
        const QDateTime after = QDateTime::currentDateTime();
        QVERIFY(before <= now && now <= after);
        QCOMPARE(now.offsetFromUtc(), now.toLocalTime().offsetFromUtc());
    }
};

QTEST_GUILESS_MAIN(tst_LocalClock)
#include "tst_localclock.moc"
