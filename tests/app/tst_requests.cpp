// Requests through the window that end badly: a download onto a full disk,
// and the dialog that stops a request taking long.

#include "support/errorboxrecorder.h"
#include "support/filesizelimit.h"
#include "support/rawfile.h"
#include "support/rawserver.h"

#include "app/memotext.h"
#include "app/progressdialog.h"
#include "app/tform1.h"

#include <QAction>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <clocale>

namespace {

const QString Title = QStringLiteral("Korvantis Skervan (reloaded) v.0.2b");

// Waits (in the request's own loop) for the progress dialog, then presses
// its button (or Escape); records when the dialog came, what it said and
// whether the window took a click and a key meanwhile.
struct Canceller
{
    bool byEscape = false;
    qint64 shownAfterMs = -1;
    QString label;
    QString button;
    bool windowTookInput = true;

    void watch(TForm1 &form)
    {
        auto *timer = new QTimer(&form);
        auto clock = std::make_shared<QElapsedTimer>();
        clock->start();
        QObject::connect(timer, &QTimer::timeout, &form, [this, &form, timer, clock] {
            auto *dialog = form.findChild<QDialog *>(QStringLiteral("RequestProgress"));
            if (!dialog || !dialog->isVisible())
                return;
            timer->stop();
            shownAfterMs = clock->elapsed();
            auto *text = dialog->findChild<QLabel *>();
            label = text ? text->text() : QString();
            // The dialog alone takes input: a click on "Crawle" and Space on
            // "Speichern" start nothing in the middle of the request.
            bool clicked = false;
            const auto saved = QObject::connect(form.Crawle, &QPushButton::clicked, [&clicked] { clicked = true; });
            const auto pressed = QObject::connect(form.Button4, &QPushButton::clicked, [&clicked] { clicked = true; });
            QTest::mouseClick(form.Crawle, Qt::LeftButton);
            form.Button4->setFocus();
            QTest::keyClick(form.Button4, Qt::Key_Space);
            QObject::disconnect(saved);
            QObject::disconnect(pressed);
            windowTookInput = clicked;
            auto *cancel = dialog->findChild<QPushButton *>();
            button = cancel ? cancel->text() : QString();
            if (byEscape)
                QTest::keyClick(dialog, Qt::Key_Escape);
            else if (cancel)
                cancel->click();
        });
        timer->start(50);
    }
};

} // namespace

class tst_Requests : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    ErrorBoxRecorder m_boxes;

    QString app() const { return m_dir.path() + '/'; }

