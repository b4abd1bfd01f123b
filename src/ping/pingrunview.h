#pragma once

#include <QString>

#include <optional>

namespace ping {

// What a ping run needs of the window that shows it. The run reads the URL
// list and the service choice anew before every request, because commands
// handled in a pause may change them.
class PingRunView
{
public:
    virtual ~PingRunView() = default;

    // The URL list as it stands now: its number of lines, and one line by
    // index (empty beyond the end).
    virtual int lineCount() const = 0;
    virtual QString line(int index) const = 0;
    // The service selected in the list; none when no row is selected.
    virtual std::optional<QString> selectedService() const = 0;
    // The whole text of the ping template.
    virtual QString templateText() const = 0;
    // Status title: suffix begins with a blank.
    virtual void setTitle(const QString &suffix) = 0;
    // Adds text to the log as its new last line (its breaks kept).
    virtual void addLog(const QString &text) = 0;
    virtual bool stopRequested() const = 0;
    // Called when a pause is over, before the stop request is looked at: a
    // window holds the run here while a menu is open.
    virtual void pauseOver() { }
};

} // namespace ping
