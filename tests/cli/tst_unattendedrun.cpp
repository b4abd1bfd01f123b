// "skervan --run": the real program without a display, against a local
// service that answers per page: what it prints, its exit code, the files of
// the project, a stop by SIGTERM in a pause, --harvest, the project's lock.

#include "support/closedport.h"
#include "support/rawfile.h"
#include "support/rawserver.h"
#include "support/scriptedservice.h"
#include "support/sitemapdocuments.h"
#include "workspace/projectlock.h"

#include <QDir>
#include <QEventLoop>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <csignal>
#include <functional>
#include <memory>

using namespace Qt::StringLiterals;
using Answer = ScriptedService::Answer;

namespace {

// A run of a few pages takes a second a page; nothing here takes longer.
constexpr int ProgramTimeoutMs = 60'000;
// A stop is sent this long after a request came: the program is in the
// pause behind it then.
constexpr int IntoThePauseMs = 300;
const QByteArray RecordHead = "\xEF\xBB\xBFZeit;Dienst;URL;Ergebnis;Meldung\r\n";

struct Result
{
    int exitCode = -1;
    QString out;
    QString err;
};

} // namespace

class tst_UnattendedRun : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<ScriptedService> m_service;

    QString ws() const { return m_dir->path() + u"/ws/"_s; }
    QString project(const QString &file) const { return ws() + u"projekte/p/"_s + file; }

    // The program, started with arguments and without any display: DISPLAY,
    // WAYLAND_DISPLAY and QT_QPA_PLATFORM unset, so a window could not open.
    // started: called once the program runs, with its process id. The
    // service answers while the test waits.
    Result run(const QStringList &arguments, const std::function<void(pid_t)> &started = {})
    {
        QProcess program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const QString &name : {u"DISPLAY"_s, u"WAYLAND_DISPLAY"_s, u"QT_QPA_PLATFORM"_s})
            env.remove(name);
        program.setProcessEnvironment(env);
        program.start(QStringLiteral(SKERVAN_BINARY), QStringList{u"--workspace"_s, ws()} + arguments);
        if (!program.waitForStarted())
            return {};
        if (started)
            started(pid_t(program.processId()));
        QEventLoop loop;
        connect(&program, &QProcess::finished, &loop, &QEventLoop::quit);
        QTimer::singleShot(ProgramTimeoutMs, &loop, &QEventLoop::quit);
        if (program.state() != QProcess::NotRunning)
            loop.exec();
        if (program.state() != QProcess::NotRunning) {
            program.kill();
            program.waitForFinished();
            return {};
        }
        return {program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -1,
                QString::fromUtf8(program.readAllStandardOutput()), QString::fromUtf8(program.readAllStandardError())};
    }

    // A workspace with the service's template, the services list (the
    // service in line 1) and the project "p" holding pages.
    void makeWorkspace(const QStringList &pages)
    {
        writeRaw(ws() + u"support/xml.txt"_s, ScriptedService::Template.toString().toLatin1());
        writeRaw(ws() + u"support/pings.txt"_s,
                 (m_service->url() + u"\r\nhttp://127.0.0.1:1/zweiter\r\n"_s).toLatin1());
        writeRaw(project(u"urls.txt"_s), (pages.join(u"\r\n"_s) + u"\r\n"_s).toUtf8());
    }

    QString svc() const { return m_service->url(); }

    // The record's lines behind its header, without their time.
    QStringList recordLines() const
    {
        const QByteArray record = readRaw(project(u"protokoll.csv"_s));
        if (!record.startsWith(RecordHead))
            return {u"<no record>"_s};
        QStringList lines = QString::fromUtf8(record.mid(RecordHead.size())).split(u"\r\n"_s);
        lines.removeLast();
        for (QString &line : lines)
            line = line.section(u';', 1);
        return lines;
    }

