/*
 * Runs PingRun against a fake window and checks what it sent, logged, showed as titles and wrote
 * to its CSV record. Each case fills the lines of FakeView, hands the run a sender function and
 * options, and calls run. The sender stands for the network: it records requests, returns scripted
 * replies or throws, and may move the clock the run reads. Between requests the hook onPauseOver
 * lets a case change the selected service. Two cases send through the real HTTP client to a local
 * server or a closed port.
 */
#include "common/apperror.h"
#include "http/httpclient.h"
#include "ping/pingrequest.h"
#include "ping/pingrun.h"
#include "support/closedport.h"
#include "support/rawfile.h"
#include "support/rawserver.h"

#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>
#include <QTimer>

#include <sys/resource.h>

#include <clocale>
#include <csignal>

using namespace ping;
using namespace Qt::StringLiterals;

namespace {

// The template of every run here: the body of a page is "<u>" page "</u>".
const QString TemplateText = QStringLiteral("<u>http://www.meinblog.de/</u>");

// A window as the run sees it, with what the run showed kept for checking.
class FakeView : public PingRunView
{
public:
    QStringList lines;
    // Empty means that no row is selected. The run asks again between requests, so a change made
    // during the run takes effect for later pages.
    std::optional<QString> service = QStringLiteral("http://dienst/RPC2");
    bool stop = false;
    QStringList titles;
    QStringList log;
    QStringList outcomes; // "<result> <url>: <message>"
    // Lets a case change the view between two requests, usually depending on how many were sent so
    // far. It is empty by default, and calling an empty std::function throws, hence the check in
    // pauseOver.
    std::function<void()> onPauseOver;

    std::optional<QString> selectedService() const override { return service; }
    QString templateText() const override { return TemplateText; }
    void setTitle(const QString &suffix) override { titles << suffix; }
    void addLog(const QString &text) override { log << text; }
    void outcome(const QString &pageUrl, const PingOutcome &outcome) override
    {
        outcomes << QString::number(int(outcome.result)) + u' ' + pageUrl + u": "_s + outcome.message;
    }
    bool stopRequested() const override { return stop; }
    void pauseOver() override
    {
        if (onPauseOver)
            onPauseOver();
    }
};

const QString Accepted = QStringLiteral("<?xml version=\"1.0\"?><methodResponse><params><param><value><struct>"
                                        "<member><name>flerror</name><value><boolean>0</boolean></value></member>"
                                        "<member><name>message</name><value>Thanks for the ping.</value></member>"
                                        "</struct></value></param></params></methodResponse>");
// longMessageCut replaces the message text by an exact match, so a change of the wording here has
// to be made there as well. The message has no type element, unlike the one of a fault below.
const QString Refused = QStringLiteral("<?xml version=\"1.0\"?><methodResponse><params><param><value><struct>"
                                       "<member><name>flerror</name><value><boolean>1</boolean></value></member>"
                                       "<member><name>message</name><value>Too many pings, slow down</value></member>"
                                       "</struct></value></param></params></methodResponse>");
const QString Fault
        = QStringLiteral("<?xml version=\"1.0\"?><methodResponse><fault><value><struct>"
                         "<member><name>faultCode</name><value><int>4</int></value></member>"
                         "<member><name>faultString</name><value><string>Too many parameters.</string></value></member>"
                         "</struct></value></fault></methodResponse>");
// Well-formed markup but no XML-RPC response: the run has to count it as refused, not as failed,
// since the service did answer.
const QString HtmlPage = QStringLiteral("<html><body>Wartungsarbeiten</body></html>");

// The request as the one client of the program sends it.
QString sendThroughClient(http::HttpClient &client, const QString &serviceUrl, const QByteArray &body)
{
    return PostPing(client, serviceUrl, body);
}

// An aggregate, so that requests can be written in braces, with the defaulted comparison that
// QCOMPARE needs for lists of them.
struct Sent
{
    QString service;
    QByteArray body;
    bool operator==(const Sent &) const = default;
};

} // namespace

