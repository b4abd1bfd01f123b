// The IndexNow batches of a run, with the requests and the run around them
// replaced by a recorder: every step in order, as text.

#include "common/apperror.h"
#include "ping/indexnowrun.h"
#include "ping/runtally.h"

#include <QRegularExpression>
#include <QTest>

using namespace Qt::StringLiterals;
using ping::IndexNowEnd;
using ping::PingResult;

namespace {

// There is no default label, which lets a compiler warn when an enumerator is added but not
// handled here.
QString word(PingResult outcome)
{
    switch (outcome) {
    case PingResult::Accepted:
        return u"accepted"_s;
    case PingResult::Refused:
        return u"refused"_s;
    case PingResult::Failed:
        break;
    }
    return u"failed"_s;
}

// Records the steps; answers the requests from a script.
class Recorder : public ping::IndexNowSteps
{
public:
    QStringList events;
    QList<ping::IndexNowStatus> statuses; // one per POST; code 0 throws a transport error
    QStringList keyFilesMissing;
    QStringList keyFilesStopped; // the user stops the request for these
    // Number of pauses that pass before one reports a stop: 0 stops at the first, 2 at the third,
    // and -1 at none. The stopping pause takes the counter to -1, so later ones would pass again.
    int stopAfterPauses = -1;
    QList<QByteArray> bodies;
    ping::RunTally tally{[] { return qint64(0); }};

    // Both functions capture this, so the recorder has to outlive the object returned here.
    // Position decides their role: the POST first, then the key-file check.
    ping::IndexNowRequests requests()
    {
        return {[this](const QString &endpoint, const QByteArray &body) {
                    events << u"POST "_s + endpoint;
                    // Stored before the reply is chosen, so the size of bodies counts every POST
                    // attempted, including those that end in a transport error.
                    bodies << body;
                    // Replies are taken from the front, one per POST; once the script is used up,
                    // or if it was never filled, each further POST is answered with 200.
                    ping::IndexNowStatus status = statuses.isEmpty() ? ping::IndexNowStatus{200, u"HTTP/1.1 200 OK"_s}
                                                                     : statuses.takeFirst();
                    // The message spans two lines; the transport-error row expects it back on one,
                    // with a single space for the CR LF.
                    if (status.code == 0)
                        throw AppError(u"Socket Error # 10061\r\nConnection refused."_s);
                    return status;
                },
                [this](const QString &url, const QString &key) {
                    // Recorded before a stop is thrown, so a stopped run can end with this event.
                    // An AppError from here is expected to end the run, while one from a POST only
                    // fails its batch.
                    events << u"GET "_s + url;
                    if (keyFilesStopped.contains(url))
                        throw AppError(u"Abgebrochen."_s);
                    // The key is compared too, so a run that passed on any key but the one in
                    // Service would see its key files reported as missing.
                    return key == u"abcdefgh"_s && !keyFilesMissing.contains(url);
                }};
    }

    void progress(qsizetype done, qsizetype total) override { events << u"progress %1 of %2"_s.arg(done).arg(total); }
    void log(const QString &line) override { events << u"log "_s + line; }
    void outcome(const QString &url, const ping::PingOutcome &outcome) override
    {
        events << word(outcome.result) + u' ' + url + u' ' + outcome.message;
    }
    bool pauseThenStop() override
    {
        events << u"pause"_s;
        return stopAfterPauses >= 0 && --stopAfterPauses < 0;
    }
};

// The endpoint is only recorded as text, since the functions from requests() open no connection.
// The key has eight characters, the shortest length that the message in invalidKeyBeforeAnyRequest
// allows.
const ping::IndexNowService Service{u"http://127.0.0.1:9/indexnow"_s, u"abcdefgh"_s, QString()};

} // namespace

