#include "ping/projectrun.h"

#include "common/apperror.h"
#include "ping/pingtemplate.h"
#include "ping/projectrunview.h"
#include "workspace/linelistfile.h"
#include "workspace/projectstore.h"
#include "workspace/workspacepaths.h"

namespace ping {

ProjectRun::ProjectRun(ProjectRunView &view, PingSender sender, PingRunOptions options)
    : m_view(view)
    , m_sender(std::move(sender))
    , m_options(std::move(options))
{ }

PingRunSummary ProjectRun::run(const ProjectRunStart &start, QString &serviceUrl)
{
    if (serviceUrl.isEmpty())
        throw AppError(NoServiceMessage);
    const QStringList sitemapList = start.listSeparator != 0
            ? workspace::StoreCurrentProject(start.appDir, start.project, start.listText, start.listSeparator,
                                             start.sitemapAddress)
            : workspace::StoreCurrentProject(start.appDir, start.project, start.listText, start.sitemapAddress);
    m_view.projectStored(sitemapList);
    m_view.runBegins();
    const QString templatePath = workspace::templatePath(start.appDir);
    if (workspace::IsExistingFile(templatePath))
        m_view.templateLoaded(workspace::LoadLineListFile(templatePath, MaxTemplateBytes));

    const RunList list(start.listText, start.listSeparator);
    PingRunOptions options = m_options;
    options.recordPath = workspace::runRecordPath(start.appDir, start.project);
    PingRun run(m_view, m_sender, options);
    return run.run(list, serviceUrl);
}

} // namespace ping