// The macro specializes a Qt template and therefore has to stand at global scope, outside the
// unnamed namespace.
Q_DECLARE_METATYPE(Sent)

namespace QTest {
// Gives a failed QCOMPARE something readable to print for a request. The test library frees the
// text with delete[], so it must be a copy made by qstrdup and not the temporary behind
// qPrintable.
template<>
char *toString(const Sent &sent)
{
    return qstrdup(qPrintable(sent.service + u' ' + QString::fromUtf8(sent.body)));
}
} // namespace QTest

class tst_PingRunView : public QObject
{
    Q_OBJECT

    FakeView m_view;
    // The hooks and senders also use its size to tell how far the run has got.
    QList<Sent> m_sent;
    qint64 m_nowMs = 0; // the steady clock of the run

    // Options with clocks this test drives: the local time is
    // 2026-12-18T19:02:03+01:00 at m_nowMs 0 and runs with it.
    PingRunOptions options(double pauseScale = 0, const QString &recordPath = {})
    {
        // With the default scale the cases do not spend time on pauses. stopInPause passes 0.02
        // instead, because it needs a pause in which a timer can fire.
        PingRunOptions o;
        o.pauseScale = pauseScale;
        o.recordPath = recordPath;
        // Both clocks read m_nowMs at the moment of the call, so a sender that raises it makes
        // time pass for the run. They hold a pointer to this object, which outlives the runs
        // because each run is local to its case.
        o.steadyMs = [this] { return m_nowMs; };
        // The offset of 3600 seconds gives the +01:00 in the record, whatever time zone the
        // machine is set to.
        o.localTime
                = [this] { return QDateTime(QDate(2026, 12, 18), QTime(19, 2, 3), QTimeZone(3600)).addMSecs(m_nowMs); };
        return o;
    }

    // A sender that records each request and answers "antwort <n>".
    PingSender recordingSender()
    {
        // The request is added before the answer is formed, so the first answer is "antwort 1".
        // Such a text is no XML-RPC, so each page sent this way counts as refused; that is where
        // the refusals in the expected totals come from.
        return [this](const QString &service, const QByteArray &body) {
            m_sent.append({service, body});
            return QStringLiteral("antwort %1").arg(m_sent.size());
        };
    }

private slots:
    // The test library calls this before each case and also before each data row. Without the
    // fresh view the lines and logs of one row would carry over into the next, as counting only
    // appends to the list.
    void init()
    {
        m_view = FakeView();
        m_sent.clear();
        m_nowMs = 0;
    }

    // A stop asked for while the run pauses ends it when the pause is over.
    void stopInPause()
    {
        m_view.lines = {"http://a/", "http://b/", "http://c/"};
        PingRun run(
                m_view,
                [this](const QString &service, const QByteArray &body) {
                    m_sent.append({service, body});
                    // One second per request gives the run something to estimate from: after one
                    // page in 1 s, two pages are left, hence "noch 0:00:02" in the second title.
                    m_nowMs += 1000;
                    // Handled by the event loop of the pause that follows.
                    if (m_sent.size() == 2)
                        QTimer::singleShot(0, this, [this] { m_view.stop = true; });
                    return QStringLiteral("antwort %1").arg(m_sent.size());
                },
                options(0.02));
        QString service;
        const PingRunSummary summary = run.run(RunList(m_view.lines), service);
        QCOMPARE(m_sent.size(), 2);
        // The titles count from 0 to the index of the last page, so three pages read "von 2". The
        // third page gets no title of its own, since the stop is seen before it.
        QCOMPARE(m_view.titles,
                 (QStringList{" Pinge 0 von 2", " Pinge 1 von 2 – noch 0:00:02",
                              " Ping abgebrochen – 0 angenommen, 2 abgelehnt, 0 Fehler"}));
        // A refused page leaves two entries, first the reply as it came and then the line with the
        // reason. The result line comes also after a stop.
        QCOMPARE(m_view.log,
                 (QStringList{"antwort 1", "Abgelehnt bei http://a/: Antwort ist keine XML-RPC-Antwort", "antwort 2",
                              "Abgelehnt bei http://b/: Antwort ist keine XML-RPC-Antwort",
                              "Ergebnis für http://dienst/RPC2: 0 angenommen, 2 abgelehnt, 0 Fehler"}));
        QVERIFY(summary.stopped);
    }

