#include "ping/indexnowrunsteps.h"

#include "ping/pingrunview.h"
#include "ping/runtally.h"

namespace ping {

IndexNowRunSteps::IndexNowRunSteps(PingRunView &view, const RunTally &tally, Record record, Pause pause)
    : m_view(view)
    , m_tally(tally)
    , m_record(std::move(record))
    , m_pause(std::move(pause))
{ }

void IndexNowRunSteps::progress(qsizetype done, qsizetype total)
{
    m_view.setTitle(m_tally.progressTitle(done, total, total));
}

void IndexNowRunSteps::log(const QString &line)
{
    m_view.addLog(line);
}

void IndexNowRunSteps::outcome(const QString &url, const PingOutcome &outcome)
{
    m_record(url, outcome);
}

bool IndexNowRunSteps::pauseThenStop()
{
    return m_pause();
}

} // namespace ping
