/*
 * Measures memory growth from /proc/self/status: the constructor stores the resident size and
 * restarts the peak, and aboveMb() subtracts the first from the second.
 */
#include "measure/peakprobe.h"

#include <QFile>

#include <malloc.h>

namespace {

// A field of /proc/self/status in kilobytes (-1: not there).
long long statusKb(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        // The field name must include its colon: "VmHWM:   2048 kB" leaves "2048 kB", whose first
        // word is the number.
        if (line.startsWith(field))
            return line.mid(qsizetype(qstrlen(field))).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

} // namespace

PeakProbe::PeakProbe()
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
    m_startKb = statusKb("VmRSS:");
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    m_valid = m_startKb >= 0 && clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
}

double PeakProbe::aboveMb() const
{
    return m_valid ? double(statusKb("VmHWM:") - m_startKb) / 1024.0 : -1;
}
