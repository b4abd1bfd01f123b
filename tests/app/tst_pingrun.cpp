/*
 * Drives the main window the way a user would and checks ping runs against small servers inside
 * the test process. A test builds the window over a temporary folder, sets the services and the
 * URL list in Memo1 and triggers a start command, which returns only when the run is over, because
 * its pauses run an event loop. Whatever has to happen during a run is hung on the log Memo3
 * through afterReply. Results are read from the requests the servers recorded, the log, the window
 * title, the recorded error boxes and the files under "projekte/".
 */
#include "app/memotext.h"
#include "app/projectcombobox.h"
#include "app/tform1.h"
#include "support/closedport.h"
#include "support/errorboxrecorder.h"
#include "support/pingserver.h"
#include "support/rawfile.h"
#include "support/rawserver.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QTimer>

#include <memory>

namespace {

// Pauses in these tests last this share of the real second, except where a
// test measures the real ones.
constexpr double ShortPauseScale = 0.02;
// The least gap realPauses accepts between two requests, at a scale of 1.0. At ShortPauseScale the
// same pause lasts about 20 ms.
constexpr int RealPauseMs = 1000;
// A quit that never comes must not hang the test.
constexpr int QuitGuardMs = 10000;
// Differs from 0, so a quit forced by the guard fails the comparison of exec()'s result instead of
// passing for a normal end.
constexpr int GuardExitCode = 99;

const QString TemplateText = QStringLiteral("<u>http://www.meinblog.de/</u>\r\n");
// "Korvantis Skervan (reloaded) v.0.2b": titles are compared behind it.
constexpr int AppTitleSize = 35;

// Puts the bodies into one list, so that a single comparison covers their number, content and
// order.
QList<QByteArray> bodiesOf(const PingServer &server)
{
    QList<QByteArray> bodies;
    for (const PingServer::Request &r : server.requests)
        bodies << r.body;
    return bodies;
}

// Counts from 1, as the test server's answers do: replies(2) is "antwort 1", "antwort 2".
QStringList replies(int count)
{
    QStringList out;
    for (int i = 1; i <= count; ++i)
        out << QStringLiteral("antwort %1").arg(i);
    return out;
}

} // namespace

// Qt Test calls init() and cleanup() around each data row, not just around each test function, so
// every row starts with a new folder, a new server and no recorded boxes.
class tst_PingRun : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<PingServer> m_server;
    // One recorder serves all tests and outlives their windows, which hold the function it hands
    // out in makeForm. For that reason init() clears it and does not replace it.
    ErrorBoxRecorder m_boxes;

    // Ends in a slash, so relative paths are appended directly. Code that needs the path without
    // it, as templateFileLimit does, has to strip it.
    QString app() const { return m_dir->path() + '/'; }

    // A window over a workspace with the test template in "support/xml.txt"
    // and, unless told otherwise, a "projekte/" folder.
    std::unique_ptr<TForm1> makeForm(bool withProjectsFolder = true, double pauseScale = ShortPauseScale)
    {
        // The template is written before the window exists. A test that wants another one
        // overwrites this file after makeForm and before the start.
        writeRaw(app() + "support/xml.txt", TemplateText.toLatin1());
        // If a test has already put a file into "projekte/", mkdir returns false and leaves the
        // folder as it is.
        if (withProjectsFolder)
            QDir(app()).mkdir("projekte");
        return std::make_unique<TForm1>(app(), TForm1Options{.errorBox = m_boxes.function(), .pauseScale = pauseScale});
    }

    // Replaces whatever services the window has. A negative row leaves no service current or
    // selected, which is the starting point noServiceChosen needs.
    static void useServices(TForm1 &form, const QStringList &urls, int selected)
    {
        form.ListBox1->clear();
        form.ListBox1->addItems(urls);
        form.ListBox1->setCurrentRow(selected);
        if (selected < 0)
            form.ListBox1->clearSelection();
    }

    // Runs action once, inside the pause after the reply-th line of the log.
    static void afterReply(TForm1 &form, int reply, const std::function<void()> &action)
    {
        // Shared ownership is needed because the connection outlives this function. The flag is
        // needed because the count stays the same for several changes: "antwort 1" makes it 1, and
        // the "Abgelehnt" line that follows changes the document while the count is still 1, which
        // would run the action again.
        auto done = std::make_shared<bool>(false);
        // Having the form as context object ends the connection with the form. Only lines starting
        // with "antwort " are counted, so refusals and notices in the log do not shift the reply
        // number.
        QObject::connect(form.Memo3->document(), &QTextDocument::contentsChanged, &form, [&form, reply, action, done] {
            if (*done || MemoLines(form.Memo3).filter(QRegularExpression("^antwort ")).size() != reply)
                return;
            *done = true;
            // Posted: it runs in the event loop of the pause that follows.
            QTimer::singleShot(0, &form, action);
        });
    }

    // Typing is what makes the window load a project, so the name goes in key by key after the
    // field is emptied. The window sees each prefix on the way, such as "p" before "p2". The tests
    // that call this show the window first.
    static void typeProjectName(TForm1 &form, const QString &name)
    {
        form.projekte->setEditText(QString());
        QTest::keyClicks(form.projekte, name);
    }