    // The run sends the list it was given, without its blank lines, and the
    // title counts those pages; what the view shows meanwhile plays no part.
    void blankLinesSkipped()
    {
        // Three of the five lines are blank: an empty one, one of spaces and one of a tab. Two
        // pages remain, so the titles end at index 1.
        m_view.lines = {"http://a/", "", "  ", "http://b/", "\t"};
        PingRun run(m_view, recordingSender(), options());
        QString service;
        run.run(RunList(m_view.lines), service);
        QCOMPARE(m_sent,
                 (QList<Sent>{{"http://dienst/RPC2", "<u>http://a/</u>"}, {"http://dienst/RPC2", "<u>http://b/</u>"}}));
        // The clock stands still here, so the remaining time is 0:00:00 although a page is still
        // to come.
        QCOMPARE(m_view.titles,
                 (QStringList{" Pinge 0 von 1", " Pinge 1 von 1 – noch 0:00:00",
                              " fertig gepingt – 0 angenommen, 2 abgelehnt, 0 Fehler"}));
        QCOMPARE(m_view.outcomes,
                 (QStringList{"1 http://a/: Antwort ist keine XML-RPC-Antwort",
                              "1 http://b/: Antwort ist keine XML-RPC-Antwort"}));
    }

    // An XML-RPC run follows a choice of another XML-RPC service, not one of
    // an IndexNow line; the log says so once per choice.
    void keepsItsKind()
    {
        m_view.lines = {"http://a/", "http://b/", "http://c/", "http://d/"};
        const QString indexNow = u"https://api.indexnow.org/indexnow?key=abcdefgh"_s;
        // The IndexNow address stays selected through the pauses after the first and the second
        // request, yet the log may name it once only. The hook sets the last address after the
        // third request, in time for the fourth.
        m_view.onPauseOver = [&] {
            if (m_sent.size() == 1)
                m_view.service = indexNow;
            if (m_sent.size() == 3)
                m_view.service = u"http://zwei/"_s;
        };
        PingRun run(m_view, recordingSender(), options());
        QString service;
        run.run(RunList(m_view.lines), service);
        QCOMPARE(m_sent,
                 (QList<Sent>{{"http://dienst/RPC2", "<u>http://a/</u>"},
                              {"http://dienst/RPC2", "<u>http://b/</u>"},
                              {"http://dienst/RPC2", "<u>http://c/</u>"},
                              {"http://zwei/", "<u>http://d/</u>"}}));
        QCOMPARE(m_view.log.filter(u"Dienst nicht gewechselt"_s),
                 QStringList{u"Dienst nicht gewechselt: "_s + indexNow + u" ist ein IndexNow-Dienst"_s});
        // The run leaves the service it used last in the caller's variable;
        // serviceKeptWithoutSelection shows the way back in.
        QCOMPARE(service, u"http://zwei/"_s);
    }

    // A failed request is logged in one line and the run goes on.
    void failedRequest()
    {
        m_view.lines = {"http://a/", "http://b/"};
        int calls = 0;
        PingRun run(
                m_view,
                [&calls](const QString &, const QByteArray &) -> QString {
                    // The line break in the error has to become a single space, or the entry would
                    // take two lines in the log. The failure costs only this page: the second call
                    // is answered and counted as accepted.
                    if (++calls == 1)
                        throw AppError(QStringLiteral("Socket Error # 10061\r\nConnection refused."));
                    return Accepted;
                },
                options());
        QString service;
        run.run(RunList(m_view.lines), service);
        QCOMPARE(calls, 2);
        QCOMPARE(m_view.log,
                 (QStringList{"Fehler bei http://a/: Socket Error # 10061 Connection refused.", Accepted,
                              "Ergebnis für http://dienst/RPC2: 1 angenommen, 0 abgelehnt, 1 Fehler"}));
        QCOMPARE(m_view.titles.last(), QString(" fertig gepingt – 1 angenommen, 0 abgelehnt, 1 Fehler"));
    }

