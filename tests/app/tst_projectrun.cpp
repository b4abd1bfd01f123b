// A project's run through the window: its settings in "lauf.txt", the pages'
// lastmods in "lastmod.txt", "Nur neue und geänderte Seiten melden", and the
// lock that keeps a second run of the project out.

#include "app/memotext.h"
#include "app/projectcombobox.h"
#include "app/tform1.h"
#include "support/errorboxrecorder.h"
#include "support/rawfile.h"
#include "support/scriptedservice.h"
#include "workspace/filestamp.h"
#include "workspace/projectlock.h"

#include <QAction>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>

#include <memory>

using Answer = ScriptedService::Answer;

namespace {

constexpr double ShortPauseScale = 0.02;
// "Korvantis Skervan (reloaded) v.0.2b": titles are compared behind it.
constexpr qsizetype AppTitleSize = 35;
const QByteArray RecordHead = "\xEF\xBB\xBFZeit;Dienst;URL;Ergebnis;Meldung\r\n";

} // namespace

class tst_ProjectRun : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<ScriptedService> m_service;
    std::unique_ptr<ScriptedService> m_second;
    ErrorBoxRecorder m_boxes;

    QString app() const { return m_dir->path() + u'/'; }

    // A window over a workspace with the service's template, "projekte/"
    // and the two services in its list; the project field holds name.
    std::unique_ptr<TForm1> makeForm(const QString &name = QStringLiteral("p1"))
    {
        writeRaw(app() + "support/xml.txt", ScriptedService::Template.toString().toLatin1());
        QDir(app()).mkpath("projekte/" + name);
        auto form = std::make_unique<TForm1>(
                app(), TForm1Options{.errorBox = m_boxes.function(), .pauseScale = ShortPauseScale});
        form->ListBox1->clear();
        form->ListBox1->addItems({m_service->url(), m_second->url()});
        form->projekte->setEditText(name);
        return form;
    }

    static void typeProjectName(TForm1 &form, const QString &name)
    {
        form.projekte->setEditText(QString());
        QTest::keyClicks(form.projekte, name);
    }

    static QString title(const TForm1 &form) { return form.windowTitle().mid(AppTitleSize); }

