#pragma once

#include "ping/indexnow.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// The IndexNow part of a run: the URL list in batches to one endpoint, each
// host's key file checked before its first batch. The counts go into the
// run's tally; the run around it (title, log, record, pause) comes in through
// IndexNowSteps.
namespace ping {

class RunTally;

// The status of a batch's reply.
struct IndexNowStatus
{
    int code = 0;
    QString statusLine;
};

struct IndexNowRequests
{
    // POST of one batch's JSON body; throws AppError when the exchange fails.
    std::function<IndexNowStatus(const QString &endpoint, const QByteArray &body)> post;
    // Whether the key file at url can be fetched and holds key; throws
    // AppError only when the user stops the request.
    std::function<bool(const QString &url, const QString &key)> keyFileServes;
};

class IndexNowSteps
{
public:
    virtual ~IndexNowSteps() = default;
    // Before each batch that is sent: done of total URLs are over.
    virtual void progress(qsizetype done, qsizetype total) = 0;
    virtual void log(const QString &line) = 0;
    // Why the run ended before its last batch.
    virtual void note(const QString &line) { log(line); }
    // What one URL's batch achieved (counted in the tally already).
    virtual void outcome(const QString &url, const PingOutcome &outcome) = 0;
    // The pause after a batch that was sent; true when the run is to stop.
    virtual bool pauseThenStop() = 0;
    // After a pause: the service the next batches go to, when the user
    // chose another (its key is valid).
    virtual std::optional<IndexNowService> serviceChosen() { return std::nullopt; }
};

enum class IndexNowEnd {
    Finished,
    Stopped, // a stop request in a pause
    GaveUp // the endpoint asked us to stop, or MaxFailuresInRow sent batches failed in a row
};

// Counts every URL's outcome in tally, and asks it after each batch that was
// sent whether the endpoint seems gone. Throws AppError before any request
// when the service's key is not valid.
IndexNowEnd RunIndexNow(const IndexNowService &service, const QStringList &lines, const IndexNowRequests &requests,
                        IndexNowSteps &steps, RunTally &tally);

} // namespace ping
