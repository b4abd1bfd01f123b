/*
 * Takes a project from its stored files to a finished ping run. The project lock is a local of
 * run(), so it is held across storing, selecting and sending, and released on an exception as
 * well. The order of steps matters: the old lastmods are read before storeCurrentProject()
 * replaces them, and the whole list is stored before changedOnly narrows it. PingRun then gets
 * what is left.
 */
#include "ping/projectrun.h"

#include "common/apperror.h"
#include "ping/changedonly.h"
#include "ping/pagelastmods.h"
#include "ping/pingtemplate.h"
#include "ping/projectrunview.h"
#include "workspace/linelistfile.h"
#include "workspace/mappedfile.h"
#include "workspace/projectlock.h"
#include "workspace/projectstore.h"
#include "workspace/runsettings.h"
#include "workspace/workspacepaths.h"

namespace ping {

ProjectRun::ProjectRun(ProjectRunView &view, PingSender sender, PingRunOptions options)
    : m_view(view)
    , m_sender(std::move(sender))
    , m_options(std::move(options))
{ }

PingRunSummary ProjectRun::run(const ProjectRunStart &start, QString &serviceUrl)
{
    // Checked before the folder is made, so a run without a service leaves nothing on disk.
    if (serviceUrl.isEmpty())
        throw AppError(NoServiceMessage);
    const QString &appDir = start.appDir;
    const QString &project = start.project;
    workspace::EnsureProjectFolder(appDir, project);
    // Held until the run is over: a second run of the project would write
    // the same files and the same record.
    const workspace::ProjectLock lock(appDir, project);

    RunList list(start.listText, start.listSeparator);
    // Has to come before storeCurrentProject(), which may overwrite the file that knownLastmods()
    // reads.
    const PageLastmods lastmods(list, start.harvest, knownLastmods(appDir, project));
    storeCurrentProject(start, serviceUrl, list, lastmods);
    m_view.runBegins();
    const QString templatePath = workspace::templatePath(appDir);
    if (workspace::IsExistingFile(templatePath))
        m_view.templateLoaded(workspace::LoadLineListFile(templatePath, MaxTemplateBytes));

    if (start.changedOnly && !list.isEmpty()) {
        // The lambda limits the life of the mapping: it is gone before PingRun opens the same path
        // to append its lines.
        const ChangedPages changed = [&] {
            const workspace::MappedFile record(workspace::runRecordPath(appDir, project));
            return SelectChangedPages(list, lastmods, record.bytes(), serviceUrl);
        }();
        // Needs the size of the full list, so it runs before list is replaced by the selection.
        m_view.addNote(ChangedPagesLine(changed, list.size(), serviceUrl));
        list = list.selected(changed.toSend);
    }

    // Works on a copy, so m_options stays as the caller gave it; a recordPath set there gives way
    // to the project's own.
    PingRunOptions options = m_options;
    options.recordPath = workspace::runRecordPath(appDir, project);
    PingRun run(m_view, m_sender, options);
    return run.run(list, serviceUrl);
}

QString ProjectRun::knownLastmods(const QString &appDir, const QString &project)
{
    const QString path = workspace::projectLastmodPath(appDir, project);
    if (!workspace::IsExistingFile(path))
        return {};
    try {
        return workspace::LoadLineListFile(path);
    } catch (const AppError &) {
        // Values that cannot be read are as good as none: the pages are
        // sent, and the file is written anew.
        return {};
    }
}

void ProjectRun::storeCurrentProject(const ProjectRunStart &start, const QString &serviceUrl, const RunList &list,
                                     const PageLastmods &lastmods)
{
    const QString &appDir = start.appDir;
    const QString &project = start.project;
    const workspace::StoredProject stored = start.listSeparator != 0
            ? workspace::StoreCurrentProject(appDir, project, start.listText, start.listSeparator, start.sitemapAddress,
                                             start.storedUrls)
            : workspace::StoreCurrentProject(appDir, project, start.listText, start.sitemapAddress, start.storedUrls);
    workspace::SaveRunSettings(appDir, project, serviceUrl, start.changedOnly);
    const QString lastmodPath = workspace::projectLastmodPath(appDir, project);
    // Built from the whole list. When the file already exists, even an empty text is written, so
    // old values do not outlive the pages they belonged to.
    const QString lastmodText = lastmods.fileText(list);
    // A project whose pages never had a lastmod gets no file.
    if (!lastmodText.isEmpty() || workspace::IsExistingFile(lastmodPath))
        workspace::SaveLineListFile(lastmodPath, lastmodText);
    // Reported only after all files are written; an exception above skips it. The stamp is of the
    // kind a later start passes in as storedUrls.
    m_view.projectStored(stored.sitemapList, stored.urlsStamp);
}

} // namespace ping