private slots:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        m_service = std::make_unique<ScriptedService>();
        m_second = std::make_unique<ScriptedService>();
        QVERIFY(m_service->start());
        QVERIFY(m_second->start());
        m_boxes.clear();
    }

    void cleanup()
    {
        m_service.reset();
        m_second.reset();
    }

    // A run stores its service and mode; loading the project selects that
    // service again and sets the mode. A missing file changes nothing, and
    // a service no longer listed is not selected.
    void runSettingsRoundTrip()
    {
        {
            auto form = makeForm();
            SetMemoText(form->Memo1, "http://a/");
            form->ListBox1->setCurrentRow(1);
            form->NurNeueUndGeaenderteSeitenMelden1->setChecked(true);
            form->StartePing1->trigger();
            QVERIFY(m_boxes.isEmpty());
            QCOMPARE(readRaw(app() + "projekte/p1/lauf.txt"), (m_second->url() + "\r\nnur-neue\r\n").toLatin1());
        }
        auto form = makeForm(QStringLiteral("p2"));
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        form->ListBox1->setCurrentRow(0);
        typeProjectName(*form, "p2");
        QCOMPARE(form->ListBox1->currentRow(), 0);
        QVERIFY(!form->NurNeueUndGeaenderteSeitenMelden1->isChecked());

        typeProjectName(*form, "p1");
        QCOMPARE(form->ListBox1->currentRow(), 1);
        QVERIFY(form->ListBox1->item(1)->isSelected());
        QVERIFY(form->NurNeueUndGeaenderteSeitenMelden1->isChecked());

        writeRaw(app() + "projekte/p2/lauf.txt", "http://nicht-gelistet/\r\nalle\r\n");
        typeProjectName(*form, "p2");
        QCOMPARE(form->ListBox1->currentRow(), 1);
        QVERIFY(!form->NurNeueUndGeaenderteSeitenMelden1->isChecked());
        QVERIFY(m_boxes.isEmpty());
    }

    // "lastmod.txt" takes the last harvest's values, keeps the older value
    // of a page the new harvest has none for, and outlives a project change.
    void lastmodRoundTrip()
    {
        auto form = makeForm();
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        form->ListBox1->setCurrentRow(0);
        SetMemoText(form->Memo1, "http://a/\r\nhttp://b/\r\nhttp://getippt/\r\n");
        form->setHarvestLastmods({"http://a/\nhttp://b/\n", "2026-01-01\n\n"});
        form->StartePing1->trigger();
        QCOMPARE(readRaw(app() + "projekte/p1/lastmod.txt"), QByteArray("http://a/\t2026-01-01\r\n"));

        form->setHarvestLastmods({"http://a/\nhttp://b/\n", "\n2026-02-02T10:00:00+01:00\n"});
        form->StartePing1->trigger();
        const QByteArray both = "http://a/\t2026-01-01\r\nhttp://b/\t2026-02-02T10:00:00+01:00\r\n";
        QCOMPARE(readRaw(app() + "projekte/p1/lastmod.txt"), both);

        typeProjectName(*form, "p1");
        QCOMPARE(form->harvestLastmods().values, QByteArray());
        form->StartePing1->trigger();
        QCOMPARE(readRaw(app() + "projekte/p1/lastmod.txt"), both);
        QVERIFY(m_boxes.isEmpty());
    }

    // "Starte Ping" writes the list into "urls.txt" only when it changed
    // since the project was loaded or last stored under the name in the
    // field. The stored file has LF breaks, which a write makes CR LF; after
    // each run a second one writes nothing.
    void urlsWrittenWhenListChanged_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QByteArray>("p1Urls");
        QTest::addColumn<QByteArray>("p2Urls");
        const QByteArray loaded = "http://a/\nhttp://c/\n";
        const QByteArray stored = "http://a/\r\nhttp://c/\r\n";
        QTest::newRow("as loaded") << "none" << loaded << QByteArray("<missing>");
        QTest::newRow("same-size edit") << "edit" << QByteArray("http://a/\r\nhttp://d/\r\n")
                                        << QByteArray("<missing>");
        QTest::newRow("harvest of the same list") << "harvest" << stored << QByteArray("<missing>");
        QTest::newRow("another name in the field") << "name" << loaded << stored;
        QTest::newRow("file replaced meanwhile") << "file" << stored << QByteArray("<missing>");
    }

    void urlsWrittenWhenListChanged()
    {
        QFETCH(QString, change);
        QFETCH(QByteArray, p1Urls);
        QFETCH(QByteArray, p2Urls);
        const QString p1 = app() + "projekte/p1/urls.txt";
        const QString p2 = app() + "projekte/p2/urls.txt";
        writeRaw(p1, "http://a/\nhttp://c/\n");
        auto form = makeForm();
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        form->ListBox1->setCurrentRow(0);
        typeProjectName(*form, "p1");
        QCOMPARE(MemoLines(form->Memo1), (QStringList{"http://a/", "http://c/"}));

        if (change == u"edit") {
            QTextCursor cursor(form->Memo1->document()->findBlockByNumber(1));
            cursor.setPosition(cursor.position() + 7);
            cursor.deleteChar();
            cursor.insertText("d");
        } else if (change == u"harvest") {
            writeRaw(app() + "sitemap.xml",
                     "<urlset xmlns=\"http://www.sitemaps.org/schemas/sitemap/0.9\">"
                     "<url><loc>http://a/</loc></url><url><loc>http://c/</loc></url></urlset>");
            form->Edit1->setText(app() + "sitemap.xml");
            form->Button3->click();
        } else if (change == u"name") {
            QDir(app()).mkpath("projekte/p2");
            form->projekte->setEditText("p2");
        } else if (change == u"file") {
            // As another run of the project (the command line) writes it.
            QSaveFile file(p1);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("http://x/\nhttp://y/\n");
            QVERIFY(file.commit());
        }
        form->StartePing1->trigger();
        QVERIFY(m_boxes.isEmpty());
        QCOMPARE(readRaw(p1), p1Urls);
        QCOMPARE(readRaw(p2), p2Urls);

        const auto p1Stamp = workspace::FileStamp::of(p1);
        const auto p2Stamp = workspace::FileStamp::of(p2);
        form->StartePing1->trigger();
        QCOMPARE(workspace::FileStamp::of(p1), p1Stamp);
        QCOMPARE(workspace::FileStamp::of(p2), p2Stamp);
        QVERIFY(m_boxes.isEmpty());
    }

    // The record says a was accepted after its lastmod, b before its new one
    // and c was refused: a changed-only run sends b and c; when all were
    // accepted since, it sends nothing. Without the item every page goes.
    void changedOnlyRun_data()
    {
        QTest::addColumn<bool>("changedOnly");
        QTest::addColumn<QByteArray>("record");
        QTest::addColumn<QStringList>("pages");
        QTest::addColumn<QStringList>("log"); // %S: the service
        QTest::addColumn<QString>("end");
        const QByteArray some = "2026-12-18T19:02:03+01:00;%S;http://a/;angenommen;Danke\r\n"
                                "2026-12-18T19:02:04+01:00;%S;http://b/;angenommen;Danke\r\n"
                                "2026-12-18T19:02:05+01:00;%S;http://c/;abgelehnt;Zu viele Pings\r\n";
        const QByteArray all = "2026-12-18T19:02:03+01:00;%S;http://a/;angenommen;Danke\r\n"
                               "2026-12-20T19:02:04+01:00;%S;http://b/;angenommen;Danke\r\n"
                               "2026-12-20T19:02:05+01:00;%S;http://c/;angenommen;Danke\r\n";
        QTest::newRow("some to send")
                << true << some << QStringList{"http://b/", "http://c/"}
                << QStringList{"Nur neue und geänderte Seiten: 2 von 3 zu melden, 1 unverändert seit der letzten "
                               "Annahme bei %S",
                               "Ergebnis für %S: 2 angenommen, 0 abgelehnt, 0 Fehler"}
                << " fertig gepingt – 2 angenommen, 0 abgelehnt, 0 Fehler";
        QTest::newRow("nothing to send")
                << true << all << QStringList{}
                << QStringList{"Nichts zu melden: alle 3 Seiten unverändert seit der letzten Annahme bei %S",
                               "Ergebnis für %S: 0 angenommen, 0 abgelehnt, 0 Fehler"}
                << " fertig gepingt – 0 angenommen, 0 abgelehnt, 0 Fehler";
        QTest::newRow("item off") << false << all << QStringList{"http://a/", "http://b/", "http://c/"}
                                  << QStringList{"Ergebnis für %S: 3 angenommen, 0 abgelehnt, 0 Fehler"}
                                  << " fertig gepingt – 3 angenommen, 0 abgelehnt, 0 Fehler";
    }
    void changedOnlyRun()
    {
        QFETCH(bool, changedOnly);
        QFETCH(QByteArray, record);
        QFETCH(QStringList, pages);
        QFETCH(QStringList, log);
        QFETCH(QString, end);
        const QByteArray service = m_service->url().toLatin1();
        const QByteArray before = RecordHead + record.replace("%S", service);
        writeRaw(app() + "projekte/p1/protokoll.csv", before);
        auto form = makeForm();
        form->ListBox1->setCurrentRow(0);
        form->NurNeueUndGeaenderteSeitenMelden1->setChecked(changedOnly);
        SetMemoText(form->Memo1, "http://a/\r\nhttp://b/\r\nhttp://c/\r\n");
        form->setHarvestLastmods({"http://a/\nhttp://b/\nhttp://c/\n", "2026-12-01\n2026-12-19\n\n"});
        QStringList titles;
        connect(form.get(), &QWidget::windowTitleChanged, this, [&titles](const QString &t) { titles << t; });

        form->StartePing1->trigger();

        QVERIFY(m_boxes.isEmpty());
        QCOMPARE(m_service->pages, pages);
        QStringList shown = MemoLines(form->Memo3).filter(QRegularExpression("^(Nur|Nichts|Ergebnis)"));
        QCOMPARE(shown, log.replaceInStrings("%S", m_service->url()));
        if (changedOnly) // the first line of the log, before any reply
            QCOMPARE(MemoLines(form->Memo3).first(), log.first());
        QCOMPARE(title(*form), end);
        QCOMPARE(titles.filter(" Pinge ").size(), pages.size());
        const QByteArray after = readRaw(app() + "projekte/p1/protokoll.csv");
        QVERIFY(after.startsWith(before));
        QStringList recorded;
        for (const QByteArray &line : after.mid(before.size()).split('\n'))
            if (!line.isEmpty())
                recorded << QString::fromUtf8(line.split(';').value(2));
        QCOMPARE(recorded, pages);
        QCOMPARE(readRaw(app() + "projekte/p1/lauf.txt"),
                 service + (changedOnly ? "\r\nnur-neue\r\n" : "\r\nalle\r\n"));
    }

    // Another run of the project (the command line, another window) holds
    // its lock: this one does not start.
    void projectBeingPinged()
    {
        auto form = makeForm();
        form->ListBox1->setCurrentRow(0);
        SetMemoText(form->Memo1, "http://a/");
        SetMemoText(form->Memo3, "vom letzten Lauf");
        {
            const workspace::ProjectLock other(app(), QStringLiteral("p1"));
            form->StartePing1->trigger();
        }
        QCOMPARE(m_boxes.texts(), QStringList{"Das Projekt p1 wird gerade gepingt."});
        QCOMPARE(m_service->pages, QStringList{});
        QCOMPARE(readRaw(app() + "projekte/p1/urls.txt"), QByteArray("<missing>"));
        QCOMPARE(MemoText(form->Memo3), QString("vom letzten Lauf"));
        QCOMPARE(form->windowTitle(), form->AppTitle);

        form->StartePing1->trigger();
        QCOMPARE(m_boxes.size(), 1);
        QCOMPARE(m_service->pages, QStringList{"http://a/"});
    }

    // A project loaded in a pause selects its own service in the list; that
    // is the project's choice, not the run's, which goes on with its own.
    // The next run takes it.
    void serviceOfAProjectLoadedInPause()
    {
        writeRaw(app() + "projekte/p2/urls.txt", "http://andere/\r\n");
        writeRaw(app() + "projekte/p2/lauf.txt", (m_second->url() + "\r\nalle\r\n").toLatin1());
        auto form = makeForm();
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        form->ListBox1->setCurrentRow(0);
        SetMemoText(form->Memo1, "http://a/\r\nhttp://b/");
        // cppcheck-suppress danglingLifetime ; cleanup() drops the service and this hook before the locals go
        m_service->onPage = [&](const QString &page) {
            if (page == "http://a/")
                QTimer::singleShot(0, form.get(), [&] { typeProjectName(*form, "p2"); });
        };
        form->StartePing1->trigger();
        QCOMPARE(m_service->pages, (QStringList{"http://a/", "http://b/"}));
        QCOMPARE(form->ListBox1->currentRow(), 1);

        form->StartePing1->trigger();
        QCOMPARE(m_second->pages, QStringList{"http://andere/"});
        QVERIFY(m_boxes.isEmpty());
    }
};

QTEST_MAIN(tst_ProjectRun)
#include "tst_projectrun.moc"
