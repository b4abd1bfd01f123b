/*
 * Reads the workspace files needed at start-up and makes the support files that are missing. A
 * template or service list that already exists is left as it is, so changes made to it by hand
 * survive the next start.
 */
#include "workspace/workspacesetup.h"

#include "workspace/linelistfile.h"
#include "workspace/workspacepaths.h"

namespace workspace {

// The list is built on the first call and lives until the program ends, so the reference may be
// kept.
const QStringList &BuiltinPingServices()
{
    // Public XML-RPC weblogUpdates endpoints; entries 3 to 5 are one service
    // under three national domains.
    static const QStringList services = {
            QStringLiteral("http://rpc.pingomatic.com/"),
            QStringLiteral("http://ping.blo.gs/"),
            QStringLiteral("http://blogsearch.google.com/ping/RPC2"),
            QStringLiteral("http://blogsearch.google.de/ping/RPC2"),
            QStringLiteral("http://blogsearch.google.co.uk/ping/RPC2"),
            QStringLiteral("http://rpc.weblogs.com/RPC2"),
            QStringLiteral("http://ping.feedburner.com/"),
            QStringLiteral("http://ping.bloggers.jp/rpc/"),
            QStringLiteral("http://rpc.technorati.com/rpc/ping"),
            QStringLiteral("http://api.moreover.com/RPC2"),
            QStringLiteral("http://www.blogsnow.com/ping"),
            QStringLiteral("http://xping.pubsub.com/ping/"),
            QStringLiteral("http://www.blogpeople.net/ping/rpc2"),
    };
    return services;
}

void EnsureSupportFolder(const QString &appDir)
{
    EnsureFolder(supportFolder(appDir));
}

void EnsureTemplateFile(const QString &appDir, const QString &templateText)
{
    const QString path = templatePath(appDir);
    if (!IsExistingFile(path))
        SaveLineListFile(path, templateText);
}

void LoadServiceList(const QString &appDir, const std::function<void(const QStringList &)> &fill)
{
    const QString path = servicesPath(appDir);
    // Existence alone decides: an existing file without entries is not replaced by the built-in
    // list.
    if (IsExistingFile(path)) {
        fill(TextListLines(LoadLineListFile(path)));
        return;
    }
    fill(BuiltinPingServices());
    SaveLineListFile(path, BuiltinPingServices());
}

// An exception from the first write leaves this overload too and takes the collected list with it;
// the callback form has handed the list over by then.
QStringList LoadServiceList(const QString &appDir)
{
    QStringList services;
    LoadServiceList(appDir, [&services](const QStringList &list) { services = list; });
    return services;
}

std::optional<QStringList> LoadProjectList(const QString &appDir)
{
    const QString path = projectListPath(appDir);
    // Lets a caller tell a missing list from an existing empty one.
    if (!IsExistingFile(path))
        return std::nullopt;
    return TextListLines(LoadLineListFile(path));
}

} // namespace workspace
