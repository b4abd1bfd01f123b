#include "measure/machineline.h"

#include "measure/spread.h"

#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <sched.h>
#include <sys/mman.h>

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// Fresh memory written once for the machine's line: what every large new
// buffer costs on this machine.
constexpr size_t FirstTouchBytes = size_t(256) * 1024 * 1024;
constexpr int FirstTouchTurns = 3;

// The processors this process may run on, as nproc counts them.
int processorCount()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    return sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : QThread::idealThreadCount();
}

QByteArray loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly))
        return "unknown";
    const QList<QByteArray> fields = file.readAll().split(' ');
    return fields.size() >= 3 ? fields[0] + ' ' + fields[1] + ' ' + fields[2] : QByteArray("unknown");
}

// Milliseconds to write FirstTouchBytes of fresh anonymous memory (-1: none).
double firstTouchMs()
{
    void *memory = mmap(nullptr, FirstTouchBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED)
        return -1;
    QElapsedTimer timer;
    timer.start();
    std::memset(memory, 1, FirstTouchBytes);
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    munmap(memory, FirstTouchBytes);
    return ms;
}

} // namespace

void PrintMachineLine(const char *when)
{
    std::vector<double> touches;
    touches.reserve(FirstTouchTurns);
    for (int i = 0; i < FirstTouchTurns; ++i)
        touches.push_back(firstTouchMs());
    std::printf("%s: nproc %d, load average %s, first touch of %zu MB fresh memory %s\n", when, processorCount(),
                loadAverage().constData(), FirstTouchBytes / (size_t(1024) * 1024),
                qPrintable(SpreadText(SpreadOf(touches), "ms")));
    std::fflush(stdout);
}