private slots:

    void init()
    {
        // Assigning a new directory object deletes the folder of the test before, with its
        // template, lists and records.
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        m_server = std::make_unique<PingServer>();
        QVERIFY(m_server->start());
        m_boxes.clear();
    }

    // Runs after a failed test too, so a hook set by one test cannot be called during the next.
    void cleanup()
    {
        m_server.reset(); // with its request hook, which may capture a test's locals
    }

    // --- the run over the list ---------------------------------------------

    void runOverList_data()
    {
        QTest::addColumn<QString>("list");
        QTest::addColumn<QStringList>("titles");
        QTest::addColumn<QList<QByteArray>>("bodies");
        QTest::addColumn<QStringList>("log"); // %S: the service
        QTest::addColumn<QString>("end");
        // The title counts from 0 up to the number of pages less one, so three pages run from "0
        // von 2" to "2 von 2". The first title has no remaining time. Each reply takes a log line
        // of its own, followed by the refusal, since "antwort 1" is not an XML-RPC answer.
        QTest::newRow("three lines") << "http://a/\r\nhttp://b/\r\nhttp://c/"
                                     << QStringList{" Pinge 0 von 2", " Pinge 1 von 2 – noch 0:00:00",
                                                    " Pinge 2 von 2 – noch 0:00:00"}
                                     << QList<QByteArray>{"<u>http://a/</u>\r\n", "<u>http://b/</u>\r\n",
                                                          "<u>http://c/</u>\r\n"}
                                     << QStringList{"antwort 1",
                                                    "Abgelehnt bei http://a/: Antwort ist keine XML-RPC-Antwort",
                                                    "antwort 2",
                                                    "Abgelehnt bei http://b/: Antwort ist keine XML-RPC-Antwort",
                                                    "antwort 3",
                                                    "Abgelehnt bei http://c/: Antwort ist keine XML-RPC-Antwort",
                                                    "Ergebnis für %S: 0 angenommen, 3 abgelehnt, 0 Fehler"}
                                     << " fertig gepingt – 0 angenommen, 3 abgelehnt, 0 Fehler";
        // The break after the second line adds no page: the total is still 1, the index of the
        // last of two pages.
        QTest::newRow("final line break")
                << "http://a/\r\nhttp://b/\r\n"
                << QStringList{" Pinge 0 von 1", " Pinge 1 von 1 – noch 0:00:00"}
                << QList<QByteArray>{"<u>http://a/</u>\r\n", "<u>http://b/</u>\r\n"}
                << QStringList{"antwort 1", "Abgelehnt bei http://a/: Antwort ist keine XML-RPC-Antwort", "antwort 2",
                               "Abgelehnt bei http://b/: Antwort ist keine XML-RPC-Antwort",
                               "Ergebnis für %S: 0 angenommen, 2 abgelehnt, 0 Fehler"}
                << " fertig gepingt – 0 angenommen, 2 abgelehnt, 0 Fehler";
        // Blank lines are no pages: no request, not counted.
        QTest::newRow("blank lines in the middle")
                << "http://a/\r\n\r\n  \t\r\nhttp://d/"
                << QStringList{" Pinge 0 von 1", " Pinge 1 von 1 – noch 0:00:00"}
                << QList<QByteArray>{"<u>http://a/</u>\r\n", "<u>http://d/</u>\r\n"}
                << QStringList{"antwort 1", "Abgelehnt bei http://a/: Antwort ist keine XML-RPC-Antwort", "antwort 2",
                               "Abgelehnt bei http://d/: Antwort ist keine XML-RPC-Antwort",
                               "Ergebnis für %S: 0 angenommen, 2 abgelehnt, 0 Fehler"}
                << " fertig gepingt – 0 angenommen, 2 abgelehnt, 0 Fehler";
        // A run without pages is not an error. It sends nothing and changes no title on the way,
        // but still clears the old log, writes a result line with zeros and ends as finished.
        QTest::newRow("only blank lines") << "\r\n \r\n\r\n"
                                          << QStringList{} << QList<QByteArray>{}
                                          << QStringList{"Ergebnis für %S: 0 angenommen, 0 abgelehnt, 0 Fehler"}
                                          << " fertig gepingt – 0 angenommen, 0 abgelehnt, 0 Fehler";
        QTest::newRow("empty list") << "" << QStringList{} << QList<QByteArray>{}
                                    << QStringList{"Ergebnis für %S: 0 angenommen, 0 abgelehnt, 0 Fehler"}
                                    << " fertig gepingt – 0 angenommen, 0 abgelehnt, 0 Fehler";
        // Of the 4106 characters the request and the log get the first 4096, the most that reading
        // a line by index gives. The project file checked below must still hold all 4106, since it
        // is compared with the list itself.
        QTest::newRow("line beyond the read limit")
                << QString(4106, u'x') << QStringList{" Pinge 0 von 0"}
                << QList<QByteArray>{"<u>" + QByteArray(4096, 'x') + "</u>\r\n"}
                << QStringList{"antwort 1",
                               "Abgelehnt bei " + QString(4096, u'x') + ": Antwort ist keine XML-RPC-Antwort",
                               "Ergebnis für %S: 0 angenommen, 1 abgelehnt, 0 Fehler"}
                << " fertig gepingt – 0 angenommen, 1 abgelehnt, 0 Fehler";
    }
    void runOverList()
    {
        QFETCH(QString, list);
        QFETCH(QStringList, titles);
        QFETCH(QList<QByteArray>, bodies);
        QFETCH(QStringList, log);
        QFETCH(QString, end);
        auto form = makeForm();
        useServices(*form, {m_server->url()}, 0);
        SetMemoText(form->Memo1, list);
        // Text from an earlier run, which must be gone afterwards: the expected log starts with
        // the first line of this run.
        SetMemoText(form->Memo3, "vom letzten Lauf");
        QStringList seen;
        // cppcheck-suppress danglingLifetime ; cleanup() drops the server and this hook before the locals go
        m_server->onRequest = [&](const PingServer::Request &) { seen << form->windowTitle().mid(AppTitleSize); };

        // Returns when the run has ended, so the checks below need no waiting.
        form->StartePing1->trigger();

        QCOMPARE(seen, titles);
        QCOMPARE(bodiesOf(*m_server), bodies);
        // The server's address is known only at run time, so the table carries %S and the real
        // address is put in here.
        QCOMPARE(MemoLines(form->Memo3), log.replaceInStrings("%S", m_server->url()));
        QCOMPARE(form->windowTitle().mid(AppTitleSize), end);
        QVERIFY(m_boxes.isEmpty());
        // The project was stored first; the log has its scroll bars for good.
        QCOMPARE(readRaw(app() + "projekte/projekte/urls.txt"), list.toLatin1());
        // The test leaves the Sitemap field alone, so what is stored is the text the field starts
        // with, plus a break.
        QCOMPARE(readRaw(app() + "projekte/projekte/sitemaps.txt"), QByteArray("Sitemap\r\n"));
        QCOMPARE(form->Memo3->lineWrapMode(), QPlainTextEdit::NoWrap);
        QCOMPARE(form->Memo3->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
        QCOMPARE(form->Memo3->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    }

    // A pause of the real length, counted from the end of each request.
    void realPauses()
    {
        auto form = makeForm(true, 1.0);
        useServices(*form, {m_server->url()}, 0);
        SetMemoText(form->Memo1, "http://a/\r\nhttp://b/\r\nhttp://c/");
        QElapsedTimer clock;
        QList<qint64> arrivals;
        // cppcheck-suppress danglingLifetime ; cleanup() drops the server and this hook before the locals go
        m_server->onRequest = [&](const PingServer::Request &) { arrivals << clock.elapsed(); };
        // Started right before the run, because the hook reads the clock at each request.
        clock.start();
        form->StartePing1->trigger();
        const qint64 total = clock.elapsed();
        QCOMPARE(arrivals.size(), 3);
        // The gap runs from arrival to arrival and so includes the handling of the request. It can
        // be longer than the pause but not shorter.
        for (int i = 1; i < arrivals.size(); ++i)
            QVERIFY2(arrivals[i] - arrivals[i - 1] >= RealPauseMs,
                     qPrintable(QString::number(arrivals[i] - arrivals[i - 1])));
        // Three requests take at least three pauses, because one follows the last request as well.
        // With pauses only between requests, 2000 ms would be enough.
        QVERIFY2(total >= qint64(3) * RealPauseMs, qPrintable(QString::number(total)));
        QCOMPARE(form->windowTitle().mid(AppTitleSize),
                 QString(" fertig gepingt – 0 angenommen, 3 abgelehnt, 0 Fehler"));
    }

    // --- stop -------------------------------------------------------------

    void stopInPause_data()
    {
        QTest::addColumn<int>("stopAfter");
        QTest::addColumn<QString>("end");
        QTest::newRow("first pause") << 1 << " Ping abgebrochen – 0 angenommen, 1 abgelehnt, 0 Fehler";
        // The pause after the last request can still be stopped. The title then says the run was
        // broken off although all three pages were sent and counted.
        QTest::newRow("pause after the last request") << 3 << " Ping abgebrochen – 0 angenommen, 3 abgelehnt, 0 Fehler";
    }
    void stopInPause()
    {
        QFETCH(int, stopAfter);
        QFETCH(QString, end);
        auto form = makeForm();
        useServices(*form, {m_server->url()}, 0);
        SetMemoText(form->Memo1, "http://a/\r\nhttp://b/\r\nhttp://c/");
        // This test stops through StoppePing2 and the others through StoppePing1, so both commands
        // are covered.
        afterReply(*form, stopAfter, [&] { form->StoppePing2->trigger(); });
        form->StartePing1->trigger();
        QCOMPARE(m_server->requests.size(), stopAfter);
        QCOMPARE(form->windowTitle().mid(AppTitleSize), end);
        QVERIFY(m_boxes.isEmpty());
    }

    // A menu opened in a pause holds the run until it closes; a stop chosen
    // from it ends the run without a further request.
    void openMenuHoldsThePause()
    {
        auto form = makeForm();
        useServices(*form, {m_server->url()}, 0);
        SetMemoText(form->Memo1, "http://a/\r\nhttp://b/\r\nhttp://c/");
        // Starts at -1, so a callback that never ran can be told from one that saw no requests.
        int requestsWhileOpen = -1;
        afterReply(*form, 1, [&] {
            form->Projekt1->popup(QPoint(0, 0));
            // The menu stays open for 300 ms, many times the short pause of about 20 ms. A run
            // that did not wait for it would have sent more pages by then, and the count taken
            // here would be above 1.
            QTimer::singleShot(300, form.get(), [&] {
                requestsWhileOpen = int(m_server->requests.size());
                // The stop comes while the menu is still open. When it closes, the run must notice
                // the stop before it sends the second page.
                form->StoppePing1->trigger();
                form->Projekt1->hide();
            });
        });
        form->StartePing1->trigger();
        QCOMPARE(requestsWhileOpen, 1);
        QCOMPARE(m_server->requests.size(), 1);
        QCOMPARE(form->windowTitle().mid(AppTitleSize),
                 QString(" Ping abgebrochen – 0 angenommen, 1 abgelehnt, 0 Fehler"));
    }

    void stopWhileIdleDoesNotSpoilNextRun()
    {
        auto form = makeForm();
        useServices(*form, {m_server->url()}, 0);
        SetMemoText(form->Memo1, "http://a/\r\nhttp://b/\r\nhttp://c/");
        // A stop without a run must leave nothing behind: no box, no change of the title and no
        // pending stop that would cut the next run short of its three requests.
        form->StoppePing1->trigger();
        QVERIFY(m_boxes.isEmpty());
        QCOMPARE(form->windowTitle(), form->AppTitle);
        form->StartePing1->trigger();
        QCOMPARE(m_server->requests.size(), 3);
        QCOMPARE(form->windowTitle().mid(AppTitleSize),
                 QString(" fertig gepingt – 0 angenommen, 3 abgelehnt, 0 Fehler"));
    }

    // --- failed requests ----------------------------------------------------

    void failingRequests_data()
    {
        QTest::addColumn<QString>("service"); // "500" or "refused"
        QTest::addColumn<int>("requestsSeen");
        QTest::addColumn<QString>("message");
        // An HTTP error status counts as "Fehler", not as "abgelehnt", and does not end the run:
        // both pages are still sent.
        QTest::newRow("service fails every request") << "500" << 2 << "500 Internal Server Error";
        // The client's message has a line break; the log line has a blank.
        QTest::newRow("connection refused") << "refused" << 0 << "Socket Error # 10061 Connection refused.";
    }
    void failingRequests()
    {
        QFETCH(QString, service);
        QFETCH(int, requestsSeen);
        QFETCH(QString, message);
        auto form = makeForm();
        const ClosedPort closed;
        if (service == "500") {
            m_server->status = "500 Internal Server Error";
            useServices(*form, {m_server->url()}, 0);
        } else {
            QVERIFY(closed.port() != 0);
            useServices(*form, {closed.url()}, 0);
        }
        const QStringList pages{"http://a/", "http://b/"};
        SetMemoText(form->Memo1, pages.join("\r\n"));

        form->StartePing1->trigger();

        QCOMPARE(m_server->requests.size(), requestsSeen);
        const QStringList log = MemoLines(form->Memo3);
        // One line for each page and one for the result. A message that kept its line break would
        // take two lines and make this count too high.
        QCOMPARE(log.size(), pages.size() + 1);
        for (int i = 0; i < pages.size(); ++i) {
            const QString prefix = "Fehler bei " + pages[i] + ": ";
            // Something has to follow the prefix, so a failure is never logged without its reason.
            QVERIFY2(log[i].startsWith(prefix) && log[i].size() > prefix.size(), qPrintable(log[i]));
            QVERIFY2(log[i].contains(message), qPrintable(log[i]));
        }
        QCOMPARE(log.last(), "Ergebnis für " + form->PingServiceUrl + ": 0 angenommen, 0 abgelehnt, 2 Fehler");
        QCOMPARE(form->windowTitle().mid(AppTitleSize),
                 QString(" fertig gepingt – 0 angenommen, 0 abgelehnt, 2 Fehler"));
        QVERIFY(m_boxes.isEmpty());
    }

    // --- the service choice -------------------------------------------------

    // The service chosen in a pause takes the next request; with no row
    // selected the last service is kept, into the next run.
    void serviceChoiceKeptAcrossRequestsAndRuns()
    {
        PingServer second;
        QVERIFY(second.start());
        auto form = makeForm();
        useServices(*form, {m_server->url(), second.url()}, 0);
        SetMemoText(form->Memo1, "http://a/\r\nhttp://b/");
        // The first request goes to m_server; the row changes in the pause after it, so the second
        // goes to the other server.
        afterReply(*form, 1, [&] { form->ListBox1->setCurrentRow(1); });
        form->StartePing1->trigger();
        QCOMPARE(m_server->requests.size(), 1);
        QCOMPARE(second.requests.size(), 1);

        // With the selection gone the second run falls back on PingServiceUrl, the service used
        // last. Both its pages go to the second server, which then has 1 + 2 = 3 requests.
        form->ListBox1->clearSelection();
        form->StartePing1->trigger();
        QCOMPARE(m_server->requests.size(), 1);
        QCOMPARE(second.requests.size(), 3);
        QCOMPARE(form->PingServiceUrl, second.url());
        // The log holds the second run alone. Its replies are numbered 2 and 3 because the second
        // server had already answered once in the first run.
        QCOMPARE(MemoLines(form->Memo3).filter(QRegularExpression("^antwort ")),
                 (QStringList{"antwort 2", "antwort 3"}));
    }

    // An XML-RPC run keeps its kind: an IndexNow line chosen in a pause is
    // not followed, and the log says so once; an XML-RPC line chosen after
    // it is followed.
    void otherKindNotFollowed()
    {
        RawServer indexNow;
        QVERIFY(indexNow.start());
        PingServer second;
        QVERIFY(second.start());
        const QString indexNowLine = indexNow.url("/indexnow?key=abcdefgh");
        auto form = makeForm();
        useServices(*form, {m_server->url(), indexNowLine, second.url()}, 0);
        SetMemoText(form->Memo1, "http://a/\r\nhttp://b/\r\nhttp://c/\r\nhttp://d/");
        afterReply(*form, 1, [&] { form->ListBox1->setCurrentRow(1); });
        // Reply 3 still comes from m_server, since the IndexNow line was not followed. The row
        // chosen now takes the fourth page, which gives 3 requests to m_server and 1 to the second
        // server.
        afterReply(*form, 3, [&] { form->ListBox1->setCurrentRow(2); });
        form->StartePing1->trigger();
        QCOMPARE(indexNow.requests.size(), 0);
        QCOMPARE(m_server->requests.size(), 3);
        QCOMPARE(second.requests.size(), 1);
        const QStringList log = MemoLines(form->Memo3);
        QCOMPARE(log.filter("Dienst nicht gewechselt"),
                 QStringList{"Dienst nicht gewechselt: " + indexNowLine + " ist ein IndexNow-Dienst"});
        // indexOf with a pattern has to match the whole line, hence the ".*". Index 2 is right
        // behind "antwort 1" and its refusal, so the notice comes before the second request; it is
        // not repeated for the third, although the row is still chosen then.
        QCOMPARE(log.indexOf(QRegularExpression("Dienst nicht gewechselt.*")), 2);
        // The result line names the service used last but counts all four pages, including the
        // three that went to the first server.
        QCOMPARE(log.last(), "Ergebnis für " + second.url() + ": 0 angenommen, 4 abgelehnt, 0 Fehler");
        QCOMPARE(form->PingServiceUrl, second.url());
    }

    // With no row selected and no service used before, a run has nowhere to
    // go: it does not start.
    void noServiceChosen()
    {
        auto form = makeForm();
        useServices(*form, {m_server->url()}, -1);
        SetMemoText(form->Memo1, "http://a/\r\nhttp://b/");
        SetMemoText(form->Memo3, "vom letzten Lauf");
        // The refusal comes before anything is changed: the old log and the plain title stay, and
        // the start command remains enabled.
        form->StartePing1->trigger();
        QCOMPARE(m_boxes.texts(), QStringList{"Bitte zuerst einen Ping-Dienst auswählen."});
        QCOMPARE(m_server->requests.size(), 0);
        QCOMPARE(MemoText(form->Memo3), QString("vom letzten Lauf"));
        QCOMPARE(form->windowTitle(), form->AppTitle);
        QVERIFY(form->StartePing1->isEnabled());

        // The service of an earlier run serves when no row is selected.
        form->ListBox1->setCurrentRow(0);
        form->StartePing1->trigger();
        form->ListBox1->clearSelection();
        form->StartePing1->trigger();
        // The one box is from the refused start. Two runs over two pages, one with the row
        // selected and one without, make the 4 requests.
        QCOMPARE(m_boxes.size(), 1);
        QCOMPARE(m_server->requests.size(), 4);
    }

    // --- the list and the template while running ---------------------------

    // The run sends the list it started with, in its order: a list changed
    // in a pause (edited, emptied, another project's list loaded) is the
    // next run's. The title counts the run's own list.
    void listChangedInPause_data()
    {
        QTest::addColumn<QString>("newList");
        QTest::newRow("emptied") << "";
        QTest::newRow("replaced by two lines") << "http://x/\r\nhttp://y/";
        QTest::newRow("lines deleted, blanks left") << "http://a/\r\n\r\n";
        QTest::newRow("a line inserted above") << "http://neu/\r\nhttp://a/\r\nhttp://b/\r\nhttp://c/";
    }
    void listChangedInPause()
    {
        QFETCH(QString, newList);
        auto form = makeForm();
        useServices(*form, {m_server->url()}, 0);
        SetMemoText(form->Memo1, "http://a/\r\nhttp://b/\r\nhttp://c/");
        QStringList seen;
        // cppcheck-suppress danglingLifetime ; cleanup() drops the server and this hook before the locals go
        m_server->onRequest = [&](const PingServer::Request &) {
            // Cuts off the word before the numbers as well, so the list holds only the progress
            // part.
            seen << form->windowTitle().mid(AppTitleSize + QString(" Pinge ").size());
        };
        afterReply(*form, 1, [&] { SetMemoText(form->Memo1, newList); });
        form->StartePing1->trigger();
        QCOMPARE(seen, (QStringList{"0 von 2", "1 von 2 – noch 0:00:00", "2 von 2 – noch 0:00:00"}));
        QCOMPARE(bodiesOf(*m_server),
                 (QList<QByteArray>{"<u>http://a/</u>\r\n", "<u>http://b/</u>\r\n", "<u>http://c/</u>\r\n"}));
        QCOMPARE(form->windowTitle().mid(AppTitleSize),
                 QString(" fertig gepingt – 0 angenommen, 3 abgelehnt, 0 Fehler"));
        // The run does not write its own list back into the box; the change made in the pause
        // stays.
        QCOMPARE(MemoText(form->Memo1), newList);
    }

    // The record belongs to the project the run started with: typing
    // another project's name in a pause loads that project's list into the
    // window, and the run goes on with its own list into its own record.
    void projectSwitchedInPause()
    {
        auto form = makeForm();
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        writeRaw(app() + "projekte/p2/urls.txt", "http://andere-1/\r\nhttp://andere-2/\r\n");
        useServices(*form, {m_server->url()}, 0);
        // The name is set before the list, so the run starts as project p1 with its own three
        // pages. p1 has no folder yet.
        form->projekte->setEditText("p1");
        SetMemoText(form->Memo1, "http://a/\r\nhttp://b/\r\nhttp://c/");
        afterReply(*form, 1, [&] { typeProjectName(*form, "p2"); });
        form->StartePing1->trigger();
        QVERIFY(m_boxes.isEmpty());
        QCOMPARE(form->projekte->currentText(), QString("p2"));
        QCOMPARE(MemoText(form->Memo1), QString("http://andere-1/\r\nhttp://andere-2/\r\n"));
        QCOMPARE(bodiesOf(*m_server),
                 (QList<QByteArray>{"<u>http://a/</u>\r\n", "<u>http://b/</u>\r\n", "<u>http://c/</u>\r\n"}));
        QStringList pages;
        // The third field of a record line is the page address. The heading gives "URL", and the
        // break at the end of the file gives the empty last entry.
        for (const QString &line : QString::fromUtf8(readRaw(app() + "projekte/p1/protokoll.csv")).split("\r\n"))
            pages << line.section(';', 2, 2);
        QCOMPARE(pages, (QStringList{"URL", "http://a/", "http://b/", "http://c/", ""}));
        // The record must not turn up under p2, and p2's list must stay as it was written above,
        // even though p2 is the project shown when the run ends.
        QCOMPARE(readRaw(app() + "projekte/p2/protokoll.csv"), QByteArray("<missing>"));
        QCOMPARE(readRaw(app() + "projekte/p2/urls.txt"), QByteArray("http://andere-1/\r\nhttp://andere-2/\r\n"));
    }

    // Each run reloads "support/xml.txt"; without it the last one loaded stays.
    void templateFileReloadedAtEachRun()
    {
        // Holds the same address in another tag, so a body shows which template it was built from:
        // the first run sends the old one, the second the new one, and the third, with the file
        // removed, still the new one and without an error box.
        const QString second = QStringLiteral("<zwei>http://www.meinblog.de/</zwei>\r\n");
        auto form = makeForm();
        useServices(*form, {m_server->url()}, 0);
        SetMemoText(form->Memo1, "http://a/");
        form->StartePing1->trigger();
        writeRaw(app() + "support/xml.txt", second.toLatin1());
        form->StartePing1->trigger();
        QVERIFY(QFile::remove(app() + "support/xml.txt"));
        form->StartePing1->trigger();
        QCOMPARE(bodiesOf(*m_server),
                 (QList<QByteArray>{"<u>http://a/</u>\r\n", "<zwei>http://a/</zwei>\r\n",
                                    "<zwei>http://a/</zwei>\r\n"}));
        QVERIFY(m_boxes.isEmpty());
    }

    // Every ping sends the whole template: one over 1 MB ends the run before
    // its first request, with the file and the limit in the box.
    void templateFileLimit_data()
    {
        QTest::addColumn<qsizetype>("size");
        QTest::addColumn<QString>("box"); // empty: the run goes through
        // The limit is inclusive: 1,048,576 bytes are sent and one more is refused.
        QTest::newRow("1 MB is sent") << qsizetype(1024 * 1024) << "";
        QTest::newRow("1 MB and a byte is refused")
                << qsizetype(1024 * 1024 + 1) << "support/xml.txt ist größer als 1 MB und wird nicht gelesen.";
    }
    void templateFileLimit()
    {
        QFETCH(qsizetype, size);
        QFETCH(QString, box);
        auto form = makeForm();
        const QByteArray head = TemplateText.toLatin1();
        // Overwrites the template from makeForm with the same head filled up to exactly the size
        // of the row, so the address to be replaced is still in it.
        writeRaw(app() + "support/xml.txt", head + QByteArray(size - head.size(), 'x'));
        useServices(*form, {m_server->url()}, 0);
        SetMemoText(form->Memo1, "http://a/");
        form->StartePing1->trigger();
        if (box.isEmpty()) {
            QVERIFY(m_boxes.isEmpty());
            QCOMPARE(m_server->requests.size(), 1);
            // The limit applies to the file and not to the request. The body holds the full
            // filler, with only the address changed.
            QCOMPARE(m_server->requests.at(0).body, "<u>http://a/</u>\r\n" + QByteArray(size - head.size(), 'x'));
        } else {
            // cleanPath drops the slash at the end of app(), so one is put back before the file
            // name.
            QCOMPARE(m_boxes.texts(), QStringList{"Datei " + QDir::cleanPath(app()) + "/" + box});
            QCOMPARE(m_server->requests.size(), 0);
        }
    }

    // --- commands in the pause ---------------------------------------------

    void secondStartRefused()
    {
        auto form = makeForm();
        useServices(*form, {m_server->url()}, 0);
        SetMemoText(form->Memo1, "http://a/\r\nhttp://b/");
        bool disabledInPause = false;
        // None of the three calls may add to the run: it ends with two requests and the replies 1
        // and 2. The enabled state is stored and checked after the run, because a failed QVERIFY
        // in here would only leave the lambda.
        afterReply(*form, 1, [&] {
            disabledInPause = !form->StartePing1->isEnabled() && !form->StartePing2->isEnabled();
            form->StartePing1->trigger();
            form->StartePing2->trigger();
            form->Button1->click();
        });
        form->StartePing1->trigger();
        QVERIFY(disabledInPause);
        QCOMPARE(m_server->requests.size(), 2);
        QCOMPARE(MemoLines(form->Memo3).filter(QRegularExpression("^antwort ")), replies(2));
        QCOMPARE(form->windowTitle().mid(AppTitleSize),
                 QString(" fertig gepingt – 0 angenommen, 2 abgelehnt, 0 Fehler"));
        // The commands are locked only for the time of the run.
        QVERIFY(form->StartePing1->isEnabled());
        QVERIFY(form->StartePing2->isEnabled());
    }

    void quitDuringPause_data()
    {
        QTest::addColumn<bool>("byCloseBox");
        QTest::addColumn<bool>("thenStop");
        QTest::addColumn<int>("requests");
        QTest::addColumn<QString>("suffix");
        // A quit in a pause does not cut the run off. All three pages are sent, and only then does
        // the application end.
        QTest::newRow("Beenden") << false << false << 3 << " fertig gepingt – 0 angenommen, 3 abgelehnt, 0 Fehler";
        QTest::newRow("close box") << true << false << 3 << " fertig gepingt – 0 angenommen, 3 abgelehnt, 0 Fehler";
        // A stop after the quit still works: the run ends after its one request and the
        // application quits without sending the rest.
        QTest::newRow("Beenden, then stop")
                << false << true << 1 << " Ping abgebrochen – 0 angenommen, 1 abgelehnt, 0 Fehler";
    }
    void quitDuringPause()
    {
        QFETCH(bool, byCloseBox);
        QFETCH(bool, thenStop);
        QFETCH(int, requests);
        QFETCH(QString, suffix);
        auto form = makeForm();
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        useServices(*form, {m_server->url()}, 0);
        SetMemoText(form->Memo1, "http://a/\r\nhttp://b/\r\nhttp://c/");
        afterReply(*form, 1, [&] {
            if (byCloseBox)
                form->close();
            else
                form->Beenden1->trigger();
            if (thenStop)
                form->StoppePing1->trigger();
        });
        // The start is posted so that it happens inside exec(). Triggered directly, the run would
        // be over before the main event loop began, and the quit would have no loop to end.
        QTimer::singleShot(0, form.get(), [&] { form->StartePing1->trigger(); });
        QTimer guard;
        guard.setSingleShot(true);
        connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(GuardExitCode); });
        guard.start(QuitGuardMs);
        // Returns 0 for a normal quit. If the quit never comes, the guard ends the loop with its
        // own code and the comparison fails.
        QCOMPARE(QApplication::exec(), 0);
        QCOMPARE(m_server->requests.size(), requests);
        QCOMPARE(form->windowTitle().mid(AppTitleSize), suffix);
        // No command may still be active once the loop has ended, which shows that the run had
        // returned before the application quit.
        QCOMPARE(form->commandDepth(), 0);
    }

    // --- the project store through the window --------------------------------

    void saveRightAfterStart()
    {
        // Starts without the "projekte/" folder, so saving has to create the folder, the list file
        // in it and the folder of the project. The default project is itself called "projekte",
        // hence the doubled path.
        auto form = makeForm(false);
        form->Button4->click();
        QVERIFY(m_boxes.isEmpty());
        QCOMPARE(form->projekte->projectNames(), QStringList{"projekte"});
        QCOMPARE(form->projekte->currentText(), QString("projekte"));
        QCOMPARE(readRaw(app() + "projekte/projekte.txt"), QByteArray("projekte\r\n"));
        QVERIFY(QFileInfo(app() + "projekte/projekte").isDir());
    }

    void saveProjectList_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<bool>("fileBlocked");
        // The column gives the names before repeats are removed. The test drops them later, so
        // {"a", "b", "a", "c"} stands for the saved list a, b, c.
        QTest::newRow("new name at the end") << "c" << QStringList{"a", "b", "a", "c"} << false;
        QTest::newRow("listed name keeps its place") << "a" << QStringList{"a", "b", "a"} << false;
        QTest::newRow("other case is another name") << "B" << QStringList{"a", "b", "a", "B"} << false;
        // An empty name is saved as an empty line, so the file ends in two breaks. The folder
        // check then looks at "projekte/" itself.
        QTest::newRow("empty name") << "" << QStringList{"a", "b", "a", ""} << false;
        QTest::newRow("list file cannot be written") << "c" << QStringList{"a", "b", "a", "c"} << true;
    }
    void saveProjectList()
    {
        QFETCH(QString, name);
        QFETCH(QStringList, names);
        QFETCH(bool, fileBlocked);
        // A hand-edited list with a repeated name.
        writeRaw(app() + "projekte/projekte.txt", "a\r\nb\r\na\r\n");
        auto form = makeForm();
        if (fileBlocked) {
            // The window must have loaded the list by now, so the file is swapped only after
            // makeForm. A folder of the same name makes writing fail whatever rights the user
            // running the test has.
            QVERIFY(QFile::remove(app() + "projekte/projekte.txt"));
            QVERIFY(QDir(app()).mkpath("projekte/projekte.txt"));
        }
        // Loading keeps the repeated name; it disappears with the next save, as the comparison
        // after the click shows.
        QCOMPARE(form->projekte->projectNames(), (QStringList{"a", "b", "a"}));
        form->projekte->setEditText(name);
        form->Button4->click();

        names.removeDuplicates();
        QCOMPARE(form->projekte->projectNames(), names);
        // Holds for the blocked file too: the new name is added and stays chosen in the window
        // even when the list cannot be written.
        QCOMPARE(form->projekte->currentText(), name);
        if (fileBlocked) {
            QCOMPARE(m_boxes.size(), 1);
            QVERIFY2(m_boxes.at(0).text.contains("projekte.txt\" kann nicht erstellt werden."),
                     qPrintable(m_boxes.at(0).text));
        } else {
            QVERIFY(m_boxes.isEmpty());
            QCOMPARE(readRaw(app() + "projekte/projekte.txt"), (names.join("\r\n") + "\r\n").toLatin1());
            QVERIFY(QFileInfo(app() + "projekte/" + name).isDir());
        }
    }

    // Each name leads out of the project's own folder to a bait file that a
    // careless store would read or overwrite.
    void refusedNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("bait");
        QTest::newRow("slash") << "a/b"
                               << "projekte/a/b/urls.txt";
        QTest::newRow("backslash") << "a\\b"
                                   << "projekte/a\\b/urls.txt";
        // As a folder name "." leads to "projekte/./urls.txt", which is the store folder itself;
        // ".." in the next row leads one level higher, to the workspace.
        QTest::newRow("dot") << "."
                             << "projekte/urls.txt";
        QTest::newRow("dot dot") << ".."
                                 << "urls.txt";
    }
    void refusedNames()
    {
        QFETCH(QString, name);
        QFETCH(QString, bait);
        auto form = makeForm();
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        writeRaw(app() + bait, "http://koeder/\r\n");
        useServices(*form, {m_server->url()}, 0);
        SetMemoText(form->Memo1, "http://a/");

        typeProjectName(*form, name);
        QCOMPARE(form->projekte->currentText(), name);
        QCOMPARE(MemoText(form->Memo1), QString("http://a/"));
        // Typing such a name loads nothing and raises no box. Only the commands that would write
        // report it.
        QVERIFY(m_boxes.isEmpty());

        form->Button4->click();
        QCOMPARE(form->projekte->projectNames(), QStringList{});
        QVERIFY(!QFile::exists(app() + "projekte/projekte.txt"));

        form->StartePing1->trigger();
        QCOMPARE(m_server->requests.size(), 0);
        QCOMPARE(readRaw(app() + bait), QByteArray("http://koeder/\r\n"));
        // One box comes from saving and one from the start. The run ends at the failed store, so
        // no request goes out, and the file at the other path keeps its content.
        QCOMPARE(m_boxes.size(), 2);
        for (const QString &box : m_boxes.texts())
            QVERIFY2(box.contains("urls.txt\" kann nicht erstellt werden."), qPrintable(box));
    }

    // Typing a name loads what its folder holds; the next run stores the
    // window's list and address under that name.
    void projectChange_data()
    {
        QTest::addColumn<bool>("folder");
        QTest::addColumn<QByteArray>("urls"); // "-" for no file
        QTest::addColumn<QByteArray>("sitemaps");
        QTest::addColumn<QString>("expectedList");
        QTest::addColumn<QString>("expectedSitemap");
        QTest::newRow("both files, several sitemap lines")
                << true << QByteArray("http://u1/\r\nhttp://u2/\r\n") << QByteArray("http://s1/\r\nhttp://s2/\r\n")
                << "http://u1/\r\nhttp://u2/\r\n"
                << "http://s1/";
        QTest::newRow("urls only") << true << QByteArray("http://u1/") << QByteArray("-") << "http://u1/"
                                   << "http://alt-sitemap/";
        // An empty file and a missing one differ: the empty "sitemaps.txt" clears the field, while
        // the missing "urls.txt" leaves the old list in place.
        QTest::newRow("empty sitemaps") << true << QByteArray("-") << QByteArray("") << "http://alt/\r\n"
                                        << "";
        QTest::newRow("folder without files") << true << QByteArray("-") << QByteArray("-") << "http://alt/\r\n"
                                              << "http://alt-sitemap/";
        // Here the run has to create the project's folder; "projekte/" above it already exists.
        QTest::newRow("no folder") << false << QByteArray("-") << QByteArray("-") << "http://alt/\r\n"
                                   << "http://alt-sitemap/";
    }
    // The URL list as "urls.txt" holds it after the store at a run's start,
    // whether the box holds stand-ins or not.
    void storedListBytes_data()
    {
        QTest::addColumn<QString>("list");
        QTest::addColumn<QByteArray>("urls");
        // Every character exists in Windows-1252, so the file is written in that encoding without
        // a byte order mark, with U+00FC as the single byte FC.
        QTest::newRow("windows-1252") << "http://a/\u00FC\r\nhttp://b/\r\n"
                                      << QByteArray("http://a/\xFC\r\nhttp://b/\r\n");
        // U+0142 has no place in Windows-1252, so the whole file changes to UTF-8 with a byte
        // order mark, and the letter takes the two bytes C5 82.
        QTest::newRow("utf8") << "http://a/\u0142\r\n" << QByteArray("\xEF\xBB\xBFhttp://a/\xC5\x82\r\n");
        // The file gets the separator itself, E2 80 A8, and not the character that stands for it
        // in the box. The literal is split because "b" would otherwise be read as part of the hex
        // escape.
        QTest::newRow("stand-in") << "a\u2028b\r\nc\r\n"
                                  << QByteArray("\xEF\xBB\xBF"
                                                "a\xE2\x80\xA8"
                                                "b\r\nc\r\n");
        QTest::newRow("plain-fffc") << "a\uFFFCb\r\n"
                                    << QByteArray("\xEF\xBB\xBF"
                                                  "a\xEF\xBF\xBC"
                                                  "b\r\n");
        // The store adds no final break: a list without one is written without one.
        QTest::newRow("no-final-break") << "a\r\nb" << QByteArray("a\r\nb");
        QTest::newRow("empty-lines") << "\r\n\r\n" << QByteArray("\r\n\r\n");
        QTest::newRow("empty") << "" << QByteArray();
    }
    void storedListBytes()
    {
        QFETCH(QString, list);
        QFETCH(QByteArray, urls);
        // No pause time is needed, since only the file written at the start of the run is checked.
        auto form = makeForm(true, 0);
        useServices(*form, {m_server->url()}, 0);
        SetMemoText(form->Memo1, list);
        form->projekte->setEditText("p1");
        form->StartePing1->trigger();
        QCOMPARE(readRaw(app() + "projekte/p1/urls.txt"), urls);
    }

    void projectChange()
    {
        QFETCH(bool, folder);
        QFETCH(QByteArray, urls);
        QFETCH(QByteArray, sitemaps);
        QFETCH(QString, expectedList);
        QFETCH(QString, expectedSitemap);
        auto form = makeForm();
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        if (folder)
            QVERIFY(QDir(app()).mkpath("projekte/p1"));
        if (urls != "-")
            writeRaw(app() + "projekte/p1/urls.txt", urls);
        if (sitemaps != "-")
            writeRaw(app() + "projekte/p1/sitemaps.txt", sitemaps);
        // The old list and address are set before the name is typed, so each row can show whether
        // loading replaced them or left them alone.
        SetMemoText(form->Memo1, "http://alt/\r\n");
        form->Sitemap->setText("http://alt-sitemap/");
        useServices(*form, {m_server->url()}, 0);

        typeProjectName(*form, "p1");
        QVERIFY(m_boxes.isEmpty());
        QCOMPARE(MemoText(form->Memo1), expectedList);
        QCOMPARE(form->Sitemap->text(), expectedSitemap);

        form->StartePing1->trigger();
        QVERIFY(m_boxes.isEmpty());
        QCOMPARE(readRaw(app() + "projekte/p1/urls.txt"), expectedList.toLatin1());
        // A break follows the address even when it is empty, so the "empty sitemaps" row ends with
        // a file of just "\r\n".
        QCOMPARE(readRaw(app() + "projekte/p1/sitemaps.txt"), (expectedSitemap + "\r\n").toLatin1());
    }

    // --- the log stays bounded ------------------------------------------------

    // Each reply goes into the log cut at 64 KiB; of 131,081 lines the log
    // keeps the last 100,000, while the record keeps every outcome.
    void logBounded()
    {
        RawServer server;
        QVERIFY(server.start());
        // The cut at 65,536 bytes leaves 32,768 lines of "z" and 14,464 bytes over. With the line
        // about the rest and the refusal that makes 32,770 lines a reply, 131,080 for four, and
        // 131,081 with the result line.
        const QByteArray reply = QByteArray("z\n").repeated(40000); // 80,000 bytes
        for (int i = 0; i < 4; ++i)
            server.replies << ScriptedReply::ok(reply);
        auto form = makeForm();
        useServices(*form, {server.url("/RPC2")}, 0);
        SetMemoText(form->Memo1, "http://a/\r\nhttp://b/\r\nhttp://c/\r\nhttp://d/");

        form->StartePing1->trigger();

        QCOMPARE(server.requests.size(), 4);
        const QStringList log = MemoLines(form->Memo3);
        QCOMPARE(log.size(), 100000);
        // Dropping the first 31,081 lines stays within the 32,768 "z" lines of the first reply.
        // That is why the log still starts with "z" and keeps all four lines about the bytes cut
        // off.
        QCOMPARE(log.first(), QString("z"));
        QCOMPARE(log.mid(log.size() - 4),
                 (QStringList{"z", "… (14464 Bytes mehr)", "Abgelehnt bei http://d/: Antwort ist keine XML-RPC-Antwort",
                              "Ergebnis für " + server.url("/RPC2") + ": 0 angenommen, 4 abgelehnt, 0 Fehler"}));
        QCOMPARE(log.count("… (14464 Bytes mehr)"), 4);
        const QByteArray record = readRaw(app() + "projekte/projekte/protokoll.csv");
        // Five breaks are the heading and one line for each of the four pages, none of them
        // dropped along with the log lines.
        QCOMPARE(record.count("\r\n"), 5);
        QCOMPARE(record.count(";abgelehnt;Antwort ist keine XML-RPC-Antwort\r\n"), 4);
    }

    void firstRunWithoutProjectsFolder()
    {
        // Unlike saving, a run does not create the "projekte/" folder. The store at its start
        // fails, and the run ends there with the old log, the plain title and no request.
        auto form = makeForm(false);
        useServices(*form, {m_server->url()}, 0);
        SetMemoText(form->Memo1, "http://a/");
        SetMemoText(form->Memo3, "alt");
        form->StartePing1->trigger();
        QCOMPARE(m_boxes.size(), 1);
        QVERIFY2(m_boxes.at(0).text.contains("projekte/projekte/urls.txt\" kann nicht erstellt werden."),
                 qPrintable(m_boxes.at(0).text));
        // The box says what to do.
        QVERIFY2(m_boxes.at(0).text.endsWith(" – Projekt zuerst mit „Speichern“ anlegen."),
                 qPrintable(m_boxes.at(0).text));
        QCOMPARE(m_server->requests.size(), 0);
        QCOMPARE(MemoText(form->Memo3), QString("alt"));
        QCOMPARE(form->windowTitle(), form->AppTitle);
        QVERIFY(form->StartePing1->isEnabled());

        // Saving creates the missing folders, so the same start now goes through. The count of
        // boxes stays at 1, the one from the first attempt.
        form->Button4->click();
        form->StartePing1->trigger();
        QCOMPARE(m_boxes.size(), 1);
        QCOMPARE(m_server->requests.size(), 1);
        QCOMPARE(form->windowTitle().mid(AppTitleSize),
                 QString(" fertig gepingt – 0 angenommen, 1 abgelehnt, 0 Fehler"));
    }
};

// The main() this macro supplies creates the application object whose event loop quitDuringPause
// runs and ends.
QTEST_MAIN(tst_PingRun)
#include "tst_pingrun.moc"
