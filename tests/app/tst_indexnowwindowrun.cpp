// An IndexNow run through the window against local endpoints that serve the
// key file too: what they receive, the log, the title and protokoll.csv.

#include "app/memotext.h"
#include "app/tform1.h"
#include "support/errorboxrecorder.h"
#include "support/rawfile.h"
#include "support/rawserver.h"

#include <QDir>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QTimer>

#include <memory>

using namespace Qt::StringLiterals;
using After = ScriptedReply::After;

namespace {

// Passed to the window as pauseScale, to keep the pauses of a run short. It stays above zero
// because one test stops the run during a pause.
constexpr double ShortPauseScale = 0.02;
// "Korvantis Skervan (reloaded) v.0.2b": titles are compared behind it.
constexpr qsizetype AppTitleSize = 35;

// Wraps raw bytes as a scripted reply. The connection stays open afterwards, so the client has to
// find the end of a reply from its Content-Length and not from a close.
ScriptedReply reply(const QByteArray &bytes)
{
    ScriptedReply r;
    r.bytes = bytes;
    r.after = After::KeepOpen;
    return r;
}

// The length of 10 is the eight letters of the key plus CR LF, so a key file that ends in a line
// break has to be accepted.
const QByteArray KeyFile = "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabcdefgh\r\n";

// Returns what follows the blank line after the headers; the 4 skips that CR LF CR LF. The request
// must contain it.
QByteArray bodyOf(const QByteArray &request)
{
    return request.mid(request.indexOf("\r\n\r\n") + 4);
}

// The record without its first column, the local time.
QStringList recordWithoutTime(const QString &path)
{
    // The file ends in CR LF, so the split gives an empty last entry, which the callers expect as
    // QString() or count. Cutting the first column also removes the byte order mark in front of
    // "Zeit".
    QStringList lines = QString::fromUtf8(readRaw(path)).split(u"\r\n"_s);
    for (QString &line : lines)
        line = line.section(u';', 1);
    return lines;
}

} // namespace

// Each test scripts the replies of one or two local servers, fills the memo with URLs, clicks
// Button1 and then compares the received requests, the log in Memo3, the window title and the
// record on disk.
class tst_IndexNowWindowRun : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    ErrorBoxRecorder m_boxes;
    std::unique_ptr<RawServer> m_siteServer; // the endpoint, and a site whose key file is there
    std::unique_ptr<RawServer> m_otherServer; // a site whose key file is missing
    // Plain pointers to the two servers above, which own the objects. They are valid from init()
    // to cleanup(), and init() sets them again for the next test.
    RawServer *m_site = nullptr;
    RawServer *m_other = nullptr;

    QString app() const { return m_dir->path() + u'/'; }
    // None of these tests types a project name; the record is then expected in a folder "projekte"
    // inside the folder of projects.
    QString record() const { return app() + u"projekte/projekte/protokoll.csv"_s; }

    // Builds a window whose service list holds only the given line and makes it the current row,
    // so that a run can reach no service but the local endpoint. Errors go to m_boxes.
    std::unique_ptr<TForm1> makeForm(const QString &service)
    {
        QDir(app()).mkdir(u"projekte"_s);
        auto form = std::make_unique<TForm1>(
                app(), TForm1Options{.errorBox = m_boxes.function(), .pauseScale = ShortPauseScale});
        form->ListBox1->clear();
        form->ListBox1->addItem(service);
        form->ListBox1->setCurrentRow(0);
        return form;
    }

    // The window title without the program name; what is left begins with a blank, as the expected
    // strings do.
    static QString title(const TForm1 &form) { return form.windowTitle().mid(AppTitleSize); }

