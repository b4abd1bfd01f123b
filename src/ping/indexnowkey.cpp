#include "ping/indexnowkey.h"

#include "common/apperror.h"
#include "ping/indexnow.h"
#include "workspace/linelistfile.h"
#include "workspace/projectstore.h"
#include "workspace/workspacepaths.h"

#include <QDir>
#include <QFileInfo>

#include <optional>

using namespace Qt::StringLiterals;

namespace ping {

namespace {

// Passes an announcement on to every engine that takes IndexNow.
const QString SharedIndexNowEndpoint = u"https://api.indexnow.org/indexnow"_s;
// A key file is the key and perhaps a line break; a larger file in the
// project's folder is something else and is not read.
constexpr qint64 MaxKeyFileBytes = 4096;

// The key the project already has: a "<key>.txt" in its folder whose name
// is a valid key and which holds that key, as the site must serve it. Of
// several (earlier versions made one at every click), the first by name.
std::optional<IndexNowKeyFile> existingKeyFile(const QString &folder)
{
    const QFileInfoList files = QDir(folder).entryInfoList({u"*.txt"_s}, QDir::Files | QDir::CaseSensitive, QDir::Name);
    for (const QFileInfo &file : files) {
        const QString key = file.fileName().chopped(4);
        if (!IsValidIndexNowKey(key) || file.size() > MaxKeyFileBytes)
            continue;
        try {
            if (!KeyFileHoldsKey(workspace::ReadFileBytes(file.filePath(), MaxKeyFileBytes), key))
                continue;
        } catch (const AppError &) {
            continue; // unreadable: not the key the site can serve from here
        }
        IndexNowKeyFile found;
        found.key = key;
        found.path = file.absoluteFilePath();
        found.existing = true;
        return found;
    }
    return std::nullopt;
}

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

    // One key per project: a second call shows the first.
    IndexNowKeyFile made;
    if (std::optional<IndexNowKeyFile> found = existingKeyFile(workspace::projectFolder(appDir, projectName))) {
        made = *found;
    } else {
        made.key = makeKey ? makeKey() : GenerateIndexNowKey();
        CheckIndexNowKey(made.key);
        workspace::EnsureFolder(workspace::projectsFolder(appDir));
        workspace::EnsureFolder(workspace::projectFolder(appDir, projectName));
        const QString keyFile = workspace::projectFilePath(appDir, projectName, made.key + u".txt"_s);
        workspace::SaveLineListFile(keyFile, made.key); // the key alone: letters and digits, so plain ASCII
        made.path = QFileInfo(keyFile).absoluteFilePath();
    }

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
