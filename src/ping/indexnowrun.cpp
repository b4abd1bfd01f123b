/*
 * Sends a URL list batch by batch to an IndexNow endpoint and reports a result for each URL. A
 * batch first needs an http(s) origin, then a key file that holds the key, and only then is it
 * posted and judged by the reply. Results are counted in the tally, while log lines, outcomes and
 * pauses go through the steps object; the loop itself carries the current service and the key file
 * results from batch to batch.
 */
#include "ping/indexnowrun.h"

#include "common/apperror.h"
#include "ping/runtally.h"

#include <QHash>

using namespace Qt::StringLiterals;

namespace ping {

namespace {

// Gives each URL of the batch the same result, counting it first because steps.outcome() expects
// the tally to include it already.
void allOutcomes(IndexNowSteps &steps, RunTally &tally, const IndexNowBatch &batch, PingResult result,
                 const QString &message)
{
    const PingOutcome outcome{result, message};
    for (const QString &url : batch.urls) {
        tally.count(result);
        steps.outcome(url, outcome);
    }
}

} // namespace

IndexNowEnd RunIndexNow(const IndexNowService &service, const QStringList &lines, const IndexNowRequests &requests,
                        IndexNowSteps &steps, RunTally &tally)
{
    CheckIndexNowKey(service.key);
    const QList<IndexNowBatch> batches = IndexNowBatches(lines);
    // Offsets count the URLs before a batch, so the last offset plus that batch's size is the full
    // count: offset 5 with 3 URLs makes 8.
    const qsizetype total = batches.isEmpty() ? 0 : batches.last().offset + batches.last().urls.size();

    // Per key file (origin and key): whether it held the key once checked.
    QHash<QString, bool> keyFileChecked;
    IndexNowService current = service;
    bool paused = false;
    for (const IndexNowBatch &batch : batches) {
        if (paused) {
            if (std::optional<IndexNowService> chosen = steps.serviceChosen())
                current = std::move(*chosen);
            paused = false;
        }
        const QString notSent = u"nicht gesendet"_s;
        if (batch.origin.isEmpty()) {
            const QString message = u"keine absolute http- oder https-URL"_s;
            steps.log(IndexNowBatchLogLine(u"(ohne Host)"_s, batch.urls.size(), notSent, message));
            allOutcomes(steps, tally, batch, PingResult::Refused, message);
            // No request went to the endpoint, so this passes over both requestOver() and the
            // pause.
            continue;
        }
        steps.progress(batch.offset, total);
        const QString keyFileUrl = IndexNowKeyFileUrl(current, batch);
        // The line break keeps address and key apart. Choosing a service with another key in a
        // pause leads to a new check, while a failed check is remembered too and refuses later
        // batches without another fetch.
        const QString keyFileKey = keyFileUrl + u'\n' + current.key;
        if (!keyFileChecked.contains(keyFileKey)) {
            bool serves = false;
            try {
                serves = requests.keyFileServes(keyFileUrl, current.key);
            } catch (const AppError &) {
                // Only a stop by the user comes through: the run ends as after "Stoppe Ping".
                return IndexNowEnd::Stopped;
            }
            keyFileChecked.insert(keyFileKey, serves);
        }
        if (!keyFileChecked.value(keyFileKey)) {
            // Every engine would answer 403; the user learns what to upload.
            const QString message = u"Schlüsseldatei "_s + keyFileUrl + u" fehlt oder enthält den Schlüssel nicht"_s;
            steps.log(IndexNowBatchLogLine(batch.host, batch.urls.size(), notSent, message));
            allOutcomes(steps, tally, batch, PingResult::Refused, message);
            continue;
        }

        const QByteArray body = IndexNowBody(batch.host, current.key, current.keyLocation, batch.urls);
        IndexNowReplyMeaning meaning;
        try {
            const IndexNowStatus status = requests.post(current.endpoint, body);
            meaning = IndexNowStatusMeaning(status.code);
            // Logged before the status line is appended to the message, since the log line already
            // carries it.
            steps.log(IndexNowBatchLogLine(batch.host, batch.urls.size(), status.statusLine, meaning.message));
            // An unexpected status is named in the record too.
            if (meaning.outcome == PingResult::Failed)
                meaning.message += u" ("_s + status.statusLine + u')';
        } catch (const AppError &e) {
            meaning = {PingResult::Failed, FlattenLineBreaks(e.message()), false};
            steps.log(IndexNowBatchLogLine(batch.host, batch.urls.size(), u"keine Antwort"_s, meaning.message));
        }
        allOutcomes(steps, tally, batch, meaning.outcome, meaning.message);

        // Called once per sent batch, however many URLs it has, because the limit is on failed
        // batches in a row.
        const bool gone = tally.requestOver(meaning.outcome);
        if (meaning.endsRun) {
            steps.note(u"Lauf beendet: "_s + meaning.message);
            return IndexNowEnd::GaveUp;
        }
        // An endpoint that is gone would otherwise hold the window for each batch's time-out.
        if (gone) {
            steps.note(RunTally::gaveUpLine(current.endpoint));
            return IndexNowEnd::GaveUp;
        }
        // After the last batch the run is over: a pause would only wait.
        if (&batch != &batches.last()) {
            if (steps.pauseThenStop())
                return IndexNowEnd::Stopped;
            paused = true;
        }
    }
    return IndexNowEnd::Finished;
}

} // namespace ping