    // With no row selected the service of the previous request stays, also
    // the one a previous run left.
    void serviceKeptWithoutSelection()
    {
        m_view.lines = {"http://a/", "http://b/"};
        m_view.service.reset();
        // Runs after the first request, so that one goes to the address handed in and the second
        // to the newly selected one.
        m_view.onPauseOver = [this] { m_view.service = QStringLiteral("http://zwei/"); };
        PingRun run(m_view, recordingSender(), options());
        QString service = QStringLiteral("http://vorher/");
        run.run(RunList(m_view.lines), service);
        QCOMPARE(m_sent, (QList<Sent>{{"http://vorher/", "<u>http://a/</u>"}, {"http://zwei/", "<u>http://b/</u>"}}));
        QCOMPARE(service, QString("http://zwei/"));
    }

    // A service whose answers vary per URL, through the program's client:
    // the log, the titles, the summary and the run record, byte for byte
    // (one line per request, also for an error of two lines).
    void outcomesAgainstALocalService()
    {
        RawServer server;
        QVERIFY(server.start());
        const QString service = server.url("/RPC2");
        // One reply per page in this order: a is accepted, b, c and d are refused for three
        // different reasons. The fifth page gets no reply because it goes elsewhere.
        for (const QString &reply : {Accepted, Refused, Fault, HtmlPage})
            server.replies << ScriptedReply::ok(reply.toUtf8());
        const ClosedPort closed;
        QVERIFY(closed.port() != 0);
        QTemporaryDir dir;
        const QString recordPath = dir.filePath("protokoll.csv");
        http::HttpClient client;
        m_view.lines = {"http://a/", "http://b/", "http://c/", "http://d/", "http://e/"};
        m_view.service = service;
        // After the fourth request the selection moves to a port where nobody listens, so page e
        // fails while connecting. The run follows the change because both addresses are XML-RPC
        // services.
        m_view.onPauseOver = [&] {
            if (server.requests.size() == 4)
                m_view.service = closed.url();
        };
        PingRun run(
                m_view,
                [&](const QString &url, const QByteArray &body) {
                    // Moved on before the request is sent, so the time in each record line already
                    // includes it. The first line is stamped 1.5 s after 19:02:03, and with the
                    // fraction cut off that reads 19:02:04.
                    m_nowMs += 1500; // each request with its pause
                    return sendThroughClient(client, url, body);
                },
                options(0, recordPath));
        QString used;
        const PingRunSummary summary = run.run(RunList(m_view.lines), used);

        QCOMPARE(server.requests.size(), 4);
        // The remaining time is the average per page so far times the pages left. After two pages
        // in 3 s, three are left, which makes 4.5 s and is shown as 5; after four pages in 6 s,
        // one is left, and 1.5 s is shown as 2.
        QCOMPARE(m_view.titles,
                 (QStringList{" Pinge 0 von 4", " Pinge 1 von 4 – noch 0:00:06", " Pinge 2 von 4 – noch 0:00:05",
                              " Pinge 3 von 4 – noch 0:00:03", " Pinge 4 von 4 – noch 0:00:02",
                              " fertig gepingt – 1 angenommen, 3 abgelehnt, 1 Fehler"}));
        // An accepted reply is logged without a further line, and a failure has no reply to log.
        // The result line names the service used last, here the closed port, although its totals
        // cover both.
        QCOMPARE(m_view.log,
                 (QStringList{Accepted, Refused, "Abgelehnt bei http://b/: Too many pings, slow down", Fault,
                              "Abgelehnt bei http://c/: Too many parameters. (4)", HtmlPage,
                              "Abgelehnt bei http://d/: Antwort ist keine XML-RPC-Antwort",
                              "Fehler bei http://e/: Socket Error # 10061 Connection refused.",
                              "Ergebnis für " + closed.url() + ": 1 angenommen, 3 abgelehnt, 1 Fehler"}));
        const QByteArray s = service.toLatin1();
        // The file starts with the UTF-8 byte order mark, and its lines end in CR LF. The escape
        // \xBF stops before the Z because Z is no hexadecimal digit; a letter from A to F there
        // would be taken into it.
        QCOMPARE(readRaw(recordPath),
                 "\xEF\xBB\xBFZeit;Dienst;URL;Ergebnis;Meldung\r\n"
                 "2026-12-18T19:02:04+01:00;"
                         + s
                         + ";http://a/;angenommen;Thanks for the ping.\r\n"
                           "2026-12-18T19:02:06+01:00;"
                         + s
                         + ";http://b/;abgelehnt;Too many pings, slow down\r\n"
                           "2026-12-18T19:02:07+01:00;"
                         + s
                         + ";http://c/;abgelehnt;Too many parameters. (4)\r\n"
                           "2026-12-18T19:02:09+01:00;"
                         + s
                         + ";http://d/;abgelehnt;Antwort ist keine XML-RPC-Antwort\r\n"
                           "2026-12-18T19:02:10+01:00;"
                         + closed.url().toLatin1() + ";http://e/;Fehler;Socket Error # 10061 Connection refused.\r\n");
        QCOMPARE(summary.accepted, 1);
        QCOMPARE(summary.refused, 3);
        QCOMPARE(summary.failed, 1);
        QVERIFY(!summary.stopped);
    }

