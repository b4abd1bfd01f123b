#include "workspace/workspacechoice.h"

#include "common/apperror.h"
#include "workspace/workspacepaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <filesystem>
#include <system_error>

namespace workspace {

namespace {

QString withSeparator(const QString &folder)
{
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
    const QDir bin(programFolder);
    if (bin.dirName() != QStringLiteral("bin"))
        return false;
    return QFileInfo(bin.absoluteFilePath(QStringLiteral("../share/applications/skervan.desktop"))).isFile();
}

WorkspaceChoice ChooseWorkspace(const QString &programFolder, const QString &explicitFolder,
                                const QString &userDataFolder, const WritableProbe &isWritable)
{
    if (!explicitFolder.isEmpty())
        return {withSeparator(explicitFolder), WorkspaceKind::Explicit};
    const QString program = withSeparator(programFolder);
    // A copy that already carries its files stays portable wherever it lies.
    if (QFileInfo(supportFolder(program)).isDir())
        return {program, WorkspaceKind::Portable};
    if (!IsInstalledProgramFolder(program) && isWritable(program))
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
