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
    const double scale = m_options.pauseScale < 0 ? 0 : m_options.pauseScale;
    return static_cast<int>(std::ceil(PingPauseMs * scale));
}

bool PingRun::pauseThenStop()
{
    WaitProcessingMessages(pauseMs());
    m_view.pauseOver();
    return m_view.stopRequested();
}

QString PingRun::cutText(const QString &reply)
{
    // Cheap test first: no reply of fewer code units can be longer.
    if (reply.size() * 3 <= MaxLogReplyBytes)
        return reply;
    const QStringView text(reply);
    qsizetype kept = 0; // bytes
    qsizetype i = 0;
    qsizetype units = 1;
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
    for (qsizetype j = i; j < text.size(); j += units)
        rest += utf8Length(text, j, units);
    return text.left(i).toString() + u"\u2026 ("_s + QString::number(rest) + u" Bytes mehr)"_s;
}

PingOutcome PingRun::ping(const QString &serviceUrl, const QString &pageUrl)
{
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
    m_view.addLog(cutText(reply));
    // The message whole: the log lines cut it as the reply, the record to
    // its own limit, counting what is left out of the whole.
    return ReadPingReply(reply);
}

void PingRun::record(const QString &serviceUrl, const QString &pageUrl, const PingOutcome &outcome)
{
    if (!m_record)
        return;
    try {
        m_record->append({workspace::RunRecordTime(m_options.localTime()), serviceUrl, pageUrl,
                          resultWord(outcome.result), outcome.message});
    } catch (const AppError &e) {
        // The run goes on; the user hears of it once.
        if (!m_recordErrorShown)
            m_view.addLog(u"Protokoll kann nicht geschrieben werden: "_s + e.message());
        m_recordErrorShown = true;
    }
}

PingRunSummary PingRun::run(QString &serviceUrl)
{
    m_recordErrorShown = false;
    // One open file for the run, closed at its end, however it ends.
    if (!m_options.recordPath.isEmpty())
        m_record.emplace(m_options.recordPath);
    const auto closeRecord = qScopeGuard([this] { m_record.reset(); });
    {
        const std::optional<QString> selected = m_view.selectedService();
        const QString service = selected ? *selected : serviceUrl;
        if (const std::optional<IndexNowService> indexNow = ParseIndexNowService(service)) {
            serviceUrl = service;
            return runIndexNow(*indexNow, serviceUrl);
        }
    }
    RunTally tally(m_options.steadyMs);
    // The number of requests is fixed here; each position reads the list as
    // it stands then, since commands in the pause may change it.
    const int count = m_view.lineCount();
    bool stopped = false;
    for (int n = 0; n < count; ++n) {
        const QString pageUrl = m_view.line(n);
        m_view.setTitle(tally.progressTitle(n, m_view.lineCount(), count));
        if (const std::optional<QString> selected = m_view.selectedService())
            serviceUrl = *selected;

        const PingOutcome outcome = ping(serviceUrl, pageUrl);
        tally.count(outcome.result);
        const bool gone = tally.requestOver(outcome.result);
        if (outcome.result == PingResult::Refused)
            m_view.addLog(u"Abgelehnt bei "_s + pageUrl + u": "_s + FlattenLineBreaks(cutText(outcome.message)));
        else if (outcome.result == PingResult::Failed)
            m_view.addLog(u"Fehler bei "_s + pageUrl + u": "_s + FlattenLineBreaks(cutText(outcome.message)));
        record(serviceUrl, pageUrl, outcome);

        // A service that is gone would otherwise hold the window for hours.
        if (gone) {
            m_view.addLog(RunTally::gaveUpLine(serviceUrl));
            stopped = true;
            break;
        }
        if (pauseThenStop()) {
            stopped = true;
            break;
        }
    }
    // A run without requests names the service it would have pinged.
    QString service = serviceUrl;
    if (count == 0) {
        if (const std::optional<QString> selected = m_view.selectedService())
            service = *selected;
    }
    m_view.setTitle(tally.endTitle(stopped));
    m_view.addLog(tally.summaryLine(service));
    return tally.summary(stopped);
}

PingRunSummary PingRun::runIndexNow(const IndexNowService &service, const QString &serviceUrl)
{
    // The batches need the whole list at once, so it is read at the start;
    // the service too is the one selected then.
    QStringList lines;
    const int count = m_view.lineCount();
    lines.reserve(count);
    for (int n = 0; n < count; ++n)
        lines << m_view.line(n);

    RunTally tally(m_options.steadyMs);
    IndexNowRunSteps steps(
            m_view, tally,
            [this, &serviceUrl](const QString &url, const PingOutcome &outcome) { record(serviceUrl, url, outcome); },
            [this] { return pauseThenStop(); });
    const bool stopped = RunIndexNow(service, lines, m_options.indexNow, steps, tally) != IndexNowEnd::Finished;
    m_view.setTitle(tally.endTitle(stopped));
    m_view.addLog(tally.summaryLine(serviceUrl));
    return tally.summary(stopped);
}

} // namespace ping
