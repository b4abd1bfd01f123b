#include "workspace/projectstore.h"

#include "common/apperror.h"
#include "workspace/linelistfile.h"

namespace workspace {

namespace {

const QString kProjectsFolder = QStringLiteral("projekte/");
const QString kProjectListFile = QStringLiteral("projekte.txt");
const QString kUrlsFile = QStringLiteral("urls.txt");
const QString kSitemapsFile = QStringLiteral("sitemaps.txt");

const QString kRefusedNameReason = QStringLiteral(
    "Der Projektname darf weder \"/\" noch \"\\\" enthalten und nicht \".\" oder \"..\" sein");

void requireAcceptedName(const QString &appDir, const QString &name)
{
    if (!IsAcceptedProjectName(name))
        throw AppError(CreateErrorText(ProjectFilePath(appDir, name, kUrlsFile), kRefusedNameReason));
}

} // namespace

void RemoveDuplicateLines(QStringList &items)
{
    const qsizetype n = items.size();
    if (n < 2)
        return;
    // n - 1 passes counted on the starting length; a pass whose i has run
    // past the shrunken list finds nothing to compare.
    for (qsizetype i = 0; i <= n - 2; ++i) {
        for (qsizetype j = items.size() - 1; j > i; --j) {
            if (items.at(j) == items.at(i))
                items.removeAt(j);
        }
    }
}

bool IsAcceptedProjectName(const QString &name)
{
    return !name.contains(u'/') && !name.contains(u'\\') && name != u"." && name != u"..";
}

QString ProjectFolder(const QString &appDir, const QString &name)
{
    return appDir + kProjectsFolder + name;
}

QString ProjectFilePath(const QString &appDir, const QString &name, const QString &fileName)
{
    const QString folder = ProjectFolder(appDir, name);
    return folder.endsWith(u'/') ? folder + fileName : folder + u'/' + fileName;
}

QStringList ProjectListWithName(const QString &appDir, const QStringList &items,
                                const QString &name)
{
    requireAcceptedName(appDir, name);
    QStringList list = items;
    list.append(name);
    RemoveDuplicateLines(list);
    return list;
}

void SaveProjectList(const QString &appDir, const QString &name, const QStringList &items)
{
    requireAcceptedName(appDir, name);
    EnsureFolder(appDir + kProjectsFolder);
    EnsureFolder(ProjectFolder(appDir, name));
    SaveLineListFile(appDir + kProjectsFolder + kProjectListFile, items);
}

QString LoadedProject::sitemapAddress() const
{
    return sitemapLines && !sitemapLines->isEmpty() ? sitemapLines->first() : QString();
}

LoadedProject LoadProject(const QString &appDir, const QString &name)
{
    LoadedProject project;
    if (!IsAcceptedProjectName(name) || !IsExistingFolder(ProjectFolder(appDir, name)))
        return project;
    try {
        const QString urlsPath = ProjectFilePath(appDir, name, kUrlsFile);
        if (IsExistingFile(urlsPath))
            project.urlsText = LoadLineListFile(urlsPath);
        const QString sitemapsPath = ProjectFilePath(appDir, name, kSitemapsFile);
        if (IsExistingFile(sitemapsPath))
            project.sitemapLines = TextListLines(LoadLineListFile(sitemapsPath));
    } catch (const AppError &error) {
        project.openError = error.message();
    }
    return project;
}

QStringList StoreCurrentProject(const QString &appDir, const QString &name,
                                const QString &urlListText, const QString &sitemapAddress)
{
    requireAcceptedName(appDir, name);
    const QString folder = ProjectFolder(appDir, name);
    if (!IsExistingFolder(folder))
        EnsureFolder(folder);
    SaveLineListFile(ProjectFilePath(appDir, name, kUrlsFile), urlListText);
    QStringList sitemapList{sitemapAddress};
    SaveLineListFile(ProjectFilePath(appDir, name, kSitemapsFile), sitemapList);
    return sitemapList;
}

} // namespace workspace