private slots:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        m_boxes.clear();
        m_siteServer = std::make_unique<RawServer>();
        m_otherServer = std::make_unique<RawServer>();
        m_site = m_siteServer.get();
        m_other = m_otherServer.get();
        QVERIFY(m_site->start());
        QVERIFY(m_other->start());
    }

    // Only the servers are dropped here. The temporary folder goes when the next init() replaces
    // it or when the test object is destroyed.
    void cleanup()
    {
        m_siteServer.reset();
        m_otherServer.reset();
    }

    // Two sites: the first one's URLs in one batch after its key file, the
    // second one's refused unsent because its key file is missing.
    void hostsKeyFilesAndRecord()
    {
        const QString service = m_site->url(u"/indexnow?key=abcdefgh"_s);
        auto form = makeForm(service);
        // The quotes test two escapings of one URL, JSON in the request and CSV in the record,
        // while "%C3%9F" has to pass through unchanged.
        const QString a1 = m_site->url(u"/a/stra%C3%9Fe?x=\"1\""_s);
        const QString a2 = m_site->url(u"/a/2"_s);
        const QString b1 = m_other->url(u"/b/1"_s);
        // The second site's URL and an empty line stand between the first site's two URLs, yet
        // those two have to end up in one batch.
        SetMemoText(form->Memo1, a1 + u"\r\n"_s + b1 + u"\r\n\r\n"_s + a2 + u"\r\n"_s);
        // The first server answers twice, in this order: the key file as the site, then the batch
        // as the endpoint.
        m_site->replies = {reply(KeyFile), reply("HTTP/1.1 202 Accepted\r\nContent-Length: 0\r\n\r\n")};
        m_other->replies = {reply("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n")};

        // The checks follow without any waiting, so the click may return only when the run is
        // over.
        form->Button1->click();

        QCOMPARE(m_boxes.texts(), QStringList());
        // One key file and one batch. A third request would mean that the second site's URL had
        // been sent in spite of its missing key file.
        QCOMPARE(m_site->requests.size(), 2);
        QVERIFY(m_site->requests.at(0).startsWith("GET /abcdefgh.txt HTTP/1.1\r\n"));
        QVERIFY(m_site->requests.at(1).startsWith("POST /indexnow HTTP/1.1\r\n"));
        QVERIFY(m_site->requests.at(1).contains("\r\nContent-Type: application/json; charset=utf-8\r\n"));
        const QByteArray port = QByteArray::number(m_site->serverPort());
        // The "host" value carries no port, while the URLs keep theirs.
        QCOMPARE(bodyOf(m_site->requests.at(1)),
                 "{\"host\":\"127.0.0.1\",\"key\":\"abcdefgh\",\"urlList\":[\"http://127.0.0.1:" + port
                         + "/a/stra%C3%9Fe?x=\\\"1\\\"\",\"http://127.0.0.1:" + port + "/a/2\"]}");
        QCOMPARE(m_other->requests.size(), 1);
        QVERIFY(m_other->requests.at(0).startsWith("GET /abcdefgh.txt HTTP/1.1\r\n"));

        const QString otherKeyFile = m_other->url(u"/abcdefgh.txt"_s);
        // The totals count URLs, not batches: the first batch gives 2 accepted, the refused one
        // gives 1 rejected. A 202 counts as accepted.
        QCOMPARE(MemoLines(form->Memo3),
                 (QStringList{
                         u"IndexNow 127.0.0.1: 2 URLs – HTTP/1.1 202 Accepted – empfangen, Schlüssel wird geprüft"_s,
                         u"IndexNow 127.0.0.1: 1 URL – nicht gesendet – Schlüsseldatei "_s + otherKeyFile
                                 + u" fehlt oder enthält den Schlüssel nicht"_s,
                         u"Ergebnis für "_s + service + u": 2 angenommen, 1 abgelehnt, 0 Fehler"_s}));
        QCOMPARE(title(*form), u" fertig gepingt – 2 angenommen, 1 abgelehnt, 0 Fehler"_s);
        // Checked on the raw bytes because recordWithoutTime() cuts the byte order mark away.
        QVERIFY(readRaw(record()).startsWith("\xEF\xBB\xBFZeit;Dienst;URL;Ergebnis;Meldung\r\n"));
        // The lines stand in the order of the batches, a1, a2, b1, not in that of the memo. Only
        // the field with quotes is enclosed, and its inner quotes are doubled. QString(a1) makes a
        // copy, as replace() changes the string in place.
        QCOMPARE(recordWithoutTime(record()),
                 (QStringList{u"Dienst;URL;Ergebnis;Meldung"_s,
                              service + u";\""_s + QString(a1).replace(u"\""_s, u"\"\""_s)
                                      + u"\";angenommen;empfangen, Schlüssel wird geprüft"_s,
                              service + u';' + a2 + u";angenommen;empfangen, Schlüssel wird geprüft"_s,
                              service + u';' + b1 + u";abgelehnt;Schlüsseldatei "_s + otherKeyFile
                                      + u" fehlt oder enthält den Schlüssel nicht"_s,
                              QString()}));
    }

    // 10,001 URLs make two batches; the run ends after the first when the
    // endpoint asks for fewer requests, or when a stop comes in the pause.
    void endsAfterTheFirstBatch_data()
    {
        // firstReply answers the first batch, not the key file request. The log lines are joined
        // with "|", and "{service}" is filled in later, since the port is known only at run time.
        QTest::addColumn<QByteArray>("firstReply");
        QTest::addColumn<bool>("stopInPause");
        QTest::addColumn<QString>("lastLogLines");
        QTest::addColumn<QString>("endTitle");

        // The whole batch counts as rejected; the URL that was never sent appears in no total.
        QTest::newRow("429") << QByteArray("HTTP/1.1 429 Too Many Requests\r\nContent-Length: 0\r\n\r\n") << false
                             << u"IndexNow 127.0.0.1: 10000 URLs – HTTP/1.1 429 Too Many Requests – zu viele Anfragen|"
                                "Lauf beendet: zu viele Anfragen|"
                                "Ergebnis für {service}: 0 angenommen, 10000 abgelehnt, 0 Fehler"_s
                             << u" Ping abgebrochen – 0 angenommen, 10000 abgelehnt, 0 Fehler"_s;
        // Results obtained before the stop stay counted, and no "Lauf beendet" line is written.
        QTest::newRow("stop-in-the-pause") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n") << true
                                           << u"IndexNow 127.0.0.1: 10000 URLs – HTTP/1.1 200 OK – empfangen|"
                                              "Ergebnis für {service}: 10000 angenommen, 0 abgelehnt, 0 Fehler"_s
                                           << u" Ping abgebrochen – 10000 angenommen, 0 abgelehnt, 0 Fehler"_s;
    }

    void endsAfterTheFirstBatch()
    {
        QFETCH(QByteArray, firstReply);
        QFETCH(bool, stopInPause);
        QFETCH(QString, lastLogLines);
        const QString service = m_site->url(u"/indexnow?key=abcdefgh"_s);
        auto form = makeForm(service);
        QString list;
        // Counts from 0 to 10,000, which is one URL more than a batch takes, so a second batch
        // would hold a single URL.
        for (int i = 0; i < 10'001; ++i)
            list += m_site->url(u"/p"_s) + QString::number(i) + u"\r\n"_s;
        SetMemoText(form->Memo1, list);
        // The third reply is there for a second batch. With it, a run that wrongly went on would
        // succeed and be caught by the request count below.
        m_site->replies = {reply(KeyFile), reply(firstReply), reply("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n")};
        QStringList titles;
        // Connected before the click, so that the first title of the run is recorded too.
        connect(form.get(), &QWidget::windowTitleChanged, this,
                [&titles](const QString &t) { titles << t.mid(AppTitleSize); });
        if (stopInPause) {
            // Posted when the first batch's line comes: it runs in the pause.
            TForm1 *f = form.get();
            // The signal comes while the log is being changed. The zero timer puts the click off
            // until the event loop runs again, so the stop does not interrupt the writing of the
            // line.
            connect(form->Memo3->document(), &QTextDocument::contentsChanged, f, [f] {
                if (MemoLines(f->Memo3).size() == 1)
                    QTimer::singleShot(0, f, [f] { f->Button2->click(); });
            });
        }

        form->Button1->click();

        QCOMPARE(m_boxes.texts(), QStringList());
        QCOMPARE(m_site->requests.size(), 2); // the key file and one batch
        // Counts the entries of urlList by their opening quote and scheme; the "host" value has no
        // scheme and does not match.
        QCOMPARE(bodyOf(m_site->requests.at(1)).count("\"http://127.0.0.1:"), 10'000);
        QCOMPARE(MemoLines(form->Memo3), lastLogLines.replace(u"{service}"_s, service).split(u'|'));
        QTEST(title(*form), "endTitle");
        QCOMPARE(titles.first(), u" Pinge 0 von 10000"_s);
        // 1 + 10,000 + 1 = 10,002, so the unsent URL gets no line.
        QCOMPARE(recordWithoutTime(record()).size(), 10'002); // header, 10,000 lines, the end
    }

    // "kurz" has 4 characters, below the minimum of 8. The key has to be checked before the run
    // starts: no connection is opened, and no record file is created.
    void invalidKeyBeforeAnyRequest()
    {
        auto form = makeForm(m_site->url(u"/indexnow?key=kurz"_s));
        SetMemoText(form->Memo1, m_site->url(u"/a"_s));
        form->Button1->click();
        QCOMPARE(m_boxes.texts(),
                 QStringList{u"IndexNow-Schlüssel ungültig: 8 bis 128 Zeichen aus a-z, A-Z, 0-9 und -"_s});
        QCOMPARE(m_site->requests.size(), 0);
        QCOMPARE(m_site->connections, 0);
        QCOMPARE(readRaw(record()), QByteArray("<missing>"));
    }

    // The status line decides a batch: a 200 whose body is past the read
    // limit is accepted.
    void statusDecidesABatch()
    {
        const QString service = m_site->url(u"/indexnow?key=abcdefgh"_s);
        auto form = makeForm(service);
        const QString a1 = m_site->url(u"/a/1"_s);
        const QString a2 = m_site->url(u"/a/2"_s);
        SetMemoText(form->Memo1, a1 + u"\r\n"_s + a2 + u"\r\n"_s);
        // The announced length is 8 × 1024 × 1024 + 1 bytes, but only the six of "thanks" arrive
        // and the connection stays open. The run must not wait for the rest or count the batch as
        // an error.
        m_site->replies = {reply(KeyFile), reply("HTTP/1.1 200 OK\r\nContent-Length: 8388609\r\n\r\nthanks")};

        form->Button1->click();

        QCOMPARE(m_boxes.texts(), QStringList());
        QCOMPARE(MemoLines(form->Memo3),
                 (QStringList{u"IndexNow 127.0.0.1: 2 URLs – HTTP/1.1 200 OK – empfangen"_s,
                              u"Ergebnis für "_s + service + u": 2 angenommen, 0 abgelehnt, 0 Fehler"_s}));
        // Each URL gets its own line with the result of its batch.
        QCOMPARE(recordWithoutTime(record()),
                 (QStringList{u"Dienst;URL;Ergebnis;Meldung"_s, service + u';' + a1 + u";angenommen;empfangen"_s,
                              service + u';' + a2 + u";angenommen;empfangen"_s, QString()}));
    }
};

QTEST_MAIN(tst_IndexNowWindowRun)
#include "tst_indexnowwindowrun.moc"
