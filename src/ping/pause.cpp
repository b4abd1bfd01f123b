#include "ping/pause.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

namespace ping {

void WaitProcessingMessages(int ms)
{
    if (ms <= 0)
        return;
    const QDeadlineTimer deadline(ms, Qt::PreciseTimer);

    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    // The default coarse timer may fire up to 5 % early.
    timer.setTimerType(Qt::PreciseTimer);
    bool timedOut = false;
    QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
        timedOut = true;
        loop.quit();
    });

    // The timer wakes the loop at the deadline; when it fires inside a nested
    // loop (a modal box opened by a command), quit() takes effect once that
    // command has returned. Rounding may wake it a hair early: start again
    // for the rest.
    while (!deadline.hasExpired()) {
        timedOut = false;
        timer.start(std::chrono::milliseconds(qMax<qint64>(1, deadline.remainingTime())));
        loop.exec();
        timer.stop();
        if (!timedOut && !deadline.hasExpired()) {
            // Only an application quit ends the loop before our timer; from
            // then on no event loop runs, so the rest of the pause is slept.
            QThread::msleep(static_cast<unsigned long>(qMax<qint64>(0, deadline.remainingTime())));
        }
    }
}

} // namespace ping
