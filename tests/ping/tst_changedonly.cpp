/*
 * Checks the choice of pages for a run that sends only new and changed ones, and the log line that
 * reports it. decision puts a row's record lines behind Head, hands them to SelectChangedPages
 * with the pages, their lastmods and Service, and looks at both toSend and unchanged. A page is
 * left out when its latest line for Service says angenommen and its lastmod, if it can be read, is
 * not later than that line. logLine fills a ChangedPages by hand, so it does not depend on that
 * choice.
 */
#include "ping/changedonly.h"
#include "ping/pagelastmods.h"
#include "ping/runlist.h"

#include <QTest>

using namespace ping;

namespace {

// The service the run reports to, as it stands in the second field of the record lines. One row
// puts another address there, and its acceptance must not count.
const QString Service = QStringLiteral("http://dienst/RPC2");
// A record starts with the UTF-8 byte order mark and this line, which gives the order of the
// fields: time, service, page, result, message.
const QByteArray Head = "\xEF\xBB\xBFZeit;Dienst;URL;Ergebnis;Meldung\r\n";

// The pages of a list with their lastmods, as a harvest hands them.
PageLastmods lastmodsOf(const RunList &pages, const QStringList &lastmods)
{
    // Pages and lastmods go in as two texts with one line per page, matched by position. A page
    // without a lastmod therefore needs an empty string, which leaves an empty line; leaving it
    // out would shift the ones behind it.
    return PageLastmods(pages, {pages.lines().join(u'\n') + u'\n', lastmods.join(u'\n').toUtf8()}, {});
}

} // namespace