    // Outcomes per request: A accepted, R refused, F failed (an AppError), E
    // failed (another exception of the sender). Ten failures in a row end the
    // run; a refusal is an answer and starts the count anew.
    void counting_data()
    {
        // The string holds one letter per expected request, not per line, so a row whose run ends
        // early has fewer letters than lines. The log column holds only the last entries.
        QTest::addColumn<int>("lines");
        QTest::addColumn<QString>("outcomes");
        QTest::addColumn<QStringList>("lastLog");
        QTest::addColumn<QString>("lastTitle");
        QTest::newRow("empty list")
                << 0 << "" << QStringList{"Ergebnis für http://dienst/RPC2: 0 angenommen, 0 abgelehnt, 0 Fehler"}
                << " fertig gepingt – 0 angenommen, 0 abgelehnt, 0 Fehler";
        QTest::newRow("ten failures in a row")
                << 15 << "FFFFFFFFFF"
                << QStringList{"Fehler bei http://s10/: kaputt",
                               "Lauf beendet: 10 Fehler in Folge bei http://dienst/RPC2",
                               "Ergebnis für http://dienst/RPC2: 0 angenommen, 0 abgelehnt, 10 Fehler"}
                << " Ping abgebrochen – 0 angenommen, 0 abgelehnt, 10 Fehler";
        // Nine failures, a refusal and ten more failures make 20 requests. The refusal resets the
        // row but not the total, so the run ends at the 20th page with 19 failures counted.
        QTest::newRow("a refusal breaks the row")
                << 25 << "FFFFFFFFFRFFFFFFFFFF"
                << QStringList{"Fehler bei http://s20/: kaputt",
                               "Lauf beendet: 10 Fehler in Folge bei http://dienst/RPC2",
                               "Ergebnis für http://dienst/RPC2: 0 angenommen, 1 abgelehnt, 19 Fehler"}
                << " Ping abgebrochen – 0 angenommen, 1 abgelehnt, 19 Fehler";
        QTest::newRow("an acceptance breaks the row")
                << 12 << "FFFFFFFFFAFF"
                << QStringList{"Fehler bei http://s12/: kaputt",
                               "Ergebnis für http://dienst/RPC2: 1 angenommen, 0 abgelehnt, 11 Fehler"}
                << " fertig gepingt – 1 angenommen, 0 abgelehnt, 11 Fehler";
        QTest::newRow("another exception is a failure")
                << 3 << "AEA"
                << QStringList{"Fehler bei http://s2/: kein Speicher", Accepted,
                               "Ergebnis für http://dienst/RPC2: 2 angenommen, 0 abgelehnt, 1 Fehler"}
                << " fertig gepingt – 2 angenommen, 0 abgelehnt, 1 Fehler";
        // The list is used up at the same moment, yet the run counts as broken off: the limit
        // decides the title, not the number of pages left.
        QTest::newRow("tenth failure at the last URL")
                << 10 << "FFFFFFFFFF"
                << QStringList{"Lauf beendet: 10 Fehler in Folge bei http://dienst/RPC2",
                               "Ergebnis für http://dienst/RPC2: 0 angenommen, 0 abgelehnt, 10 Fehler"}
                << " Ping abgebrochen – 0 angenommen, 0 abgelehnt, 10 Fehler";
    }
    void counting()
    {
        QFETCH(int, lines);
        QFETCH(QString, outcomes);
        QFETCH(QStringList, lastLog);
        QFETCH(QString, lastTitle);
        for (int i = 1; i <= lines; ++i)
            m_view.lines << QStringLiteral("http://s%1/").arg(i);
        int calls = 0;
        PingRun run(
                m_view,
                [&](const QString &, const QByteArray &) -> QString {
                    // The position moves on before anything is thrown, so calls counts failed
                    // requests too. A request beyond the last letter would read past the end of
                    // the string.
                    const QChar outcome = outcomes.at(calls++);
                    if (outcome == u'F')
                        throw AppError(QStringLiteral("kaputt"));
                    if (outcome == u'E')
                        throw std::runtime_error("kein Speicher");
                    return outcome == u'A' ? Accepted : Refused;
                },
                options());
        QString service = u"http://dienst/RPC2"_s;
        run.run(RunList(m_view.lines), service);
        // The number of letters is the number of requests expected, which proves that a broken-off
        // run sent nothing more.
        QCOMPARE(calls, outcomes.size());
        QCOMPARE(m_view.log.mid(m_view.log.size() - lastLog.size()), lastLog);
        QCOMPARE(m_view.titles.last(), lastTitle);
    }

