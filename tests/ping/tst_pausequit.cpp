#include "ping/pause.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

using namespace ping;

// Once the application is told to quit, no event loop of this process runs
// again, so this case has a program of its own. The pause still lasts its
// time and returns, and so does a later pause of the same run.
class tst_PauseQuit : public QObject
{
    Q_OBJECT

private slots:
    void applicationQuitDuringThePause()
    {
        QObject context;
        QTimer::singleShot(20, &context, [] { QCoreApplication::exit(0); });
        QElapsedTimer clock;
        clock.start();
        WaitProcessingMessages(200);
        QVERIFY(clock.elapsed() >= 200);
        clock.restart();
        WaitProcessingMessages(100);
        QVERIFY(clock.elapsed() >= 100);
    }
};

QTEST_GUILESS_MAIN(tst_PauseQuit)
#include "tst_pausequit.moc"
