#pragma once

#include <QString>
#include <QStringList>

#include <functional>

namespace workspace {

// Where the workspace (support/, projekte/, tmp.*) lives.
enum class WorkspaceKind {
    Explicit, // --workspace DIR
    Portable, // the program's own folder, as a copy that carries its files
    UserData, // the user's data folder, for an installed program
};

struct WorkspaceChoice
{
    QString folder; // absolute, ending with "/"
    WorkspaceKind kind = WorkspaceKind::Portable;
};

// Tells whether the program may write into a folder; the real one asks the
// file system, tests pass their own (they run as root, who may write anywhere).
using WritableProbe = std::function<bool(const QString &folder)>;

bool IsWritableFolder(const QString &folder);

// An installed program: its folder is a bin folder beside share/ holding the
// desktop entry (org.korvantis.skervan.desktop, or skervan.desktop of the
// installations made before). Such a folder is never taken as a portable
// workspace, even when writable (root, or a prefix in the user's home), so an
// installation stays free of workspace files.
bool IsInstalledProgramFolder(const QString &programFolder);

// The folders of a PATH value. Empty and relative entries are left out: they
// name the current folder, wherever that is, not a place of programs.
QStringList SearchPathFolders(const QString &pathValue);

// A folder the shell finds programs in (~/.local/bin, say) is shared by all
// the user's programs: never a portable workspace either.
bool IsOnSearchPath(const QString &programFolder, const QStringList &searchPath);

// The rule, in order: an explicit folder; the program's folder when it already
// holds support/ (a copy that carries its files, wherever it lies), or is
// writable, not an installation and not on the search path; else the user's
// data folder. Nothing is made here.
WorkspaceChoice ChooseWorkspace(const QString &programFolder, const QString &explicitFolder,
                                const QString &userDataFolder, const QStringList &searchPath,
                                const WritableProbe &isWritable = &IsWritableFolder);

// QStandardPaths::AppDataLocation (e.g. ~/.local/share/skervan/), with "/".
QString UserDataFolder();

// Makes the workspace folder with every missing parent level. Throws AppError
// "Ordner "%s" kann nicht erstellt werden. %s" with the system's reason.
void EnsureWorkspaceFolder(const QString &folder);

} // namespace workspace
