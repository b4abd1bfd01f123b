#pragma once

#include "ping/indexnowrun.h"

#include <functional>

namespace ping {

class PingRunView;
class RunTally;

// An IndexNow run inside a ping run: its title and log lines go to the ping
// run's view, each URL's outcome into the run record, and its pauses are the
// ping run's pauses.
class IndexNowRunSteps : public IndexNowSteps
{
public:
    // Writes one URL's outcome into the run record.
    using Record = std::function<void(const QString &url, const PingOutcome &outcome)>;
    // The pause after a batch; true when the run is to stop.
    using Pause = std::function<bool()>;
    // After a pause: the service the user chose, when the run follows it.
    using Choice = std::function<std::optional<IndexNowService>()>;

    IndexNowRunSteps(PingRunView &view, const RunTally &tally, Record record, Pause pause, Choice choice);

    // The title counts URLs, as if each batch were the ping of its first.
    void progress(qsizetype done, qsizetype total) override;
    void log(const QString &line) override;
    void note(const QString &line) override;
    void outcome(const QString &url, const PingOutcome &outcome) override;
    bool pauseThenStop() override;
    std::optional<IndexNowService> serviceChosen() override;

private:
    PingRunView &m_view;
    const RunTally &m_tally;
    Record m_record;
    Pause m_pause;
    Choice m_choice;
};

} // namespace ping
