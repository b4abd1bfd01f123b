#pragma once

#include "ping/pingreply.h"

#include <QString>

#include <functional>

namespace ping {

// A service that fails this many requests in a row (pings, or IndexNow
// batches that were sent) is taken for gone and the run ends; refusals are
// answers and do not count.
inline constexpr int MaxFailuresInRow = 10;

// What a run achieved.
struct PingRunSummary
{
    int accepted = 0;
    int refused = 0;
    int failed = 0;
    bool stopped = false; // by a stop request, or given up (MaxFailuresInRow, or the endpoint asked for it)
};

// The tally of one run, XML-RPC or IndexNow: the counts of its outcomes, the
// failures in a row, and what is shown of them (the title during the run and
// at its end, the summary line that ends the log).
class RunTally
{
public:
    // steadyMs: milliseconds of a steady clock; the run starts at its first
    // reading, here.
    explicit RunTally(const std::function<qint64()> &steadyMs);

    // One URL's outcome.
    void count(PingResult result);
    // One request is over (a ping, or a batch that was sent): a failure adds
    // to the row of failures, an answer ends it. True when the row has
    // reached MaxFailuresInRow: the run ends with gaveUpLine().
    bool requestOver(PingResult result);

    // " Pinge <done> von <total - 1>" and, from the second URL on, the time
    // left: done of count requests are over. total: the URLs the list holds
    // now (the title names the number of the last, counted from 0).
    QString progressTitle(qsizetype done, qsizetype total, qsizetype count) const;
    // " fertig gepingt – 1 angenommen, 0 abgelehnt, 0 Fehler", or " Ping
    // abgebrochen – …" for a stopped run.
    QString endTitle(bool stopped) const;
    // "Ergebnis für <service>: 1 angenommen, 0 abgelehnt, 0 Fehler".
    QString summaryLine(const QString &service) const;
    PingRunSummary summary(bool stopped) const;

    // "Lauf beendet: 10 Fehler in Folge bei <service>".
    static QString gaveUpLine(const QString &service);
    // " – noch H:MM:SS" after done of count requests took elapsedMs.
    static QString timeLeftText(qint64 elapsedMs, qsizetype done, qsizetype count);

private:
    QString counts() const;

    std::function<qint64()> m_steadyMs;
    qint64 m_startMs;
    PingRunSummary m_summary;
    int m_failuresInRow = 0;
};

} // namespace ping