    // A service that is gone: the run ends after ten refused connections.
    void closedPortEndsAfterTenFailures()
    {
        const ClosedPort closed;
        QVERIFY(closed.port() != 0);
        http::HttpClient client;
        for (int i = 1; i <= 12; ++i)
            m_view.lines << QStringLiteral("http://s%1/").arg(i);
        m_view.service = closed.url();
        int calls = 0;
        PingRun run(
                m_view,
                [&](const QString &url, const QByteArray &body) {
                    ++calls;
                    return sendThroughClient(client, url, body);
                },
                options());
        QString service;
        run.run(RunList(m_view.lines), service);
        QCOMPARE(calls, 10);
        // Ten failure lines, the line saying that the run ended and the result line make 12; that
        // this equals the number of pages is chance.
        QCOMPARE(m_view.log.size(), 12);
        QCOMPARE(m_view.log.first(), QString("Fehler bei http://s1/: Socket Error # 10061 Connection refused."));
        QCOMPARE(m_view.log.at(9), QString("Fehler bei http://s10/: Socket Error # 10061 Connection refused."));
        QCOMPARE(m_view.log.at(10), "Lauf beendet: 10 Fehler in Folge bei " + closed.url());
        QCOMPARE(m_view.titles.last(), QString(" Ping abgebrochen – 0 angenommen, 0 abgelehnt, 10 Fehler"));
    }