private slots:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        m_service = std::make_unique<ScriptedService>();
        QVERIFY(m_service->start());
    }

    void cleanup() { m_service.reset(); }

    // One run each: the pages, what the service answers, the options, what
    // is printed and the exit code. %S: the service.
    void runs_data()
    {
        QTest::addColumn<QStringList>("pages");
        QTest::addColumn<QStringList>("refused"); // the others are accepted
        QTest::addColumn<QStringList>("failed");
        QTest::addColumn<QByteArray>("record"); // before the run, behind the header; "" for none
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("out");
        QTest::addColumn<int>("exitCode");

        const QStringList ab{u"http://a/"_s, u"http://b/"_s};
        QTest::newRow("all accepted") << ab << QStringList{} << QStringList{} << QByteArray()
                                      << QStringList{u"--service"_s, u"%S"_s}
                                      << u"angenommen http://a/\nangenommen http://b/\n"
                                         "Ergebnis für %S: 2 angenommen, 0 abgelehnt, 0 Fehler\n"_s
                                      << 0;
        QTest::newRow("some refused, some failed")
                << QStringList{u"http://a/"_s, u"http://b/"_s, u"http://c/"_s} << QStringList{u"http://b/"_s}
                << QStringList{u"http://c/"_s} << QByteArray() << QStringList{u"--service"_s, u"%S"_s}
                << u"angenommen http://a/\nabgelehnt http://b/: Zu viele Pings\n"
                   "Fehler http://c/: HTTP/1.0 500 Internal Server Error\n"
                   "Ergebnis für %S: 1 angenommen, 1 abgelehnt, 1 Fehler\n"_s
                << 1;
        QTest::newRow("the service by its line") << ab << QStringList{} << QStringList{} << QByteArray()
                                                 << QStringList{u"--service"_s, u"1"_s, u"--quiet"_s}
                                                 << u"Ergebnis für %S: 2 angenommen, 0 abgelehnt, 0 Fehler\n"_s << 0;
        QTest::newRow("nothing to send")
                << ab << QStringList{} << QStringList{}
                << QByteArray("2026-12-18T19:02:03+01:00;%S;http://a/;angenommen;Danke\r\n"
                              "2026-12-18T19:02:04+01:00;%S;http://b/;angenommen;Danke\r\n")
                << QStringList{u"--service"_s, u"%S"_s, u"--changed-only"_s}
                << u"Nichts zu melden: alle 2 Seiten unverändert seit der letzten Annahme bei %S\n"
                   "Ergebnis für %S: 0 angenommen, 0 abgelehnt, 0 Fehler\n"_s
                << 0;
        QTest::newRow("changed only")
                << ab << QStringList{} << QStringList{}
                << QByteArray("2026-12-18T19:02:03+01:00;%S;http://a/;angenommen;Danke\r\n"
                              "2026-12-18T19:02:04+01:00;%S;http://b/;abgelehnt;Zu viele Pings\r\n")
                << QStringList{u"--service"_s, u"%S"_s, u"--changed-only"_s}
                << u"Nur neue und geänderte Seiten: 1 von 2 zu melden, 1 unverändert seit der letzten Annahme bei "
                   "%S\nangenommen http://b/\nErgebnis für %S: 1 angenommen, 0 abgelehnt, 0 Fehler\n"_s
                << 0;
    }
    void runs()
    {
        QFETCH(QStringList, pages);
        QFETCH(QStringList, refused);
        QFETCH(QStringList, failed);
        QFETCH(QByteArray, record);
        QFETCH(QStringList, arguments);
        QFETCH(QString, out);
        makeWorkspace(pages);
        for (const QString &page : refused)
            m_service->answers.insert(page, Answer::Refuse);
        for (const QString &page : failed)
            m_service->answers.insert(page, Answer::Fail);
        if (!record.isEmpty())
            writeRaw(project(u"protokoll.csv"_s), RecordHead + record.replace("%S", svc().toLatin1()));
        const qsizetype before = recordLines().size() * (record.isEmpty() ? 0 : 1);

        const Result result = run(QStringList{u"--run"_s, u"p"_s} + arguments.replaceInStrings(u"%S"_s, svc()));

        QCOMPARE(result.err, QString());
        QCOMPARE(result.out, out.replace(u"%S"_s, svc()));
        QTEST(result.exitCode, "exitCode");
        // One record line per request, and the run's settings for the next.
        QCOMPARE(recordLines().size() - before, m_service->pages.size());
        const bool changedOnly = arguments.contains(u"--changed-only"_s);
        QCOMPARE(readRaw(project(u"lauf.txt"_s)),
                 (svc() + (changedOnly ? u"\r\nnur-neue\r\n"_s : u"\r\nalle\r\n"_s)).toLatin1());
    }

    // The project's "lauf.txt" gives the service and the mode when the
    // command line names neither.
    void settingsOfTheLastRun()
    {
        makeWorkspace({u"http://a/"_s});
        writeRaw(project(u"lauf.txt"_s), (svc() + u"\r\nnur-neue\r\n"_s).toLatin1());
        writeRaw(project(u"protokoll.csv"_s),
                 RecordHead + "2026-12-18T19:02:03+01:00;" + svc().toLatin1() + ";http://a/;angenommen;Danke\r\n");
        const Result result = run({u"--run"_s, u"p"_s});
        QCOMPARE(result.exitCode, 0);
        QVERIFY2(result.out.startsWith(u"Nichts zu melden: alle 1 Seiten"_s), qPrintable(result.out));
        const Result all = run({u"--run"_s, u"p"_s, u"--all"_s});
        QCOMPARE(all.out,
                 u"angenommen http://a/\nErgebnis für "_s + svc() + u": 1 angenommen, 0 abgelehnt, 0 Fehler\n"_s);
    }

    // Ten failures in a row: the service seems gone, the run ends early.
    void gaveUp()
    {
        const ClosedPort closed;
        QVERIFY(closed.port() != 0);
        QStringList pages;
        for (int i = 1; i <= 11; ++i)
            pages << u"http://s%1/"_s.arg(i);
        makeWorkspace(pages);
        const Result result = run({u"--run"_s, u"p"_s, u"--service"_s, closed.url(), u"--quiet"_s});
        QCOMPARE(result.exitCode, 1);
        QCOMPARE(result.out, u"Ergebnis für "_s + closed.url() + u": 0 angenommen, 0 abgelehnt, 10 Fehler\n"_s);
        QCOMPARE(recordLines().size(), 10);
    }

    // An IndexNow service: a line per URL of its batch, as for pings; an
    // endpoint asking for fewer requests ends the run, exit code 1.
    void indexNow_data()
    {
        QTest::addColumn<QByteArray>("batchReply");
        QTest::addColumn<QString>("out"); // %P: the site, %S: the service
        QTest::addColumn<int>("exitCode");
        QTest::newRow("accepted") << QByteArray("HTTP/1.1 202 Accepted\r\nContent-Length: 0\r\n\r\n")
                                  << u"angenommen %P/a\nangenommen %P/b\n"
                                     "Ergebnis für %S: 2 angenommen, 0 abgelehnt, 0 Fehler\n"_s
                                  << 0;
        QTest::newRow("429") << QByteArray("HTTP/1.1 429 Too Many Requests\r\nContent-Length: 0\r\n\r\n")
                             << u"abgelehnt %P/a: zu viele Anfragen\nabgelehnt %P/b: zu viele Anfragen\n"
                                "Lauf beendet: zu viele Anfragen\n"
                                "Ergebnis für %S: 0 angenommen, 2 abgelehnt, 0 Fehler\n"_s
                             << 1;
    }
    void indexNow()
    {
        QFETCH(QByteArray, batchReply);
        QFETCH(QString, out);
        RawServer site;
        QVERIFY(site.start());
        ScriptedReply batch;
        batch.bytes = batchReply;
        batch.after = ScriptedReply::After::KeepOpen;
        site.replies << ScriptedReply::ok("abcdefgh", ScriptedReply::After::KeepOpen) << batch;
        const QString service = site.url(u"/indexnow?key=abcdefgh"_s);
        const QString prefix = site.url(u"/"_s).chopped(1);
        makeWorkspace({prefix + u"/a"_s, prefix + u"/b"_s});
        const Result result = run({u"--run"_s, u"p"_s, u"--service"_s, service});
        QCOMPARE(result.err, QString());
        QCOMPARE(result.out, out.replace(u"%P"_s, prefix).replace(u"%S"_s, service));
        QTEST(result.exitCode, "exitCode");
        QCOMPARE(site.requests.size(), 2);
        QVERIFY(site.requests.at(1).startsWith("POST /indexnow HTTP/1.1\r\n"));
        QCOMPARE(recordLines().size(), 2);
    }

    // Runs that cannot start: the reason on standard error, exit code 3;
    // a wrong call: the usage, exit code 2. Nothing is sent.
    void notStarted_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("errFirstLine"); // %W: the workspace
        QTest::addColumn<int>("exitCode");
        QTest::newRow("no such project")
                << QStringList{u"--run"_s, u"fehlt"_s, u"--service"_s, u"1"_s}
                << u"skervan: Das Projekt „fehlt“ gibt es nicht: kein Ordner %Wprojekte/fehlt."_s << 3;
        QTest::newRow("no service") << QStringList{u"--run"_s, u"p"_s}
                                    << u"skervan: Kein Ping-Dienst für das Projekt „p“: mit „--service“ einen angeben, "
                                       "oder das Projekt einmal im Fenster pingen."_s
                                    << 3;
        QTest::newRow("no such line") << QStringList{u"--run"_s, u"p"_s, u"--service"_s, u"3"_s}
                                      << u"skervan: Kein Ping-Dienst in Zeile 3: die Dienstliste hat 2 Zeilen."_s << 3;
        QTest::newRow("no sitemap address") << QStringList{u"--run"_s, u"p"_s, u"--service"_s, u"1"_s, u"--harvest"_s}
                                            << u"skervan: Das Projekt „p“ hat keine Sitemap-Adresse."_s << 3;
        QTest::newRow("usage error") << QStringList{u"--run"_s, u"p"_s, u"--all"_s, u"--changed-only"_s}
                                     << u"skervan: „--changed-only“ und „--all“ schließen einander aus."_s << 2;
    }
    void notStarted()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, errFirstLine);
        makeWorkspace({u"http://a/"_s});
        const Result result = run(arguments);
        QTEST(result.exitCode, "exitCode");
        QCOMPARE(result.out, QString());
        QCOMPARE(result.err.section(u'\n', 0, 0), errFirstLine.replace(u"%W"_s, ws()));
        QCOMPARE(m_service->pages, QStringList{});
    }

    // SIGTERM (a timer's stop) or SIGINT (Ctrl+C) in the pause after the
    // first request ends the run there, as "Stoppe Ping": the record whole,
    // the summary printed, exit code 1.
    void stopInPause_data()
    {
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGINT") << int(SIGINT);
    }
    void stopInPause()
    {
        QFETCH(int, signal);
        makeWorkspace({u"http://a/"_s, u"http://b/"_s, u"http://c/"_s});
        pid_t running = 0;
        // cppcheck-suppress danglingLifetime ; cleanup() drops the service and this hook before the locals go
        m_service->onPage = [&](const QString &) {
            if (m_service->pages.size() == 1)
                QTimer::singleShot(IntoThePauseMs, this, [&] { ::kill(running, signal); });
        };
        const Result result = run({u"--run"_s, u"p"_s, u"--service"_s, svc()}, [&](pid_t pid) { running = pid; });
        QCOMPARE(result.exitCode, 1);
        QCOMPARE(result.out,
                 u"angenommen http://a/\nErgebnis für "_s + svc() + u": 1 angenommen, 0 abgelehnt, 0 Fehler\n"_s);
        QCOMPARE(result.err, QString());
        QCOMPARE(m_service->pages, QStringList{u"http://a/"_s});
        QCOMPARE(recordLines(), QStringList{svc() + u";http://a/;angenommen;Danke fürs Pingen."_s});
    }

    // --harvest: the project's sitemap address harvested as "Crawle" does,
    // its pages stored as the project's list and announced.
    void harvestFirst()
    {
        RawServer site;
        QVERIFY(site.start());
        const QStringList pages{site.url(u"/eins"_s), site.url(u"/zwei"_s)};
        site.replies << ScriptedReply::ok(urlset(pages));
        makeWorkspace({u"http://alt/"_s});
        writeRaw(project(u"sitemaps.txt"_s), (site.url(u"/sitemap.xml"_s) + u"\r\n"_s).toLatin1());
        const Result result = run({u"--run"_s, u"p"_s, u"--service"_s, u"1"_s, u"--harvest"_s});
        QCOMPARE(result.err, QString());
        QCOMPARE(result.exitCode, 0);
        QCOMPARE(m_service->pages, pages);
        QCOMPARE(readRaw(project(u"urls.txt"_s)), (pages.join(u"\r\n"_s) + u"\r\n"_s).toLatin1());
        QCOMPARE(readRaw(ws() + u"tmp.xml"_s), urlset(pages));
    }

    // A sitemap that cannot be loaded: the run does not start and the
    // project's list stays.
    void harvestFails()
    {
        const ClosedPort closed;
        makeWorkspace({u"http://alt/"_s});
        writeRaw(project(u"sitemaps.txt"_s), (closed.url() + u"\r\n"_s).toLatin1());
        const Result result = run({u"--run"_s, u"p"_s, u"--service"_s, u"1"_s, u"--harvest"_s});
        QCOMPARE(result.exitCode, 3);
        QVERIFY2(result.err.startsWith(u"skervan: Socket Error # 10061"_s), qPrintable(result.err));
        QCOMPARE(m_service->pages, QStringList{});
        QCOMPARE(readRaw(project(u"urls.txt"_s)), QByteArray("http://alt/\r\n"));
    }

    // One run per project: a second one, while the first runs, is refused;
    // the lock of a run that was killed is free again.
    void oneRunAtATime()
    {
        makeWorkspace({u"http://a/"_s, u"http://b/"_s});
        Result second;
        pid_t first = 0;
        // cppcheck-suppress danglingLifetime ; cleanup() drops the service and this hook before the locals go
        m_service->onPage = [&](const QString &) {
            if (m_service->pages.size() != 1)
                return;
            QTimer::singleShot(0, this, [&] {
                second = run({u"--run"_s, u"p"_s, u"--service"_s, svc()});
                ::kill(first, SIGKILL);
            });
        };
        const Result killed = run({u"--run"_s, u"p"_s, u"--service"_s, svc()}, [&](pid_t pid) { first = pid; });
        QCOMPARE(killed.exitCode, -1);
        QCOMPARE(second.exitCode, 3);
        QCOMPARE(second.err, u"skervan: Das Projekt p wird gerade gepingt.\n"_s);
        m_service->onPage = {};
        const Result after = run({u"--run"_s, u"p"_s, u"--service"_s, svc(), u"--quiet"_s});
        QCOMPARE(after.exitCode, 0);
        QCOMPARE(m_service->pages, (QStringList{u"http://a/"_s, u"http://a/"_s, u"http://b/"_s}));

        // A window's run holds the same lock.
        const workspace::ProjectLock window(ws(), u"p"_s);
        QCOMPARE(run({u"--run"_s, u"p"_s, u"--service"_s, svc()}).exitCode, 3);
    }
};

QTEST_GUILESS_MAIN(tst_UnattendedRun)
#include "tst_unattendedrun.moc"
