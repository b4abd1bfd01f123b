#pragma once

#include <QString>

namespace workspace {

// One run per project at a time, in this program or another (the window,
// the command line, a timer): a lock file in the project's folder,
// "lauf.lock", held with flock(2) for the run's length. The system lets go
// of it when the process ends, however it ends, so a killed run leaves no
// stale lock behind. The file itself stays.
class ProjectLock
{
public:
    // The project's folder must exist. Throws AppError "Das Projekt <name>
    // wird gerade gepingt." when another run holds the lock, and the create
    // error when the lock file cannot be opened.
    ProjectLock(const QString &appDir, const QString &name);
    ~ProjectLock();
    ProjectLock(const ProjectLock &) = delete;
    ProjectLock &operator=(const ProjectLock &) = delete;

private:
    int m_fd = -1;
};

// The text of the error a second run of a project ends with.
QString ProjectBusyText(const QString &name);

} // namespace workspace
