/*
 * Decides which folder holds the workspace and makes that folder on request. ChooseWorkspace tries
 * its candidates in a fixed order and only looks at the file system; EnsureWorkspaceFolder is the
 * one function here that creates something. The chosen folder ends with "/", because the path
 * helpers append their names straight to it.
 */
#include "workspace/workspacechoice.h"

#include "common/apperror.h"
#include "workspace/workspacepaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace workspace {

namespace {

QString withSeparator(const QString &folder)
{
    // cleanPath drops a closing slash except for the root, hence the test before adding one:
    // "/opt/x/" becomes "/opt/x" and then "/opt/x/", while "/" stays "/".
    QString path = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    if (!path.endsWith(u'/'))
        path += u'/';
    return path;
}

// The system's wording without trailing blanks and full stops.
QString trimmedReason(QString reason)
{
    while (!reason.isEmpty() && (reason.back() == u'.' || reason.back().isSpace()))
        reason.chop(1);
    return reason;
}

} // namespace

bool IsWritableFolder(const QString &folder)
{
    const QFileInfo info(folder);
    return info.isDir() && info.isWritable();
}

bool IsInstalledProgramFolder(const QString &programFolder)
{
    // QDir ignores the closing slash ChooseWorkspace passes, so "/usr/bin/" still has the name
    // "bin".
    const QDir bin(programFolder);
    if (bin.dirName() != QStringLiteral("bin"))
        return false;
    for (const QString &entry : {QStringLiteral("org.korvantis.skervan.desktop"), QStringLiteral("skervan.desktop")}) {
        if (QFileInfo(bin.absoluteFilePath(QStringLiteral("../share/applications/") + entry)).isFile())
            return true;
    }
    return false;
}

QStringList SearchPathFolders(const QString &pathValue)
{
    QStringList folders;
    // For example "/usr/bin::tools:/bin" gives "/usr/bin" and "/bin".
    for (const QString &entry : pathValue.split(u':', Qt::SkipEmptyParts)) {
        if (QDir::isAbsolutePath(entry))
            folders << entry;
    }
    return folders;
}

bool IsOnSearchPath(const QString &programFolder, const QStringList &searchPath)
{
    // Compared as the folders they are: /bin may be a link to /usr/bin.
    const auto sameFolder = [](const QString &folder) {
        const QFileInfo info(folder);
        const QString canonical = info.canonicalFilePath();
        // canonicalFilePath is empty for a folder that does not exist. Without the fallback to the
        // cleaned path, two different missing folders would compare as equal.
        return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
    };
    const QString program = sameFolder(programFolder);
    return std::any_of(searchPath.begin(), searchPath.end(),
                       [&](const QString &folder) { return sameFolder(folder) == program; });
}

WorkspaceChoice ChooseWorkspace(const QString &programFolder, const QString &explicitFolder,
                                const QString &userDataFolder, const QStringList &searchPath,
                                const WritableProbe &isWritable)
{
    // An explicit folder wins untested: neither its existence nor write access is asked here.
    if (!explicitFolder.isEmpty())
        return {withSeparator(explicitFolder), WorkspaceKind::Explicit};
    const QString program = withSeparator(programFolder);
    // A copy that already carries its files stays portable wherever it lies:
    // the projects made there stay in sight.
    if (QFileInfo(supportFolder(program)).isDir())
        return {program, WorkspaceKind::Portable};
    // The probe comes last, so it is asked only about a folder that passed both refusals.
    if (!IsInstalledProgramFolder(program) && !IsOnSearchPath(program, searchPath) && isWritable(program))
        return {program, WorkspaceKind::Portable};
    return {withSeparator(userDataFolder), WorkspaceKind::UserData};
}

QString UserDataFolder()
{
    return withSeparator(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
}

void EnsureWorkspaceFolder(const QString &folder)
{
    if (QFileInfo(folder).isDir())
        return;
    std::error_code error;
    // With the error_code overload a failure comes back as a value, which is reworded as an
    // AppError below.
    std::filesystem::create_directories(std::filesystem::path(QFile::encodeName(folder).toStdString()), error);
    if (!error && QFileInfo(folder).isDir())
        return;
    // create_directories reports success for an existing non-folder.
    const QString reason = error ? QString::fromLocal8Bit(error.message())
                                 : QString::fromLocal8Bit(std::make_error_code(std::errc::file_exists).message());
    throw AppError(QStringLiteral("Ordner \"%1\" kann nicht erstellt werden. %2")
                           .arg(QDir::cleanPath(QFileInfo(folder).absoluteFilePath()), trimmedReason(reason)));
}

} // namespace workspace
