#include "workspace/localclock.h"

#include <limits>

namespace workspace {

LocalClock::LocalClock()
    : m_zone(QTimeZone::systemTimeZone())
{
    takeOffset(QDateTime::currentDateTimeUtc());
}

void LocalClock::takeOffset(const QDateTime &utc)
{
    // The offset as the C library gives it, as for every local time of the
    // program; the zone's data only says until when it holds.
    m_offsetSeconds = utc.toLocalTime().offsetFromUtc();
    m_fromMs = utc.toMSecsSinceEpoch();
    m_untilMs = std::numeric_limits<qint64>::max();
    if (m_zone.isValid() && m_zone.hasTransitions()) {
        const QTimeZone::OffsetData next = m_zone.nextTransition(utc);
        if (next.atUtc.isValid())
            m_untilMs = next.atUtc.toMSecsSinceEpoch();
    }
}

QDateTime LocalClock::at(const QDateTime &utc)
{
    const qint64 ms = utc.toMSecsSinceEpoch();
    // Also when the clock was set back: the offset is known only forwards.
    if (ms < m_fromMs || ms >= m_untilMs)
        takeOffset(utc);
    return utc.toOffsetFromUtc(m_offsetSeconds);
}

QDateTime LocalClock::now()
{
    return at(QDateTime::currentDateTimeUtc());
}

} // namespace workspace