    // A record that cannot be written: the run goes on, and the log says so
    // once.
    void recordUnwritable()
    {
        QTemporaryDir dir;
        const QString recordPath = dir.filePath("protokoll.csv");
        // A folder cannot be opened for writing as a file, and this holds whatever rights the user
        // running the test has.
        QVERIFY(QDir().mkpath(recordPath)); // a folder in its place
        m_view.lines = {"http://a/", "http://b/"};
        PingRun run(
                m_view, [](const QString &, const QByteArray &) { return Accepted; }, options(0, recordPath));
        QString service;
        run.run(RunList(m_view.lines), service);
        // Two replies, one complaint and the result line. The complaint stands between the replies
        // because a page is recorded only after its reply was logged, and it does not count as a
        // failed request.
        QCOMPARE(m_view.log.size(), 4);
        QCOMPARE(m_view.log.at(0), Accepted);
        // Only the start is compared, as the reason at the end is worded by the system.
        QVERIFY2(m_view.log.at(1).startsWith("Protokoll kann nicht geschrieben werden: Datei \"" + recordPath
                                             + "\" kann nicht erstellt werden. "),
                 qPrintable(m_view.log.at(1)));
        QCOMPARE(m_view.log.at(2), Accepted);
        QCOMPARE(m_view.log.at(3), QString("Ergebnis für http://dienst/RPC2: 2 angenommen, 0 abgelehnt, 0 Fehler"));
    }

