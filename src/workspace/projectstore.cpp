#include "workspace/projectstore.h"

#include "common/apperror.h"
#include "workspace/linelistfile.h"
#include "workspace/workspacepaths.h"

namespace workspace {

namespace {

const QString kRefusedNameReason = QStringLiteral(
    "Der Projektname darf weder \"/\" noch \"\\\" enthalten und nicht \".\" oder \"..\" sein");

void requireAcceptedName(const QString &appDir, const QString &name)
{
    if (!IsAcceptedProjectName(name))
        throw AppError(CreateErrorText(projectUrlsPath(appDir, name), kRefusedNameReason));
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
    EnsureFolder(projectsFolder(appDir));
    EnsureFolder(projectFolder(appDir, name));
    SaveLineListFile(projectListPath(appDir), items);
}

QString LoadedProject::sitemapAddress() const
{
    return sitemapLines && !sitemapLines->isEmpty() ? sitemapLines->first() : QString();
}

LoadedProject LoadProject(const QString &appDir, const QString &name)
{
    LoadedProject project;
    if (!IsAcceptedProjectName(name) || !IsExistingFolder(projectFolder(appDir, name)))
        return project;
    try {
        const QString urlsPath = projectUrlsPath(appDir, name);
        if (IsExistingFile(urlsPath))
            project.urlsText = LoadLineListFile(urlsPath);
        const QString sitemapsPath = projectSitemapsPath(appDir, name);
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
    const QString folder = projectFolder(appDir, name);
    if (!IsExistingFolder(folder))
        EnsureFolder(folder);
    SaveLineListFile(projectUrlsPath(appDir, name), urlListText);
    QStringList sitemapList{sitemapAddress};
    SaveLineListFile(projectSitemapsPath(appDir, name), sitemapList);
    return sitemapList;
}

} // namespace workspace
