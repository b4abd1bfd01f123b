/*
 * Forwards the steps of an IndexNow run to the surrounding ping run: title and lines to its view,
 * the rest to callbacks.
 */
#include "ping/indexnowrunsteps.h"

#include "ping/pingrunview.h"
#include "ping/runtally.h"

namespace ping {

// The view and tally are held by reference and must outlive this object. Record and pause are
// called unchecked, so neither may be empty.
IndexNowRunSteps::IndexNowRunSteps(PingRunView &view, const RunTally &tally, Record record, Pause pause, Choice choice)
    : m_view(view)
    , m_tally(tally)
    , m_record(std::move(record))
    , m_pause(std::move(pause))
    , m_choice(std::move(choice))
{ }

void IndexNowRunSteps::progress(qsizetype done, qsizetype total)
{
    m_view.setTitle(m_tally.progressTitle(done, total, total));
}

void IndexNowRunSteps::log(const QString &line)
{
    m_view.addLog(line);
}

void IndexNowRunSteps::note(const QString &line)
{
    m_view.addNote(line);
}

void IndexNowRunSteps::outcome(const QString &url, const PingOutcome &outcome)
{
    m_record(url, outcome);
}

bool IndexNowRunSteps::pauseThenStop()
{
    return m_pause();
}

std::optional<IndexNowService> IndexNowRunSteps::serviceChosen()
{
    // Without a choice callback the run keeps its current service.
    return m_choice ? m_choice() : std::nullopt;
}

} // namespace ping