class tst_ChangedOnly : public QObject
{
    Q_OBJECT

private slots:
    // Which pages a changed-only run sends, from the record's lines for the
    // run's service and each page's lastmod.
    void decision_data()
    {
        QTest::addColumn<QByteArray>("record"); // its lines behind the header; "-" for no record
        QTest::addColumn<QStringList>("pages");
        QTest::addColumn<QStringList>("lastmods"); // per page, "" for none
        QTest::addColumn<QStringList>("sent");

        QTest::newRow("accepted after lastmod: skipped")
                << QByteArray("2026-12-18T19:02:03+01:00;http://dienst/RPC2;http://a/;angenommen;Danke\r\n")
                << QStringList{"http://a/"} << QStringList{"2026-12-18T10:00:00+01:00"} << QStringList{};
        // 19:02:03 at +01:00 is 18:02:03 UTC, the very instant of the lastmod. Equal times count
        // as unchanged, and comparing the strings would not show that they are equal.
        QTest::newRow("accepted at lastmod: skipped")
                << QByteArray("2026-12-18T19:02:03+01:00;http://dienst/RPC2;http://a/;angenommen;Danke\r\n")
                << QStringList{"http://a/"} << QStringList{"2026-12-18T18:02:03Z"} << QStringList{};
        QTest::newRow("accepted before lastmod: sent")
                << QByteArray("2026-12-18T19:02:03+01:00;http://dienst/RPC2;http://a/;angenommen;Danke\r\n")
                << QStringList{"http://a/"} << QStringList{"2026-12-18T19:02:04+01:00"} << QStringList{"http://a/"};
        QTest::newRow("only refused or failed: sent")
                << QByteArray("2026-12-18T19:02:03+01:00;http://dienst/RPC2;http://a/;abgelehnt;Zu viele\r\n"
                              "2026-12-18T19:02:04+01:00;http://dienst/RPC2;http://b/;Fehler;Socket Error # 10061\r\n")
                << QStringList{"http://a/", "http://b/"} << QStringList{"", ""}
                << QStringList{"http://a/", "http://b/"};
        QTest::newRow("accepted by another service: sent")
                << QByteArray("2026-12-18T19:02:03+01:00;http://anderer/RPC2;http://a/;angenommen;Danke\r\n")
                << QStringList{"http://a/"} << QStringList{""} << QStringList{"http://a/"};
        // Without a lastmod there is nothing to show a change, so even an acceptance from 2020
        // still holds.
        QTest::newRow("accepted, no lastmod: skipped")
                << QByteArray("2020-01-01T00:00:00+01:00;http://dienst/RPC2;http://a/;angenommen;Danke\r\n")
                << QStringList{"http://a/"} << QStringList{""} << QStringList{};
        // A lastmod that is no date must not count as a change; otherwise the page would go out on
        // each run.
        QTest::newRow("accepted, lastmod unreadable: as none")
                << QByteArray("2020-01-01T00:00:00+01:00;http://dienst/RPC2;http://a/;angenommen;Danke\r\n")
                << QStringList{"http://a/"} << QStringList{"gestern"} << QStringList{};
        QTest::newRow("a new page: sent")
                << QByteArray("2026-12-18T19:02:03+01:00;http://dienst/RPC2;http://a/;angenommen;Danke\r\n")
                << QStringList{"http://a/", "http://neu/"} << QStringList{"", "2026-01-01"}
                << QStringList{"http://neu/"};
        // Page a was accepted and refused a day later, b the other way round, so a is sent and b
        // is not. Stopping at the first line or at any acceptance would go wrong here.
        QTest::newRow("the latest line decides")
                << QByteArray("2026-12-18T19:00:00+01:00;http://dienst/RPC2;http://a/;angenommen;Danke\r\n"
                              "2026-12-18T19:00:01+01:00;http://dienst/RPC2;http://b/;abgelehnt;Zu viele\r\n"
                              "2026-12-19T19:00:00+01:00;http://dienst/RPC2;http://a/;abgelehnt;Zu viele\r\n"
                              "2026-12-19T19:00:01+01:00;http://dienst/RPC2;http://b/;angenommen;Danke\r\n")
                << QStringList{"http://a/", "http://b/"} << QStringList{"", ""} << QStringList{"http://a/"};
        // The record names c, a, d while the list runs a to d: lines are matched by address, not
        // by position. Page b has no line and d was refused, so these two remain.
        QTest::newRow("record lines out of the list's order")
                << QByteArray("2026-12-18T19:00:00+01:00;http://dienst/RPC2;http://c/;angenommen;Danke\r\n"
                              "2026-12-18T19:00:01+01:00;http://dienst/RPC2;http://a/;angenommen;Danke\r\n"
                              "2026-12-18T19:00:02+01:00;http://dienst/RPC2;http://d/;abgelehnt;Nein\r\n")
                << QStringList{"http://a/", "http://b/", "http://c/", "http://d/"} << QStringList{"", "", "", ""}
                << QStringList{"http://b/", "http://d/"};
        // The refusal comes two seconds after the acceptance and holds for the first and the third
        // entry, so both are sent and unchanged is 3 - 2 = 1.
        QTest::newRow("a page listed twice: its latest line decides for both")
                << QByteArray("2026-12-18T19:00:00+01:00;http://dienst/RPC2;http://a/;angenommen;Danke\r\n"
                              "2026-12-18T19:00:01+01:00;http://dienst/RPC2;http://b/;angenommen;Danke\r\n"
                              "2026-12-18T19:00:02+01:00;http://dienst/RPC2;http://a/;abgelehnt;Nein\r\n")
                << QStringList{"http://a/", "http://b/", "http://a/"} << QStringList{"", "", ""}
                << QStringList{"http://a/", "http://a/"};
        // Written by RFC 4180: the field with ";" in quotes, a URL that would
        // start a formula behind its guard, a message of an earlier version
        // over two lines.
        QTest::newRow("quoted, guarded and legacy fields") << QByteArray(
                "2026-12-18T19:00:00+01:00;http://dienst/RPC2;\"http://a/?x=1;y=2\";angenommen;Danke\r\n"
                "2026-12-18T19:00:01+01:00;http://dienst/RPC2;'-http://b/;angenommen;Danke\r\n"
                "2026-12-18T19:00:02+01:00;http://dienst/RPC2;http://c/;Fehler;\"Socket Error # 10061\r\n"
                "Connection refused.\"\r\n"
                "2026-12-18T19:00:03+01:00;http://dienst/RPC2;\"http://d/\"\"x\"\"\";angenommen;\"Da\"\"nke\"\r\n")
                                                           << QStringList{"http://a/?x=1;y=2", "-http://b/",
                                                                          "http://c/", "http://d/\"x\"",
                                                                          "Connection refused."}
                                                           << QStringList{"", "", "", "", ""}
                                                           << QStringList{"http://c/", "Connection refused."};
        // 00:30 at +02:00 is 22:30 UTC of the 17th, before 23:00 UTC; 01:30
        // at +02:00 is after it.
        QTest::newRow("zones in Zeit and lastmod")
                << QByteArray("2026-12-18T00:30:00+02:00;http://dienst/RPC2;http://a/;angenommen;Danke\r\n"
                              "2026-12-18T01:30:00+02:00;http://dienst/RPC2;http://b/;angenommen;Danke\r\n"
                              "2026-12-17T19:00:00-05:00;http://dienst/RPC2;http://c/;angenommen;Danke\r\n")
                << QStringList{"http://a/", "http://b/", "http://c/"}
                << QStringList{"2026-12-17T23:00:00Z", "2026-12-18T00:00:00+01:00", "2026-12-18"}
                << QStringList{"http://a/"};
        // C3 BC is U+00FC in UTF-8, so the line belongs to the first page. The second spells the
        // same two bytes as two characters and would match only if the record were read as
        // Latin-1. The literal is split because the c of cher is a hex digit and would be drawn
        // into the escape before it.
        QTest::newRow("a page of other characters")
                << QByteArray("2026-12-18T19:00:00+01:00;http://dienst/RPC2;http://b\xC3\xBC"
                              "cher/;angenommen;Danke\r\n")
                << QStringList{"http://b\u00fccher/", "http://b\u00c3\u00bccher/"} << QStringList{"", ""}
                << QStringList{"http://b\u00c3\u00bccher/"};
        QTest::newRow("no record: everything sent") << QByteArray("-") << QStringList{"http://a/", "http://b/"}
                                                    << QStringList{"", ""} << QStringList{"http://a/", "http://b/"};
        // Bytes that form no record line accept no page, and they raise no error either.
        QTest::newRow("other bytes behind the header: everything sent")
                << QByteArray("\xFF\xFEkein Protokoll\r\n\x89PNG\r\n") << QStringList{"http://a/"} << QStringList{""}
                << QStringList{"http://a/"};
        QTest::newRow("a record of its header alone: everything sent")
                << QByteArray("") << QStringList{"http://a/"} << QStringList{""} << QStringList{"http://a/"};
    }
    void decision()
    {
        QFETCH(QByteArray, record);
        QFETCH(QStringList, pages);
        QFETCH(QStringList, lastmods);
        QFETCH(QStringList, sent);
        const RunList list(pages);
        const ChangedPages changed = SelectChangedPages(list, lastmodsOf(list, lastmods),
                                                        record == "-" ? QByteArray() : Head + record, Service);
        // Selecting from the list turns toSend back into addresses, so a wrong order, a missing
        // double or an extra page shows in the comparison.
        QCOMPARE(list.selected(changed.toSend).lines(), sent);
        // A page is either sent or unchanged, so the two counts add up to the length of the list.
        QCOMPARE(changed.unchanged, pages.size() - sent.size());
    }

    void logLine_data()
    {
        QTest::addColumn<int>("toSend");
        QTest::addColumn<int>("pages");
        QTest::addColumn<QString>("line");
        QTest::newRow("some") << 12 << 50000
                              << "Nur neue und geänderte Seiten: 12 von 50000 zu melden, 49988 unverändert seit der "
                                 "letzten Annahme bei http://dienst/RPC2";
        // With nothing to send the line has a wording of its own instead of a count of 0.
        QTest::newRow("none") << 0 << 50000
                              << "Nichts zu melden: alle 50000 Seiten unverändert seit der letzten Annahme bei "
                                 "http://dienst/RPC2";
    }
    void logLine()
    {
        QFETCH(int, toSend);
        QFETCH(int, pages);
        ChangedPages changed;
        for (int i = 0; i < toSend; ++i)
            changed.toSend << i;
        changed.unchanged = pages - toSend;
        // QTEST compares with the column of the current row itself, so line is not fetched above.
        QTEST(ChangedPagesLine(changed, pages, Service), "line");
    }
};

QTEST_APPLESS_MAIN(tst_ChangedOnly)
#include "tst_changedonly.moc"
