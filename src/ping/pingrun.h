#pragma once

#include "ping/indexnowrun.h"
#include "ping/pingreply.h"
#include "ping/pingrunview.h"
#include "ping/runlist.h"
#include "ping/runtally.h"
#include "workspace/runrecord.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>

namespace ping {

// The pause after every request.
inline constexpr int PingPauseMs = 1000;
// A reply goes into the log cut to this many bytes (UTF-8), and so does a
// message into the log; the record keeps every outcome, each message cut to
// its own limit (workspace::MaxRunRecordFieldChars).
inline constexpr qsizetype MaxLogReplyBytes = qsizetype(64) * 1024;
// The log keeps at most its last this many lines.
inline constexpr int MaxLogLines = 100'000;

struct PingRunOptions
{
    // Every pause lasts PingPauseMs * pauseScale (rounded up); 0 makes the
    // pauses return at once.
    double pauseScale = 1.0;
    // The run record (protokoll.csv) that gets one line per request; none
    // when empty. It stays open while the run goes on.
    QString recordPath;
    // Clocks: milliseconds of a steady clock for the time left, and the
    // local time of the record. Empty: the system's (the local zone taken
    // once a run, workspace::LocalClock).
    std::function<qint64()> steadyMs;
    std::function<QDateTime()> localTime;
    // The two requests of a run to an IndexNow endpoint.
    IndexNowRequests indexNow;
};

// Sends one ping body to a service and returns the reply text; throws
// AppError when the request fails.
using PingSender = std::function<QString(const QString &serviceUrl, const QByteArray &body)>;

// One run over a fixed list of pages: one request per page, in the list's
// order, a pause after each, progress in the title, every reply in the log
// with what it achieved, one line per request in the run record, and a
// summary at the end in the title and as the last line of the log (counted
// and worded by RunTally). A service chosen during the run is followed when
// it is of the run's kind (XML-RPC or IndexNow).
class PingRun
{
public:
    PingRun(PingRunView &view, PingSender sender, PingRunOptions options = {});

    // serviceUrl: the service of the run's first request, which decides its
    // kind; on return the service the run used last.
    PingRunSummary run(const RunList &list, QString &serviceUrl);

    // A reply as it goes into the log, and a message as it goes into the
    // log: at most MaxLogReplyBytes of it in UTF-8 (never half a character),
    // then "… (<n> Bytes mehr)".
    static QString cutText(const QString &reply);

private:
    int pauseMs() const;
    // The pause after a request; true when the run is to stop.
    bool pauseThenStop();
    PingOutcome ping(const QString &serviceUrl, const QString &pageUrl);
    // Into the run record, and the view hears of it.
    void record(const QString &serviceUrl, const QString &pageUrl, const PingOutcome &outcome);
    // serviceUrl becomes the service the user chose, when it is of the run's
    // kind; a choice of the other kind is not followed, and the log says so.
    void followChoice(QString &serviceUrl, bool indexNow);
    // A run to an IndexNow endpoint: the whole list in batches.
    PingRunSummary runIndexNow(const IndexNowService &service, const RunList &list, QString &serviceUrl);

    PingRunView &m_view;
    PingSender m_sender;
    PingRunOptions m_options;
    std::optional<workspace::RunRecord> m_record; // while a run goes on
    bool m_recordErrorShown = false;
    std::optional<QString> m_notFollowed; // the choice the log last said was not followed
};

} // namespace ping
