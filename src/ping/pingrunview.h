#pragma once

#include "ping/pingreply.h"

#include <QString>

#include <optional>

namespace ping {

// What a ping run needs of whoever shows it: the window, or a terminal. The
// run looks at the service choice before every request, because commands
// handled in a pause may change it.
class PingRunView
{
public:
    virtual ~PingRunView() = default;

    // The service the user chose in the list since the run began; none
    // when no row is selected (or none was chosen).
    virtual std::optional<QString> selectedService() const = 0;
    // The whole text of the ping template.
    virtual QString templateText() const = 0;
    // Status title: suffix begins with a blank.
    virtual void setTitle(const QString &suffix) = 0;
    // Adds text to the log as its new last line (its breaks kept): each
    // reply, the line that says what it meant, an IndexNow batch's line.
    virtual void addLog(const QString &text) = 0;
    // A line about the run as a whole: what it sends, why it ended early, a
    // choice it did not follow. Into the log unless a view says otherwise.
    virtual void addNote(const QString &text) { addLog(text); }
    // A fault of the run that is no page's outcome (the record cannot be
    // written).
    virtual void addProblem(const QString &text) { addLog(text); }
    // The last line of a run: "Ergebnis für …".
    virtual void addSummary(const QString &text) { addLog(text); }
    // What one page's request achieved, once it is counted and recorded.
    virtual void outcome(const QString &pageUrl, const PingOutcome &outcome)
    {
        Q_UNUSED(pageUrl);
        Q_UNUSED(outcome);
    }
    virtual bool stopRequested() const = 0;
    // Called when a pause is over, before the stop request is looked at: a
    // window holds the run here while a menu is open.
    virtual void pauseOver() { }
};

} // namespace ping
