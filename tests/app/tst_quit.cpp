// Quitting: "Beenden" and the close box end the program's event loop, at
// once when idle, or only once a running command returns. Each case runs
// the application's own loop to its end, so they have a program of their own.
#include "app/tform1.h"
#include "support/errorboxrecorder.h"
#include "support/treesnapshot.h"

#include <QAction>
#include <QApplication>
#include <QEventLoop>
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
};

QTEST_MAIN(tst_Quit)
#include "tst_quit.moc"