// Each test builds its own Recorder and hands it to RunIndexNow both as the source of the requests
// and as the receiver of the steps. Requests and callbacks thus land in one list in their true
// order, and nothing carries over to the next test or row.
class tst_IndexNowRun : public QObject
{
    Q_OBJECT

private slots:
    // Each status of a batch's reply and what it means for its URLs; the
    // one batch is the last, so no pause follows it.
    void statuses_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("statusLine");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<int>("end");

        // Three events in one string: statuses() joins a row's list with '|' and splits it again
        // there. No expected event may therefore contain a '|' itself.
        const QString start = u"progress 0 of 2|GET https://a.org/abcdefgh.txt|POST http://127.0.0.1:9/indexnow"_s;
        QTest::newRow("200") << 200 << u"HTTP/1.1 200 OK"_s
                             << QStringList{start, u"log IndexNow a.org: 2 URLs – HTTP/1.1 200 OK – empfangen"_s,
                                            u"accepted https://a.org/1 empfangen"_s,
                                            u"accepted https://a.org/2 empfangen"_s}
                             << int(IndexNowEnd::Finished);
        QTest::newRow("202")
                << 202 << u"HTTP/1.1 202 Accepted"_s
                << QStringList{start,
                               u"log IndexNow a.org: 2 URLs – HTTP/1.1 202 Accepted – empfangen, Schlüssel wird geprüft"_s,
                               u"accepted https://a.org/1 empfangen, Schlüssel wird geprüft"_s,
                               u"accepted https://a.org/2 empfangen, Schlüssel wird geprüft"_s}
                << int(IndexNowEnd::Finished);
        // A refusal marks both URLs of the batch but still lets the run finish; 429 is the one
        // status in this table that ends it early.
        QTest::newRow("400")
                << 400 << u"HTTP/1.1 400 Bad Request"_s
                << QStringList{start, u"log IndexNow a.org: 2 URLs – HTTP/1.1 400 Bad Request – ungültige Anfrage"_s,
                               u"refused https://a.org/1 ungültige Anfrage"_s,
                               u"refused https://a.org/2 ungültige Anfrage"_s}
                << int(IndexNowEnd::Finished);
        QTest::newRow("403")
                << 403 << u"HTTP/1.1 403 Forbidden"_s
                << QStringList{start,
                               u"log IndexNow a.org: 2 URLs – HTTP/1.1 403 Forbidden – Schlüssel ungültig: "
                               "Schlüsseldatei fehlt oder enthält den Schlüssel nicht"_s,
                               u"refused https://a.org/1 Schlüssel ungültig: Schlüsseldatei fehlt oder "
                               "enthält den Schlüssel nicht"_s,
                               u"refused https://a.org/2 Schlüssel ungültig: Schlüsseldatei fehlt oder "
                               "enthält den Schlüssel nicht"_s}
                << int(IndexNowEnd::Finished);
        QTest::newRow("422")
                << 422 << u"HTTP/1.1 422 Unprocessable Entity"_s
                << QStringList{start,
                               u"log IndexNow a.org: 2 URLs – HTTP/1.1 422 Unprocessable Entity – URLs "
                               "gehören nicht zum Host oder Schlüssel passt nicht"_s,
                               u"refused https://a.org/1 URLs gehören nicht zum Host oder Schlüssel passt nicht"_s,
                               u"refused https://a.org/2 URLs gehören nicht zum Host oder Schlüssel passt nicht"_s}
                << int(IndexNowEnd::Finished);
        // The run ends at once, without the pause.
        QTest::newRow("429")
                << 429 << u"HTTP/1.1 429 Too Many Requests"_s
                << QStringList{start,
                               u"log IndexNow a.org: 2 URLs – HTTP/1.1 429 Too Many Requests – zu viele Anfragen"_s,
                               u"refused https://a.org/1 zu viele Anfragen"_s,
                               u"refused https://a.org/2 zu viele Anfragen"_s, u"log Lauf beendet: zu viele Anfragen"_s}
                << int(IndexNowEnd::GaveUp);
        // A status without a meaning of its own is a failure, not a refusal. The outcome carries
        // the status line in brackets, whereas the log line has it before the message.
        QTest::newRow("500")
                << 500 << u"HTTP/1.1 500 Internal Server Error"_s
                << QStringList{start,
                               u"log IndexNow a.org: 2 URLs – HTTP/1.1 500 Internal Server Error – unerwartete Antwort"_s,
                               u"failed https://a.org/1 unerwartete Antwort (HTTP/1.1 500 Internal Server Error)"_s,
                               u"failed https://a.org/2 unerwartete Antwort (HTTP/1.1 500 Internal Server Error)"_s}
                << int(IndexNowEnd::Finished);
        // Code 0 makes the recorder throw, so the log has "keine Antwort" in place of a status
        // line and the error text becomes each URL's message. One failed batch is below the ten in
        // a row that end a run, hence Finished.
        QTest::newRow("transport-error")
                << 0 << QString()
                << QStringList{start,
                               u"log IndexNow a.org: 2 URLs – keine Antwort – Socket Error # 10061 Connection refused."_s,
                               u"failed https://a.org/1 Socket Error # 10061 Connection refused."_s,
                               u"failed https://a.org/2 Socket Error # 10061 Connection refused."_s}
                << int(IndexNowEnd::Finished);
    }

    void statuses()
    {
        QFETCH(int, code);
        QFETCH(QString, statusLine);
        QFETCH(QStringList, expected);
        Recorder r;
        r.statuses = {{code, statusLine}};
        const IndexNowEnd end
                = ping::RunIndexNow(Service, {u"https://a.org/1"_s, u"https://a.org/2"_s}, r.requests(), r, r.tally);
        // For "200", four strings become six events: three from start, one log line and two
        // outcomes.
        QCOMPARE(r.events, expected.join(u'|').split(u'|'));
        QTEST(int(end), "end");
    }

    // Hosts in the order they first appear, each key file fetched once
    // before its host's first batch; a missing one refuses the host's URLs
    // unsent, and lines that are no URL are refused unsent too.
    void hostsAndKeyFiles()
    {
        Recorder r;
        r.keyFilesMissing = {u"http://b.org/abcdefgh.txt"_s};
        // Seven lines but a total of six: the empty one is dropped without an outcome, while "kein
        // Link" counts and is refused. The a.org URLs lie apart and are still gathered into one
        // batch, in their order.
        const QStringList lines
                = {u"https://a.org/1"_s, u"http://b.org/1"_s, u""_s, u"https://a.org/2"_s, u"https://a.org/3"_s,
                   u"kein Link"_s,       u"https://a.org/4"_s};
        // The b.org batch is not sent, so the lines without a host follow it directly, with
        // neither a pause nor a progress step between them.
        const IndexNowEnd end = ping::RunIndexNow(Service, lines, r.requests(), r, r.tally);
        QCOMPARE(end, IndexNowEnd::Finished);
        // Batches of at most 10,000: all a.org URLs go in one.
        QCOMPARE(r.events,
                 (QStringList{
                         u"progress 0 of 6"_s,
                         u"GET https://a.org/abcdefgh.txt"_s,
                         u"POST http://127.0.0.1:9/indexnow"_s,
                         u"log IndexNow a.org: 4 URLs – HTTP/1.1 200 OK – empfangen"_s,
                         u"accepted https://a.org/1 empfangen"_s,
                         u"accepted https://a.org/2 empfangen"_s,
                         u"accepted https://a.org/3 empfangen"_s,
                         u"accepted https://a.org/4 empfangen"_s,
                         u"pause"_s,
                         u"progress 4 of 6"_s,
                         u"GET http://b.org/abcdefgh.txt"_s,
                         u"log IndexNow b.org: 1 URL – nicht gesendet – Schlüsseldatei http://b.org/abcdefgh.txt "
                         "fehlt oder enthält den Schlüssel nicht"_s,
                         u"refused http://b.org/1 Schlüsseldatei http://b.org/abcdefgh.txt fehlt oder enthält den "
                         "Schlüssel nicht"_s,
                         u"log IndexNow (ohne Host): 1 URL – nicht gesendet – keine absolute http- oder https-URL"_s,
                         u"refused kein Link keine absolute http- oder https-URL"_s,
                 }));
        QCOMPARE(r.bodies,
                 QList<QByteArray>{"{\"host\":\"a.org\",\"key\":\"abcdefgh\",\"urlList\":[\"https://a.org/1\","
                                   "\"https://a.org/2\",\"https://a.org/3\",\"https://a.org/4\"]}"});
        // Every URL counts, sent or not.
        QCOMPARE(r.tally.summaryLine(u"x"_s), u"Ergebnis für x: 4 angenommen, 2 abgelehnt, 0 Fehler"_s);
    }

    // 25,000 URLs of one host: three POSTs, the progress counted in URLs,
    // the key file fetched once, a pause between two batches and none after
    // the last.
    void splitAtTheLimit()
    {
        QStringList lines;
        for (int i = 0; i < 25'000; ++i)
            lines << u"https://www.example.org/p"_s + QString::number(i);
        Recorder r;
        QCOMPARE(ping::RunIndexNow(Service, lines, r.requests(), r, r.tally), IndexNowEnd::Finished);
        // Drops the log lines and the 25,000 outcomes; the anchor keeps a word from matching
        // inside another event.
        const QStringList steps = r.events.filter(QRegularExpression(u"^(progress|GET|POST|pause)"_s));
        QCOMPARE(steps,
                 (QStringList{u"progress 0 of 25000"_s, u"GET https://www.example.org/abcdefgh.txt"_s,
                              u"POST http://127.0.0.1:9/indexnow"_s, u"pause"_s, u"progress 10000 of 25000"_s,
                              u"POST http://127.0.0.1:9/indexnow"_s, u"pause"_s, u"progress 20000 of 25000"_s,
                              u"POST http://127.0.0.1:9/indexnow"_s}));
        QCOMPARE(r.bodies.size(), 3);
        // The opening quote and the scheme tie the count to entries of urlList; the host field
        // holds the bare name and does not match.
        QCOMPARE(r.bodies.at(0).count("\"https://www.example.org/p"), 10'000);
        QCOMPARE(r.bodies.at(2).count("\"https://www.example.org/p"), 5'000);
        QVERIFY(r.bodies.at(2).endsWith(",\"https://www.example.org/p24999\"]}"));
        QCOMPARE(r.events.filter(u"accepted "_s).size(), 25'000);
    }

    // 10,002 URLs make two batches, of 10,000 and 2. The stop comes in the pause between them, so
    // the last two URLs get neither a POST nor an outcome, and nothing is logged after the pause.
    void stopInAPause()
    {
        QStringList lines;
        for (int i = 0; i < 10'002; ++i)
            lines << u"https://a.org/"_s + QString::number(i);
        Recorder r;
        r.stopAfterPauses = 0;
        QCOMPARE(ping::RunIndexNow(Service, lines, r.requests(), r, r.tally), IndexNowEnd::Stopped);
        QCOMPARE(r.bodies.size(), 1);
        QCOMPARE(r.events.last(), u"pause"_s);
        QCOMPARE(r.events.filter(u"accepted "_s).size(), 10'000);
    }

    // A key-file check stopped by the user ends the run: no batch goes out
    // and no URL is recorded as refused for a file nobody looked at.
    void stopDuringTheKeyFileCheck()
    {
        Recorder r;
        // The first host goes through normally: its batch is the one body counted below, and the
        // stop then comes at the second host's GET.
        r.keyFilesStopped = QStringList{u"https://b.org/abcdefgh.txt"_s};
        QCOMPARE(ping::RunIndexNow(Service, {u"https://a.org/1"_s, u"https://b.org/1"_s}, r.requests(), r, r.tally),
                 IndexNowEnd::Stopped);
        QCOMPARE(r.bodies.size(), 1);
        QCOMPARE(r.events.filter(u"refused "_s), QStringList());
        QCOMPARE(r.events.last(), u"GET https://b.org/abcdefgh.txt"_s);
    }

    // Twelve hosts with one URL each make up to twelve batches, all scripted to get no reply. The
    // tenth failure in a row ends the run, so h0 to h9 are recorded as failed, while h10 and h11
    // get no request and no outcome.
    void givesUpOnAGoneEndpoint()
    {
        QStringList lines;
        for (int i = 0; i < 12; ++i)
            lines << u"https://h%1.org/"_s.arg(i);
        Recorder r;
        r.statuses = QList<ping::IndexNowStatus>(12, {0, QString()});
        QCOMPARE(ping::RunIndexNow(Service, lines, r.requests(), r, r.tally), IndexNowEnd::GaveUp);
        QCOMPARE(r.bodies.size(), 10);
        QCOMPARE(r.events.last(), u"log Lauf beendet: 10 Fehler in Folge bei http://127.0.0.1:9/indexnow"_s);
        QCOMPARE(r.events.filter(u"failed "_s).size(), 10);
    }

    // Only batches that were sent count: one answered (accepted or refused)
    // starts the row of failures anew, one not sent leaves it as it was.
    void rowOfFailedBatches_data()
    {
        QTest::addColumn<int>("middle"); // the tenth batch: its status code, or -1 for a key file that is missing
        QTest::addColumn<int>("sent");
        QTest::addColumn<int>("end");

        // Nine failures, the answered batch and nine more failures give 19 POSTs; neither row of
        // nine reaches ten.
        QTest::newRow("accepted-breaks-the-row") << 200 << 19 << int(IndexNowEnd::Finished);
        QTest::newRow("refused-breaks-the-row") << 403 << 19 << int(IndexNowEnd::Finished);
        // The tenth host gets no POST, so the nine failures stay counted and h10 supplies the
        // tenth: ten POSTs in all.
        QTest::newRow("unsent-does-not") << -1 << 10 << int(IndexNowEnd::GaveUp);
    }

    void rowOfFailedBatches()
    {
        QFETCH(int, middle);
        QStringList lines;
        for (int i = 0; i < 19; ++i)
            lines << u"https://h%1.org/"_s.arg(i);
        Recorder r;
        // Nine failed batches, the tenth host's, then nine (or ten) more failed ones.
        r.statuses = QList<ping::IndexNowStatus>(9, {0, QString()});
        // h9 is the tenth host, as numbering starts at 0. A missing key file uses up no reply, so
        // none is queued for it.
        if (middle < 0)
            r.keyFilesMissing = QStringList{u"https://h9.org/abcdefgh.txt"_s};
        else
            r.statuses << ping::IndexNowStatus{middle, u"HTTP/1.1 %1 X"_s.arg(middle)};
        r.statuses << QList<ping::IndexNowStatus>(9, {0, QString()});
        QTEST(int(ping::RunIndexNow(Service, lines, r.requests(), r, r.tally)), "end");
        QTEST(int(r.bodies.size()), "sent");
    }

    // "kurz" has four characters, below the minimum of eight, and is rejected by an exception. If
    // nothing were thrown, error would stay empty and the comparison would fail.
    void invalidKeyBeforeAnyRequest()
    {
        Recorder r;
        QString error;
        try {
            ping::RunIndexNow({Service.endpoint, u"kurz"_s, QString()}, {u"https://a.org/1"_s}, r.requests(), r,
                              r.tally);
        } catch (const AppError &e) {
            error = e.message();
        }
        QCOMPARE(error, u"IndexNow-Schlüssel ungültig: 8 bis 128 Zeichen aus a-z, A-Z, 0-9 und -"_s);
        QCOMPARE(r.events, QStringList());
    }
};

QTEST_GUILESS_MAIN(tst_IndexNowRun)
#include "tst_indexnowrun.moc"
