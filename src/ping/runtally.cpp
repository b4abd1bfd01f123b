/*
 * Keeps one run's outcome counts and its row of failures, and builds the German status texts from
 * them. count() and requestOver() are fed separately, since one request may settle several URLs.
 * The end title and the summary line share counts(), so their figures agree.
 */
#include "ping/runtally.h"

using namespace Qt::StringLiterals;

namespace ping {

RunTally::RunTally(const std::function<qint64()> &steadyMs)
    : m_steadyMs(steadyMs)
    , m_startMs(steadyMs())
{ }

void RunTally::count(PingResult result)
{
    switch (result) {
    case PingResult::Accepted:
        ++m_summary.accepted;
        break;
    case PingResult::Refused:
        ++m_summary.refused;
        break;
    case PingResult::Failed:
        ++m_summary.failed;
        break;
    }
}

bool RunTally::requestOver(PingResult result)
{
    // Anything but Failed, a refusal too, sets the row back to 0.
    m_failuresInRow = result == PingResult::Failed ? m_failuresInRow + 1 : 0;
    // True comes only at exactly the tenth failure; an eleventh gives false, so the caller must
    // act on it at once.
    return m_failuresInRow == MaxFailuresInRow;
}

QString RunTally::progressTitle(qsizetype done, qsizetype total, qsizetype count) const
{
    QString title = u" Pinge %1 von %2"_s.arg(done).arg(total - 1);
    // With done at 0 there is no pace yet, and the text would read 0:00:00.
    if (done > 0)
        title += timeLeftText(m_steadyMs() - m_startMs, done, count);
    return title;
}

QString RunTally::endTitle(bool stopped) const
{
    return (stopped ? u" Ping abgebrochen"_s : u" fertig gepingt"_s) + u" \u2013 "_s + counts();
}

QString RunTally::summaryLine(const QString &service) const
{
    return u"Ergebnis f\u00fcr "_s + service + u": "_s + counts();
}

PingRunSummary RunTally::summary(bool stopped) const
{
    PingRunSummary summary = m_summary;
    summary.stopped = stopped;
    return summary;
}

QString RunTally::gaveUpLine(const QString &service)
{
    return u"Lauf beendet: %1 Fehler in Folge bei "_s.arg(MaxFailuresInRow) + service;
}

QString RunTally::timeLeftText(qint64 elapsedMs, qsizetype done, qsizetype count)
{
    // Projects the average pace so far: 3 of 10 done in 60000 ms leaves 60000 * 7 / 3 = 140000 ms,
    // shown as 0:02:20.
    const qint64 leftMs = done > 0 ? elapsedMs * (count - done) / done : 0;
    const qint64 seconds = (leftMs + 500) / 1000;
    return u" \u2013 noch %1:%2:%3"_s.arg(seconds / 3600)
            .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
            .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

QString RunTally::counts() const
{
    return u"%1 angenommen, %2 abgelehnt, %3 Fehler"_s.arg(m_summary.accepted)
            .arg(m_summary.refused)
            .arg(m_summary.failed);
}

} // namespace ping
