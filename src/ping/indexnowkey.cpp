#include "ping/indexnowkey.h"

#include "common/apperror.h"
#include "ping/indexnow.h"
#include "workspace/linelistfile.h"
#include "workspace/projectstore.h"
#include "workspace/workspacepaths.h"

#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace ping {

namespace {

// Passes an announcement on to every engine that takes IndexNow.
const QString SharedIndexNowEndpoint = u"https://api.indexnow.org/indexnow"_s;

} // namespace

IndexNowKeyFile CreateIndexNowKey(const QString &appDir, const QString &projectName, const QStringList &shownServices,
                                  const std::function<void(const QString &serviceLine)> &showServiceLine,
                                  const std::function<QStringList()> &urlLines, const IndexNowKeyMaker &makeKey)
{
    // The key file goes into the project's folder: a name the store refuses
    // is refused here the same way, and the empty name has no folder.
    if (projectName.isEmpty())
        throw AppError(u"Für den IndexNow-Schlüssel zuerst einen Projektnamen eingeben"_s);
    workspace::ProjectListWithName(appDir, {}, projectName);

    IndexNowKeyFile made;
    made.key = makeKey ? makeKey() : GenerateIndexNowKey();
    CheckIndexNowKey(made.key);
    workspace::EnsureFolder(workspace::projectsFolder(appDir));
    workspace::EnsureFolder(workspace::projectFolder(appDir, projectName));
    const QString keyFile = workspace::projectFilePath(appDir, projectName, made.key + u".txt"_s);
    workspace::SaveLineListFile(keyFile, made.key); // the key alone: letters and digits, so plain ASCII
    made.path = QFileInfo(keyFile).absoluteFilePath();

    // The file as it is now, or the list as shown when the file is gone.
    const QString servicesPath = workspace::servicesPath(appDir);
    QStringList services = workspace::IsExistingFile(servicesPath)
            ? workspace::TextListLines(workspace::LoadLineListFile(servicesPath))
            : shownServices;
    made.serviceLine = SharedIndexNowEndpoint + u"?key="_s + made.key;
    if (!shownServices.contains(made.serviceLine))
        showServiceLine(made.serviceLine);
    if (!services.contains(made.serviceLine)) {
        services << made.serviceLine;
        workspace::SaveLineListFile(servicesPath, services);
    }

    // Where the file must go: the root of the site of the URL list, when it
    // has an absolute URL.
    made.url = u"https://<Ihre Website>/"_s + made.key + u".txt"_s;
    for (const IndexNowBatch &batch : IndexNowBatches(urlLines())) {
        if (!batch.origin.isEmpty()) {
            made.url = IndexNowKeyFileUrl({SharedIndexNowEndpoint, made.key, QString()}, batch);
            break;
        }
    }
    return made;
}

} // namespace ping
