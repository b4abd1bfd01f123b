#include "ping/indexnowrun.h"

#include "common/apperror.h"
#include "ping/runtally.h"

#include <QHash>

using namespace Qt::StringLiterals;

namespace ping {

namespace {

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
    const qsizetype total = batches.isEmpty() ? 0 : batches.last().offset + batches.last().urls.size();

    // Per origin: the key file's address once it has been checked, and
    // whether it held the key.
    QHash<QString, bool> keyFileChecked;
    for (const IndexNowBatch &batch : batches) {
        const QString notSent = u"nicht gesendet"_s;
        if (batch.origin.isEmpty()) {
            const QString message = u"keine absolute http- oder https-URL"_s;
            steps.log(IndexNowBatchLogLine(u"(ohne Host)"_s, batch.urls.size(), notSent, message));
            allOutcomes(steps, tally, batch, PingResult::Refused, message);
            continue;
        }
        steps.progress(batch.offset, total);
        const QString keyFileUrl = IndexNowKeyFileUrl(service, batch);
        if (!keyFileChecked.contains(batch.origin)) {
            bool serves = false;
            try {
                serves = requests.keyFileServes(keyFileUrl, service.key);
            } catch (const AppError &) {
                // Only a stop by the user comes through: the run ends as after "Stoppe Ping".
                return IndexNowEnd::Stopped;
            }
            keyFileChecked.insert(batch.origin, serves);
        }
        if (!keyFileChecked.value(batch.origin)) {
            // Every engine would answer 403; the user learns what to upload.
            const QString message = u"Schlüsseldatei "_s + keyFileUrl + u" fehlt oder enthält den Schlüssel nicht"_s;
            steps.log(IndexNowBatchLogLine(batch.host, batch.urls.size(), notSent, message));
            allOutcomes(steps, tally, batch, PingResult::Refused, message);
            continue;
        }

        const QByteArray body = IndexNowBody(batch.host, service.key, service.keyLocation, batch.urls);
        IndexNowReplyMeaning meaning;
        try {
            const IndexNowStatus status = requests.post(service.endpoint, body);
            meaning = IndexNowStatusMeaning(status.code);
            steps.log(IndexNowBatchLogLine(batch.host, batch.urls.size(), status.statusLine, meaning.message));
            // An unexpected status is named in the record too.
            if (meaning.outcome == PingResult::Failed)
                meaning.message += u" ("_s + status.statusLine + u')';
        } catch (const AppError &e) {
            meaning = {PingResult::Failed, FlattenLineBreaks(e.message()), false};
            steps.log(IndexNowBatchLogLine(batch.host, batch.urls.size(), u"keine Antwort"_s, meaning.message));
        }
        allOutcomes(steps, tally, batch, meaning.outcome, meaning.message);

        const bool gone = tally.requestOver(meaning.outcome);
        if (meaning.endsRun) {
            steps.log(u"Lauf beendet: "_s + meaning.message);
            return IndexNowEnd::GaveUp;
        }
        // An endpoint that is gone would otherwise hold the window for each batch's time-out.
        if (gone) {
            steps.log(RunTally::gaveUpLine(service.endpoint));
            return IndexNowEnd::GaveUp;
        }
        // After the last batch the run is over: a pause would only wait.
        if (&batch != &batches.last() && steps.pauseThenStop())
            return IndexNowEnd::Stopped;
    }
    return IndexNowEnd::Finished;
}

} // namespace ping
