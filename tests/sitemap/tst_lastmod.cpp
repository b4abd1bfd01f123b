// A lastmod value -> the instant it names, or none. Expected instants are
// ms since the epoch in UTC.

#include "sitemap/lastmod.h"

#include <QTest>

using namespace Qt::StringLiterals;
using sitemap::ReadLastmod;

namespace {

// Negative instants are valid results here, down to -62167219200000 for year 0, so 0 or -1 could
// not mark a missing one. The minimum of the type lies far below every expected value.
constexpr qint64 None = std::numeric_limits<qint64>::min(); // the row expects no instant

} // namespace

// Qt Test runs read_data() first, then calls read() once for each row added there, so a new case
// needs only a new row.
class tst_Lastmod : public QObject
{
    Q_OBJECT

private slots:
    void read_data()
    {
        // Column names and types must match the QFETCH lines in read(), and each row streams its
        // values in this order.
        QTest::addColumn<QString>("value");
        QTest::addColumn<qint64>("ms");

        // W3C Datetime: a value without a time names the start of its
        // period, in UTC.
        QTest::newRow("year") << u"2024"_s << Q_INT64_C(1704067200000);
        QTest::newRow("year-month") << u"2024-05"_s << Q_INT64_C(1714521600000);
        QTest::newRow("date") << u"2024-02-29"_s << Q_INT64_C(1709164800000);
        QTest::newRow("minutes-utc") << u"2024-05-06T07:08Z"_s << Q_INT64_C(1714979280000);
        QTest::newRow("minutes-east") << u"2024-05-06T07:08+02:00"_s << Q_INT64_C(1714972080000);
        // A western offset is added to reach UTC: 07:08:09 plus 5:30 gives 12:38:09.
        QTest::newRow("seconds-west") << u"2024-05-06T07:08:09-05:30"_s << Q_INT64_C(1714999089000);
        QTest::newRow("fraction-one-digit") << u"2024-05-06T07:08:09.5Z"_s << Q_INT64_C(1714979289500);
        // Digits beyond milliseconds are dropped: .123456 counts as 123 ms, and the +01:00 offset
        // takes one hour off.
        QTest::newRow("fraction-six-digits") << u"2024-05-06T07:08:09.123456+01:00"_s << Q_INT64_C(1714975689123);
        QTest::newRow("before-the-epoch") << u"1969-12-31T23:59:59Z"_s << Q_INT64_C(-1000);
        QTest::newRow("year-zero") << u"0000"_s << Q_INT64_C(-62167219200000);
        QTest::newRow("century-leap-year") << u"2000-02-29"_s << Q_INT64_C(951782400000);
        QTest::newRow("blanks-around") << u" \t2024-05\r\n"_s << Q_INT64_C(1714521600000);
        // RFC 3339 (Atom): lower-case letters, a leap second.
        QTest::newRow("rfc3339-lower-case") << u"2024-05-06t07:08:09z"_s << Q_INT64_C(1714979289000);
        // Second 60 is accepted and lands on the next midnight, 2017-01-01T00:00:00Z.
        QTest::newRow("rfc3339-leap-second") << u"2016-12-31T23:59:60Z"_s << Q_INT64_C(1483228800000);
        // RFC 822 / 1123 (RSS).
        QTest::newRow("rfc822-gmt") << u"Sat, 07 Sep 2002 00:00:01 GMT"_s << Q_INT64_C(1031356801000);
        // EST is five hours behind UTC, so the result is 18000000 ms later than in the GMT row.
        QTest::newRow("rfc822-named-zone") << u"Sat, 07 Sep 2002 00:00:01 EST"_s << Q_INT64_C(1031374801000);
        QTest::newRow("rfc822-numeric-zone-no-day-no-seconds")
                << u"7 sep 2002 10:11 +0200"_s << Q_INT64_C(1031386260000);
        QTest::newRow("rfc822-two-digit-years") << u"Tue, 07 Sep 99 00:00:01 UT"_s << Q_INT64_C(936662401000);
        // Two-digit years span two centuries: 49 is read as 2049, while 99 above is 1999.
        QTest::newRow("rfc822-two-digit-year-2049") << u"1 Jan 49 00:00 Z"_s << Q_INT64_C(2493072000000);

        // Broken values.
        QTest::newRow("empty") << QString() << None;
        QTest::newRow("month-13") << u"2024-13-01"_s << None;
        QTest::newRow("month-0") << u"2024-00"_s << None;
        QTest::newRow("february-30") << u"2024-02-30"_s << None;
        // 1900 is divisible by 100 but not by 400, so it has no 29 February, unlike 2000 above.
        QTest::newRow("february-29-no-leap-year") << u"1900-02-29"_s << None;
        QTest::newRow("time-without-zone") << u"2024-05-06T07:08:09"_s << None;
        QTest::newRow("hour-24") << u"2024-05-06T24:00Z"_s << None;
        // The colon is required in this format, although the RFC 822 form takes +0200 without one.
        QTest::newRow("offset-without-colon") << u"2024-05-06T07:08+0200"_s << None;
        QTest::newRow("fraction-without-digits") << u"2024-05-06T07:08:09.Z"_s << None;
        QTest::newRow("trailing-junk") << u"2024-05-06x"_s << None;
        QTest::newRow("trailing-word") << u"2024-05-06 heute"_s << None;
        QTest::newRow("one-digit-month") << u"2024-5-06"_s << None;
        QTest::newRow("date-with-t-only") << u"2024-05-06T"_s << None;
        // An unknown zone name rejects the whole value instead of being treated as UTC.
        QTest::newRow("rfc822-unknown-zone") << u"Sat, 07 Sep 2002 00:00:01 CET"_s << None;
        QTest::newRow("rfc822-no-zone") << u"Sat, 07 Sep 2002 00:00:01"_s << None;
        QTest::newRow("rfc822-bad-day-name") << u"Sam, 07 Sep 2002 00:00:01 GMT"_s << None;
        QTest::newRow("rfc822-september-31") << u"31 Sep 2002 00:00 GMT"_s << None;
        QTest::newRow("rfc822-three-digit-year") << u"07 Sep 202 00:00 GMT"_s << None;
        QTest::newRow("rfc822-trailing-junk") << u"07 Sep 2002 00:00 GMT."_s << None;
        QTest::newRow("words") << u"gestern"_s << None;
    }

    void read()
    {
        QFETCH(QString, value);
        QFETCH(qint64, ms);
        const std::optional<qint64> read = ReadLastmod(value);
        // An empty result becomes None, so one comparison covers both valid and broken rows.
        QCOMPARE(read.value_or(None), ms);
    }
};

// No application object is created, as the test needs no event loop.
QTEST_APPLESS_MAIN(tst_Lastmod)
#include "tst_lastmod.moc"
