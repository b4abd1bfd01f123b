/*
 * Works through a fixed list of pages, with one XML-RPC request per page or, when the first
 * service address parses as IndexNow, through RunIndexNow. That first address fixes the kind of
 * the run, and followChoice() keeps later choices within it. Both ways share record() for the file
 * and the view, pauseThenStop() for the pauses, and a RunTally for the title and the summary. An
 * exception from the sender becomes a Failed outcome, so a single page does not end the run; the
 * XML-RPC loop ends early when the tally gives the service up or the view asks to stop.
 */
#include "ping/pingrun.h"

#include "common/apperror.h"
#include "ping/indexnowrunsteps.h"
#include "ping/pause.h"
#include "ping/pingtemplate.h"
#include "workspace/localclock.h"
#include "workspace/runrecord.h"

#include <QElapsedTimer>
#include <QScopeGuard>

#include <cmath>
#include <utility>

using namespace Qt::StringLiterals;

namespace ping {

namespace {

QString resultWord(PingResult result)
{
    switch (result) {
    case PingResult::Accepted:
        return u"angenommen"_s;
    case PingResult::Refused:
        return u"abgelehnt"_s;
    case PingResult::Failed:
        break;
    }
    return u"Fehler"_s;
}

// UTF-8 length of one code point starting at text[i]; a lone surrogate
// becomes U+FFFD (3 bytes), as QString::toUtf8() writes it.
qsizetype utf8Length(QStringView text, qsizetype i, qsizetype &units)
{
    const char16_t c = text[i].unicode();
    units = 1;
    if (c < 0x80)
        return 1;
    if (c < 0x800)
        return 2;
    // units tells the caller how far to step: U+1F600 is a surrogate pair, so 2 units and 4 bytes,
    // while "ä" is 1 unit and 2 bytes.
    if (QChar::isHighSurrogate(c) && i + 1 < text.size() && QChar::isLowSurrogate(text[i + 1].unicode())) {
        units = 2;
        return 4;
    }
    return 3;
}

} // namespace

PingRun::PingRun(PingRunView &view, PingSender sender, PingRunOptions options)
    : m_view(view)
    , m_sender(std::move(sender))
    , m_options(std::move(options))
{
    // The timer sits behind a shared_ptr, so copies of the function all read the same one.
    if (!m_options.steadyMs) {
        auto clock = std::make_shared<QElapsedTimer>();
        clock->start();
        m_options.steadyMs = [clock] { return clock->elapsed(); };
    }
    if (!m_options.localTime) {
        // The zone once, not at every line: asking it costs more than the line.
        auto clock = std::make_shared<workspace::LocalClock>();
        m_options.localTime = [clock] { return clock->now(); };
    }
}

int PingRun::pauseMs() const
{
    // A negative scale counts as 0. Rounding up keeps a very small scale from turning into no
    // pause: 0.0001 gives 0.1 ms, which becomes 1.
    const double scale = m_options.pauseScale < 0 ? 0 : m_options.pauseScale;
    return static_cast<int>(std::ceil(PingPauseMs * scale));
}

bool PingRun::pauseThenStop()
{
    // Messages are handled during the wait, so a stop asked for meanwhile is seen below, before
    // the next request goes out.
    WaitProcessingMessages(pauseMs());
    m_view.pauseOver();
    return m_view.stopRequested();
}

QString PingRun::cutText(const QString &reply)
{
    // Cheap test first: no reply of fewer code units can be longer.
    if (reply.size() * 3 <= MaxLogReplyBytes)
        return reply;
    // One UTF-16 unit needs at most 3 bytes, so up to 21845 units (65535 bytes) have already
    // returned above; longer texts have to be counted.
    const QStringView text(reply);
    qsizetype kept = 0; // bytes
    qsizetype i = 0;
    qsizetype units = 1;
    // Adds whole code points until the next one would pass the limit, so a surrogate pair is never
    // split. Of 70000 ASCII letters 65536 are kept, and the text ends with "(4464 Bytes mehr)".
    while (i < text.size()) {
        const qsizetype bytes = utf8Length(text, i, units);
        if (kept + bytes > MaxLogReplyBytes)
            break;
        kept += bytes;
        i += units;
    }
    if (i == text.size())
        return reply;
    qsizetype rest = 0;
    // utf8Length() sets units in the body before the step j += units reads it.
    for (qsizetype j = i; j < text.size(); j += units)
        rest += utf8Length(text, j, units);
    return text.left(i).toString() + u"\u2026 ("_s + QString::number(rest) + u" Bytes mehr)"_s;
}

PingOutcome PingRun::ping(const QString &serviceUrl, const QString &pageUrl)
{
    // The view is asked for the template at each page, not once per run.
    QByteArray body;
    WriteTextToStream(BuildPingText(m_view.templateText(), pageUrl), body);
    QString reply;
    try {
        reply = m_sender(serviceUrl, body);
    } catch (const AppError &e) {
        return {PingResult::Failed, e.message()};
    } catch (const std::exception &e) {
        return {PingResult::Failed, QString::fromLocal8Bit(e.what())};
    }
    // Logged before it is parsed, so a reply that ReadPingReply() cannot read still shows up in
    // the log.
    m_view.addLog(cutText(reply));
    // The message whole: the log lines cut it as the reply, the record to
    // its own limit, counting what is left out of the whole.
    return ReadPingReply(reply);
}

void PingRun::record(const QString &serviceUrl, const QString &pageUrl, const PingOutcome &outcome)
{
    // Without a recordPath there is no m_record, and only the view hears of the outcome.
    if (m_record) {
        try {
            m_record->append({workspace::RunRecordTime(m_options.localTime()), serviceUrl, pageUrl,
                              resultWord(outcome.result), outcome.message});
        } catch (const AppError &e) {
            // The run goes on; the user hears of it once.
            if (!m_recordErrorShown)
                m_view.addProblem(u"Protokoll kann nicht geschrieben werden: "_s + e.message());
            // m_record stays set after a failed append, so later outcomes are still tried, without
            // another message, until run() clears the flag.
            m_recordErrorShown = true;
        }
    }
    m_view.outcome(pageUrl, outcome);
}

void PingRun::followChoice(QString &serviceUrl, bool indexNow)
{
    const std::optional<QString> chosen = m_view.selectedService();
    if (!chosen)
        return;
    // Parsing doubles as the test of the kind: an address that yields a value is an IndexNow one.
    // The key is read only when the kinds agree and indexNow is true, so the optional holds a
    // value there.
    const std::optional<IndexNowService> chosenIndexNow = ParseIndexNowService(*chosen);
    QString refusal;
    if (chosenIndexNow.has_value() != indexNow)
        refusal = indexNow ? u" ist kein IndexNow-Dienst"_s : u" ist ein IndexNow-Dienst"_s;
    else if (indexNow && !IsValidIndexNowKey(chosenIndexNow->key))
        refusal = u" \u2013 "_s + IndexNowKeyProblem();
    if (refusal.isEmpty()) {
        serviceUrl = *chosen;
        // Forgets the last refusal: when A is refused, B followed and A chosen again, the log says
        // so a second time.
        m_notFollowed.reset();
        return;
    }
    // Requests of one kind sent to a service of the other would all fail;
    // said once per choice, not before every request.
    if (m_notFollowed == *chosen)
        return;
    m_notFollowed = *chosen;
    m_view.addNote(u"Dienst nicht gewechselt: "_s + *chosen + refusal);
}

PingRunSummary PingRun::run(const RunList &list, QString &serviceUrl)
{
    // Both reports are limited per run, so a PingRun that is used again starts them afresh.
    m_recordErrorShown = false;
    m_notFollowed.reset();
    // One open file for the run, closed at its end, however it ends.
    if (!m_options.recordPath.isEmpty())
        m_record.emplace(m_options.recordPath);
    const auto closeRecord = qScopeGuard([this] { m_record.reset(); });
    if (const std::optional<IndexNowService> indexNow = ParseIndexNowService(serviceUrl))
        return runIndexNow(*indexNow, list, serviceUrl);

    RunTally tally(m_options.steadyMs);
    const qsizetype count = list.size();
    bool stopped = false;
    for (qsizetype n = 0; n < count; ++n) {
        const QString pageUrl = list.line(n).toString();
        m_view.setTitle(tally.progressTitle(n, count, count));
        // Comes right before the request, so a service chosen during the last pause already gets
        // this page.
        followChoice(serviceUrl, false);

        const PingOutcome outcome = ping(serviceUrl, pageUrl);
        tally.count(outcome.result);
        // Asked here but acted on only after logging and recording, so the request that makes the
        // tally give up still gets its lines.
        const bool gone = tally.requestOver(outcome.result);
        if (outcome.result == PingResult::Refused)
            m_view.addLog(u"Abgelehnt bei "_s + pageUrl + u": "_s + FlattenLineBreaks(cutText(outcome.message)));
        else if (outcome.result == PingResult::Failed)
            m_view.addLog(u"Fehler bei "_s + pageUrl + u": "_s + FlattenLineBreaks(cutText(outcome.message)));
        record(serviceUrl, pageUrl, outcome);

        // A service that is gone would otherwise hold the window for hours.
        if (gone) {
            m_view.addNote(RunTally::gaveUpLine(serviceUrl));
            stopped = true;
            break;
        }
        if (pauseThenStop()) {
            stopped = true;
            break;
        }
    }
    // An empty list gets here too, so the title and the summary are set without any request.
    m_view.setTitle(tally.endTitle(stopped));
    m_view.addSummary(tally.summaryLine(serviceUrl));
    return tally.summary(stopped);
}

PingRunSummary PingRun::runIndexNow(const IndexNowService &service, const RunList &list, QString &serviceUrl)
{
    RunTally tally(m_options.steadyMs);
    // The callbacks hold serviceUrl by reference: once the choice is followed, later outcomes are
    // recorded under the new address.
    IndexNowRunSteps steps(
            m_view, tally,
            [this, &serviceUrl](const QString &url, const PingOutcome &outcome) { record(serviceUrl, url, outcome); },
            [this] { return pauseThenStop(); },
            [this, &serviceUrl]() -> std::optional<IndexNowService> {
                // followChoice() reports nothing back, so the address is compared before and
                // after; nullopt stands for no change.
                const QString before = serviceUrl;
                followChoice(serviceUrl, true);
                return serviceUrl == before ? std::nullopt : ParseIndexNowService(serviceUrl);
            });
    const bool stopped = RunIndexNow(service, list.lines(), m_options.indexNow, steps, tally) != IndexNowEnd::Finished;
    m_view.setTitle(tally.endTitle(stopped));
    m_view.addSummary(tally.summaryLine(serviceUrl));
    return tally.summary(stopped);
}

} // namespace ping
