#pragma once

#include <QDateTime>
#include <QTimeZone>

namespace workspace {

// The local time for the run record's "Zeit" column, cheap to ask for each
// line: the offset of the local zone is taken once, and again only when the
// zone's next transition (to or from daylight saving time) has passed, so a
// run across a change gets the new offset from then on. A change of the
// system's zone itself during a run is not seen.
class LocalClock
{
public:
    LocalClock();

    // Now, with the local offset (a time of Qt::OffsetFromUTC).
    QDateTime now();
    // The same for the moment utc.
    QDateTime at(const QDateTime &utc);

private:
    void takeOffset(const QDateTime &utc);

    QTimeZone m_zone;
    int m_offsetSeconds = 0;
    // The offset holds for these ms since the epoch: from when it was taken
    // to the zone's next transition.
    qint64 m_fromMs = 0;
    qint64 m_untilMs = 0;
};

} // namespace workspace