    // Replies go into the log cut to 64 KiB of UTF-8, never inside a
    // character.
    void replyCutForTheLog_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QString>("logged");
        // The limit is 65536 bytes, and the number in brackets is what was left out, counted in
        // bytes of UTF-8 as well.
        QTest::newRow("short") << "abc"
                               << "abc";
        QTest::newRow("exactly 64 KiB") << QString(65536, u'x') << QString(65536, u'x');
        QTest::newRow("one byte more") << QString(65537, u'x') << QString(65536, u'x') + "… (1 Bytes mehr)";
        QTest::newRow("1 MiB") << QString(1048576, u'x') << QString(65536, u'x') + "… (983040 Bytes mehr)";
        // The umlaut takes two bytes and the limit falls between them, so the cut moves back to
        // 65535. Its two bytes and the three of "abc" make the 5 left out. The emoji in the next
        // row takes four bytes and is dropped whole in the same way.
        QTest::newRow("umlaut across the cut")
                << QString(65535, u'x') + "üabc" << QString(65535, u'x') + "… (5 Bytes mehr)";
        QTest::newRow("emoji across the cut")
                << QString(65534, u'x') + "\U0001F600" << QString(65534, u'x') + "… (4 Bytes mehr)";
        // 65536 divided by 3 leaves a remainder, so 21845 characters, or 65535 bytes, fit. Of the
        // 90000 bytes in all, 24465 are left out.
        QTest::newRow("three-byte characters")
                << QString(30000, u'\u65e5') << QString(21845, u'\u65e5') + "… (24465 Bytes mehr)";
    }
    void replyCutForTheLog()
    {
        QFETCH(QString, reply);
        QFETCH(QString, logged);
        m_view.lines = {"http://a/"};
        PingRun run(
                m_view, [&](const QString &, const QByteArray &) { return reply; }, options());
        QString service;
        run.run(RunList(m_view.lines), service);
        QCOMPARE(m_view.log.first(), logged);
    }

    // A message of a size no person reads: the refusal line cuts it as the
    // log cuts a reply, the record to 1,000 characters, counting the rest
    // of the whole message.
    void longMessageCut()
    {
        QTemporaryDir dir;
        const QString recordPath = dir.filePath("protokoll.csv");
        // Works on a copy, since replace changes the string it is called on and Refused is a
        // shared constant.
        QString reply = QString(Refused).replace("Too many pings, slow down", QString(65537, u'x'));
        m_view.lines = {"http://a/"};
        PingRun run(
                m_view, [&](const QString &, const QByteArray &) { return reply; }, options(0, recordPath));
        QString service;
        run.run(RunList(m_view.lines), service);
        // The limit applies to the message alone: the words in front of it do not count, so
        // exactly one byte of 65537 is cut.
        QCOMPARE(m_view.log.at(1), "Abgelehnt bei http://a/: " + QString(65536, u'x') + "… (1 Bytes mehr)");
        // The record counts characters, not bytes: 65537 less the 1000 kept leaves 64537. The
        // three escaped bytes are the ellipsis in UTF-8.
        QCOMPARE(readRaw(recordPath),
                 "\xEF\xBB\xBFZeit;Dienst;URL;Ergebnis;Meldung\r\n"
                 "2026-12-18T19:02:03+01:00;http://dienst/RPC2;http://a/;abgelehnt;"
                         + QString(1000, u'x').toUtf8() + "\xE2\x80\xA6 (64537 Zeichen mehr)\r\n");
    }

    // The disk is full while the second line is written: the record keeps
    // the first line whole, the log says so once, and the third line, which
    // fits again, follows the first directly.
    void recordFullForOneLine()
    {
        // The log is compared with the system's own error text, which has to be the English one
        // whatever language the machine uses.
        std::setlocale(LC_MESSAGES, "C");
        QTemporaryDir dir;
        const QString recordPath = dir.filePath("protokoll.csv");
        m_view.lines = {"http://a/", "http://www.example.org/seite-b", "http://c/"};
        rlimit saved{};
        QVERIFY(getrlimit(RLIMIT_FSIZE, &saved) == 0);
        // Writing past the limit raises this signal, which by default ends the process. Ignored,
        // it lets the write fail with an error instead, as on a full disk.
        const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        // A failed check returns from the function at once, so the guard has to undo both
        // settings; they hold for the whole process and would disturb the cases that follow.
        const auto restore = qScopeGuard([&] {
            setrlimit(RLIMIT_FSIZE, &saved);
            std::signal(SIGXFSZ, previousHandler);
        });
        int calls = 0;
        PingRun run(
                m_view,
                [&](const QString &, const QByteArray &) {
                    // Each call starts from the saved limit, so the third request lifts again what
                    // the second one set. Only the soft limit is lowered, which a process may
                    // raise again up to the hard one.
                    rlimit limit = saved;
                    if (++calls == 2) // room for a few bytes of the line
                        limit.rlim_cur = rlim_t(QFileInfo(recordPath).size() + 20);
                    // Set before the reply is returned and thus before the page is recorded. The
                    // 20 bytes end inside the time stamp of 25 characters, so the line is begun
                    // but cannot be finished, and what was written of it must go again.
                    setrlimit(RLIMIT_FSIZE, &limit);
                    return Accepted;
                },
                options(0, recordPath));
        QString service;
        run.run(RunList(m_view.lines), service);
        // Lifted before the checks, because the limit would also apply to a file that the test's
        // own report goes to.
        setrlimit(RLIMIT_FSIZE, &saved);
        QCOMPARE(m_view.log,
                 (QStringList{Accepted, Accepted,
                              "Protokoll kann nicht geschrieben werden: Datei \"" + recordPath
                                      + "\" kann nicht erstellt werden. File too large",
                              Accepted, "Ergebnis für http://dienst/RPC2: 3 angenommen, 0 abgelehnt, 0 Fehler"}));
        // The line of the second page is missing altogether, without a fragment or an empty line
        // in its place. The times are equal because this sender does not move the clock.
        QCOMPARE(readRaw(recordPath),
                 "\xEF\xBB\xBFZeit;Dienst;URL;Ergebnis;Meldung\r\n"
                 "2026-12-18T19:02:03+01:00;http://dienst/RPC2;http://a/;angenommen;Thanks for the ping.\r\n"
                 "2026-12-18T19:02:03+01:00;http://dienst/RPC2;http://c/;angenommen;Thanks for the ping.\r\n");
    }
};

// The QCoreApplication made here is also what the event loop and the timer in stopInPause depend
// on.
QTEST_GUILESS_MAIN(tst_PingRunView)
#include "tst_pingrunview.moc"
