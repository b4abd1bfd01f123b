/*
 * Turns a project's run settings into a two-line text and back. Loading checks the name and the
 * file before it reads, and an AppError on the way ends in empty settings; saving lets its errors
 * through to the caller.
 */
#include "workspace/runsettings.h"

#include "common/apperror.h"
#include "workspace/linelistfile.h"
#include "workspace/projectstore.h"
#include "workspace/workspacepaths.h"

using namespace Qt::StringLiterals;

namespace workspace {

namespace {

const QString AllWord = u"alle"_s;
const QString ChangedOnlyWord = u"nur-neue"_s;

} // namespace

QString RunSettingsText(const QString &service, bool changedOnly)
{
    return ItemListText({service, changedOnly ? ChangedOnlyWord : AllWord});
}

RunSettings ReadRunSettings(const QString &text)
{
    const QStringList lines = TextListLines(text);
    RunSettings settings;
    // An empty first line, as saved for an empty service, reads back as none and not as "".
    if (!lines.isEmpty() && !lines.first().isEmpty())
        settings.service = lines.first();
    if (lines.size() > 1) {
        // The comparison is exact: "Alle" with a capital matches neither word and leaves
        // changedOnly unset.
        if (lines.at(1) == AllWord)
            settings.changedOnly = false;
        else if (lines.at(1) == ChangedOnlyWord)
            settings.changedOnly = true;
    }
    return settings;
}

RunSettings LoadRunSettings(const QString &appDir, const QString &name)
{
    // Checked before the path is built, so a refused name never becomes a path here.
    if (!IsAcceptedProjectName(name))
        return {};
    const QString path = projectRunSettingsPath(appDir, name);
    if (!IsExistingFile(path))
        return {};
    try {
        return ReadRunSettings(LoadLineListFile(path));
    } catch (const AppError &) {
        // What the file would set stays as it is.
        return {};
    }
}

void SaveRunSettings(const QString &appDir, const QString &name, const QString &service, bool changedOnly)
{
    SaveLineListFile(projectRunSettingsPath(appDir, name), RunSettingsText(service, changedOnly));
}

} // namespace workspace
