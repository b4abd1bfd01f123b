// Quitting: "Beenden" and the close box end the program's event loop, at
// once when idle, or only once a running command returns. Each case runs
// the application's own loop to its end, so they have a program of their own.
#include "app/memotext.h"
#include "app/tform1.h"
#include "support/errorboxrecorder.h"
#include "support/rawserver.h"
#include "support/treesnapshot.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

namespace {

// A quit that never comes must not hang the test.
constexpr int QuitGuardMs = 5000;
constexpr int GuardExitCode = 99;
// How long a command keeps its own event loop running.
constexpr int InnerLoopMs = 100;

} // namespace

class tst_Quit : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    ErrorBoxRecorder m_boxes;

    QString app() const { return m_dir->path() + u'/'; }
    std::unique_ptr<TForm1> makeForm()
    {
        return std::make_unique<TForm1>(app(), TForm1Options{.errorBox = m_boxes.function()});
    }

    static void showAndActivate(TForm1 &form)
    {
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        form.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&form));
    }

private slots:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        m_boxes.clear();
    }

    void cleanup() { m_dir.reset(); }

    void quitWhileIdle_data()
    {
        QTest::addColumn<bool>("byCloseBox");
        QTest::newRow("Beenden") << false;
        QTest::newRow("close-box") << true;
    }
    void quitWhileIdle()
    {
        QFETCH(bool, byCloseBox);
        auto form = makeForm();
        showAndActivate(*form);
        const QStringList before = treeSnapshot(app());

        QTimer::singleShot(0, form.get(), [&] {
            if (byCloseBox)
                form->close();
            else
                form->Beenden1->trigger();
        });
        QTimer guard;
        guard.setSingleShot(true);
        connect(&guard, &QTimer::timeout, &guard, [] { QCoreApplication::exit(GuardExitCode); });
        guard.start(QuitGuardMs);
        QCOMPARE(QApplication::exec(), 0);
        QVERIFY(form->isVisible()); // not hidden first
        QCOMPARE(treeSnapshot(app()), before);
        QVERIFY(m_boxes.isEmpty());
    }

    // A quit asked for while a command runs its own event loop (a run's
    // pause) must not end that loop; the program ends once it returns.
    void quitWaitsForRunningCommand_data()
    {
        QTest::addColumn<bool>("byCloseBox");
        QTest::newRow("Beenden") << false;
        QTest::newRow("close-box") << true;
    }
    void quitWaitsForRunningCommand()
    {
        QFETCH(bool, byCloseBox);
        auto form = makeForm();
        showAndActivate(*form);
        bool pauseRanToItsEnd = false;
        bool commandReturned = false;

        QTimer::singleShot(0, form.get(), [&] {
            form->runCommand([&] {
                QEventLoop pause;
                QTimer::singleShot(0, form.get(), [&] {
                    if (byCloseBox)
                        form->close();
                    else
                        form->Beenden1->trigger();
                });
                bool timerFired = false;
                QTimer::singleShot(InnerLoopMs, &pause, [&] {
                    timerFired = true;
                    pause.quit();
                });
                pause.exec();
                pauseRanToItsEnd = timerFired;
                commandReturned = true;
            });
        });
        QTimer guard;
        guard.setSingleShot(true);
        connect(&guard, &QTimer::timeout, &guard, [] { QCoreApplication::exit(GuardExitCode); });
        guard.start(QuitGuardMs);
        QCOMPARE(QApplication::exec(), 0);
        QVERIFY(pauseRanToItsEnd);
        QVERIFY(commandReturned);
        QCOMPARE(form->commandDepth(), 0);
    }

    // The close box while the progress dialog is up (a request that takes
    // long): the request stops as by "Abbrechen", a run with it, and the
    // program ends once the command returns, without a box about it.
    void closeDuringTransfer_data()
    {
        QTest::addColumn<bool>("ping"); // else a download
        QTest::newRow("download") << false;
        QTest::newRow("ping") << true;
    }
    void closeDuringTransfer()
    {
        QFETCH(bool, ping);
        RawServer server;
        QVERIFY(server.start());
        ScriptedReply stall;
        stall.bytes = QByteArrayLiteral("HTTP/1.1 200 OK\r\nContent-Length: 9000000\r\n\r\n<urlset>");
        stall.after = ScriptedReply::After::KeepOpen;
        ScriptedReply silent;
        silent.silent = true;
        server.replies = {ping ? silent : stall, silent};
        QDir(app()).mkdir(QStringLiteral("projekte"));
        TForm1 form(app(), TForm1Options{.errorBox = m_boxes.function(), .pauseScale = 0.05});
        showAndActivate(form);
        SetMemoText(form.Memo1, QStringLiteral("http://a/\r\nhttp://b/"));
        form.ListBox1->clear();
        form.ListBox1->addItem(server.url(QStringLiteral("/RPC2")));
        form.ListBox1->setCurrentRow(0);
        form.Sitemap->setText(server.url(QStringLiteral("/sitemap.xml")));

        QElapsedTimer sinceClose;
        QTimer watch;
        connect(&watch, &QTimer::timeout, &watch, [&] {
            auto *dialog = form.findChild<QDialog *>(QStringLiteral("RequestProgress"));
            if (!dialog || !dialog->isVisible())
                return;
            watch.stop();
            sinceClose.start();
            form.close();
        });
        watch.start(50);
        QTimer::singleShot(0, &form, [&] {
            if (ping)
                form.StartePing1->trigger();
            else
                form.Crawle->click();
        });
        QTimer guard;
        guard.setSingleShot(true);
        connect(&guard, &QTimer::timeout, &guard, [] { QCoreApplication::exit(GuardExitCode); });
        guard.start(QuitGuardMs + 3000); // the dialog comes after 2 s
        QCOMPARE(QApplication::exec(), 0);
        QVERIFY(sinceClose.isValid());
        QVERIFY2(sinceClose.elapsed() < 2000, QByteArray::number(sinceClose.elapsed()));
        QCOMPARE(m_boxes.texts(), QStringList());
        QCOMPARE(server.requests.size(), 1);
        if (ping) {
            QCOMPARE(MemoText(form.Memo3),
                     "Fehler bei http://a/: Abgebrochen.\r\nErgebnis für " + server.url("/RPC2")
                             + ": 0 angenommen, 0 abgelehnt, 1 Fehler\r\n");
        } else {
            QCOMPARE(MemoText(form.Memo1), QStringLiteral("http://a/\r\nhttp://b/"));
        }
        QCOMPARE(form.commandDepth(), 0);
    }
};

QTEST_MAIN(tst_Quit)
#include "tst_quit.moc"