private slots:
    void init() { m_boxes.clear(); }

    // A disk that is full, or fills while the body comes: the download
    // fails with the system's reason and the URL list stays.
    void downloadOntoFullDisk_data()
    {
        QTest::addColumn<int>("roomBytes"); // what "tmp.xml" may grow to; -1: it is /dev/full
        QTest::addColumn<QString>("error");
        QTest::newRow("device always full")
                << -1 << "Die empfangenen Daten können nicht gespeichert werden. No space left on device.";
        QTest::newRow("disk fills during the body")
                << 1000 << "Die empfangenen Daten können nicht gespeichert werden. File too large.";
    }
    void downloadOntoFullDisk()
    {
        QFETCH(int, roomBytes);
        std::setlocale(LC_MESSAGES, "C");
        QFile::remove(app() + "tmp.xml");
        if (roomBytes < 0)
            QVERIFY(QFile::link(QStringLiteral("/dev/full"), app() + "tmp.xml"));
        RawServer server;
        QVERIFY(server.start());
        server.replies = {ScriptedReply::ok("<urlset>" + QByteArray(70000, ' ') + "<loc>http://example.org/a</loc>")};
        TForm1 form(app(), {.errorBox = m_boxes.function()});
        SetMemoText(form.Memo1, QStringLiteral("keep"));
        form.Sitemap->setText(server.url(QStringLiteral("/sitemap.xml")));
        {
            FileSizeLimit limit(roomBytes < 0 ? RLIM_INFINITY : rlim_t(roomBytes));
            QVERIFY(limit.active());
            form.Crawle->click();
        }
        QTEST(m_boxes.texts().value(0), "error");
        QCOMPARE(m_boxes.size(), 1);
        QCOMPARE(MemoText(form.Memo1), QStringLiteral("keep"));
        QCOMPARE(form.windowTitle(), Title);
        QFile::remove(app() + "tmp.xml");
    }

    // What the dialog says: below a megabyte whole kilobytes, from there on
    // megabytes with one decimal, German style.
    void progressLabel_data()
    {
        QTest::addColumn<bool>("download");
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("label");
        QTest::newRow("nothing yet") << true << qint64(0) << "Lade http://e.org/s.xml \u2013 0 KB";
        QTest::newRow("38 KB") << true << qint64(38 * 1024 + 1000) << "Lade http://e.org/s.xml \u2013 38 KB";
        QTest::newRow("just below a megabyte") << true << qint64(1048575) << "Lade http://e.org/s.xml \u2013 1023 KB";
        QTest::newRow("a megabyte") << true << qint64(1048576) << "Lade http://e.org/s.xml \u2013 1,0 MB";
        QTest::newRow("1.2 MB") << true << qint64(1258292) << "Lade http://e.org/s.xml \u2013 1,2 MB";
        QTest::newRow("a ping") << false << qint64(0) << "Warte auf Antwort von e.org \u2026";
    }
    void progressLabel()
    {
        QFETCH(bool, download);
        QFETCH(qint64, bytes);
        http::RequestProgress progress;
        progress.download = download;
        progress.address = QStringLiteral("http://e.org/s.xml");
        progress.host = QStringLiteral("e.org");
        progress.bytes = bytes;
        QTEST(ProgressDialog::labelText(progress), "label");
    }

    // A download that stalls: after 2 s the dialog names the address and the
    // bytes so far; "Abbrechen" ends it with "Abgebrochen." and the list stays.
    void cancelDownload()
    {
        RawServer server;
        QVERIFY(server.start());
        ScriptedReply stall;
        stall.bytes = "HTTP/1.1 200 OK\r\nContent-Length: 9000000\r\n\r\n" + QByteArray(1258292, 'x');
        stall.after = ScriptedReply::After::KeepOpen;
        server.replies = {stall};
        TForm1 form(app(), {.errorBox = m_boxes.function()});
        SetMemoText(form.Memo1, QStringLiteral("keep"));
        const QString address = server.url(QStringLiteral("/sitemap.xml"));
        form.Sitemap->setText(address);
        Canceller canceller;
        canceller.watch(form);
        form.Crawle->click();
        QVERIFY2(canceller.shownAfterMs >= 2000 && canceller.shownAfterMs < 4000,
                 QByteArray::number(canceller.shownAfterMs));
        QCOMPARE(canceller.label, QStringLiteral("Lade %1 \u2013 1,2 MB").arg(address));
        QCOMPARE(canceller.button, QStringLiteral("Abbrechen"));
        QVERIFY(!canceller.windowTookInput);
        QCOMPARE(m_boxes.texts(), QStringList{"Abgebrochen."});
        QCOMPARE(MemoText(form.Memo1), QStringLiteral("keep"));
        QVERIFY(!form.findChild<QDialog *>(QStringLiteral("RequestProgress")));
    }

    // "Abbrechen" while a child of an index loads ends the whole harvest:
    // no further child is asked for, and the URL list stays.
    void cancelIndexChild()
    {
        RawServer server;
        QVERIFY(server.start());
        ScriptedReply stall;
        stall.bytes = QByteArrayLiteral("HTTP/1.1 200 OK\r\nContent-Length: 9000000\r\n\r\n");
        stall.after = ScriptedReply::After::KeepOpen;
        const QByteArray index = "<sitemapindex><sitemap><loc>" + server.url(QStringLiteral("/a.xml")).toUtf8()
                + "</loc></sitemap><sitemap><loc>" + server.url(QStringLiteral("/b.xml")).toUtf8()
                + "</loc></sitemap></sitemapindex>";
        server.replies = {ScriptedReply::ok(index), stall, ScriptedReply::ok("<loc>http://e.org/b</loc>")};
        TForm1 form(app(), {.errorBox = m_boxes.function()});
        SetMemoText(form.Memo1, QStringLiteral("keep"));
        form.Sitemap->setText(server.url(QStringLiteral("/index.xml")));
        Canceller canceller;
        canceller.watch(form);
        form.Crawle->click();
        QCOMPARE(m_boxes.texts(), QStringList{"Abgebrochen."});
        QCOMPARE(MemoText(form.Memo1), QStringLiteral("keep"));
        QCOMPARE(server.requests.size(), 2);
    }

    // A ping that gets no answer: the dialog waits on the host; cancelling
    // (its button or Escape) counts the ping as failed and stops the run as
    // "Stoppe Ping" does.
    void cancelPing_data()
    {
        QTest::addColumn<bool>("byEscape");
        QTest::newRow("Abbrechen") << false;
        QTest::newRow("Escape") << true;
    }
    void cancelPing()
    {
        QFETCH(bool, byEscape);
        RawServer server;
        QVERIFY(server.start());
        ScriptedReply silent;
        silent.silent = true;
        server.replies = {silent, silent};
        QDir(app()).mkdir(QStringLiteral("projekte"));
        TForm1 form(app(), {.errorBox = m_boxes.function(), .pauseScale = 0.05});
        form.ListBox1->clear();
        form.ListBox1->addItem(server.url(QStringLiteral("/RPC2")));
        form.ListBox1->setCurrentRow(0);
        SetMemoText(form.Memo1, QStringLiteral("http://a/\r\nhttp://b/"));
        Canceller canceller;
        canceller.byEscape = byEscape;
        canceller.watch(form);
        form.StartePing1->trigger();
        QCOMPARE(canceller.label, QStringLiteral("Warte auf Antwort von 127.0.0.1 \u2026"));
        QCOMPARE(MemoText(form.Memo3),
                 "Fehler bei http://a/: Abgebrochen.\r\nErgebnis für " + server.url("/RPC2")
                         + ": 0 angenommen, 0 abgelehnt, 1 Fehler\r\n");
        QCOMPARE(form.windowTitle(), Title + " Ping abgebrochen – 0 angenommen, 0 abgelehnt, 1 Fehler");
        QCOMPARE(server.requests.size(), 1);
        QVERIFY(m_boxes.isEmpty());
    }
};

QTEST_MAIN(tst_Requests)
#include "tst_requests.moc"
