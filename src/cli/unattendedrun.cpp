/*
 * Runs one stored project from start to exit code without a window. A first block checks the name
 * and folder, picks service and mode, loads the list and, if asked, replaces it with a fresh
 * harvest; an AppError there ends the run before any ping. The second part connects the ping job
 * to the same HTTP client and turns its summary into the exit code. The stop callback reaches both
 * parts through the view's stop flag, and a harvest also through the client.
 */
#include "cli/unattendedrun.h"

#include "cli/stopsignals.h"
#include "cli/terminalharvestview.h"
#include "cli/terminalrunview.h"
#include "common/apperror.h"
#include "http/httpclient.h"
#include "ping/indexnowrequest.h"
#include "ping/pingrequest.h"
#include "ping/projectrun.h"
#include "sitemap/harvestjob.h"
#include "workspace/linelistfile.h"
#include "workspace/projectstore.h"
#include "workspace/runsettings.h"
#include "workspace/workspacepaths.h"
#include "workspace/workspacesetup.h"

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

void printError(const QString &message)
{
    const QByteArray bytes = u"skervan: "_s.toUtf8() + workspace::FlattenLineBreaks(message).toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
    std::fflush(stderr);
}

QString quoted(const QString &text)
{
    return u"\u201E"_s + text + u"\u201C"_s;
}

// The services of "support/pings.txt", or the built-in ones without it.
QStringList serviceList(const QString &appDir)
{
    const QString path = workspace::servicesPath(appDir);
    // Only a missing file brings the built-in list; an existing but empty one gives no services,
    // and every number is then out of range.
    if (!workspace::IsExistingFile(path))
        return workspace::BuiltinPingServices();
    return workspace::TextListLines(workspace::LoadLineListFile(path));
}

// --service URL|N, else the project's last; throws when there is none.
QString chosenService(const CommandLine &commandLine, const QString &appDir, const workspace::RunSettings &settings)
{
    // The caller must have set run; it is dereferenced without a check here and in
    // RunUnattended().
    const QString &project = *commandLine.run;
    if (commandLine.service.isEmpty()) {
        if (!settings.service)
            throw AppError(
                    u"Kein Ping-Dienst f\u00fcr das Projekt "_s + quoted(project)
                    + u": mit \u201E--service\u201C einen angeben, oder das Projekt einmal im Fenster pingen."_s);
        return *settings.service;
    }
    bool isNumber = false;
    const qsizetype number = commandLine.service.toLongLong(&isNumber);
    // Only unsigned digits count as a line number: "3" picks the third service, while "+3", "-3"
    // and a URL are returned as the service text itself.
    if (!isNumber || commandLine.service.front() == u'+' || commandLine.service.front() == u'-')
        return commandLine.service;
    const QStringList services = serviceList(appDir);
    // Lines count from 1. With 5 services, 5 gives index 4, while 0 and 6 throw.
    if (number < 1 || number > services.size())
        throw AppError(
                u"Kein Ping-Dienst in Zeile %1: die Dienstliste hat %2 Zeilen."_s.arg(number).arg(services.size()));
    return services.at(number - 1);
}

} // namespace

int RunUnattended(const CommandLine &commandLine, const QString &appDir)
{
    const QString &project = *commandLine.run;
    http::HttpClient client;
    TerminalRunView view(commandLine.quiet);
    bool harvesting = false;
    // Declared after the client, the view and the flag because its callback refers to all three;
    // it is destroyed first, so no signal can reach them once they are gone.
    const StopSignals stop([&] {
        view.requestStop();
        // A download is stopped at once; a ping is let finish, as in the window.
        if (harvesting)
            client.cancel();
    });

    ping::ProjectRunStart start{.appDir = appDir, .project = project};
    QString service;
    try {
        // The name is checked before it becomes part of a folder path.
        const QString refused = workspace::RefusedProjectNameReason(project);
        if (!refused.isEmpty())
            throw AppError(refused);
        const QString folder = workspace::projectFolder(appDir, project);
        if (!workspace::IsExistingFolder(folder))
            throw AppError(u"Das Projekt "_s + quoted(project) + u" gibt es nicht: kein Ordner "_s + folder + u'.');
        const workspace::RunSettings settings = workspace::LoadRunSettings(appDir, project);
        service = chosenService(commandLine, appDir, settings);
        // The command line wins over the stored setting, and without either all pages are sent:
        // --all on a project stored as changed-only gives false.
        start.changedOnly = commandLine.changedOnly.value_or(settings.changedOnly.value_or(false));

        const workspace::LoadedProject stored = workspace::LoadProject(appDir, project);
        if (stored.openError)
            throw AppError(*stored.openError);
        start.listText = stored.urlsText.value_or(QString());
        start.listSeparator = u'\n';
        start.storedUrls = stored.urlsStamp;
        start.sitemapAddress = stored.sitemapAddress();

        if (commandLine.harvest) {
            if (start.sitemapAddress.isEmpty())
                throw AppError(u"Das Projekt "_s + quoted(project) + u" hat keine Sitemap-Adresse."_s);
            TerminalHarvestView harvest;
            // Set only around the harvest, so that a stop at any other time leaves the client
            // alone. If the harvest throws onwards, the flag stays set, but the function then
            // returns without pinging.
            harvesting = true;
            try {
                sitemap::HarvestJob(harvest, client, appDir).harvestAddress(start.sitemapAddress);
            } catch (const AppError &e) {
                // Sitemaps of an index that failed: the pages of the others stand.
                if (!harvest.finished())
                    throw;
                printError(e.message());
            }
            harvesting = false;
            // A new list in the harvest's LF lines (listSeparator), written
            // with CR LF between lines.
            start.listText = harvest.listText();
            // The stamp belongs to the stored list, which the harvested one has just replaced.
            start.storedUrls.reset();
            // Each page's lastmod, for "lastmod.txt" and the changed-only choice.
            start.harvest = {harvest.listText(), harvest.lastmods()};
        }
        // Catches a stop that came during the preparation, even when the harvest itself finished,
        // so no ping goes out after it.
        if (stop.stopped())
            throw AppError(u"Abgebrochen vor dem ersten Ping."_s, AppError::Kind::Cancelled);
    } catch (const AppError &e) {
        printError(e.message());
        // A cancelled preparation counts as a run that ended early (1), other failures as not
        // started (3).
        return e.kind() == AppError::Kind::Cancelled ? ExitNotAllAccepted : ExitNotStarted;
    }

    ping::PingRunOptions options;
    // These callbacks hold the client by reference; it outlives the run because it was declared
    // earlier in this function.
    options.indexNow.post = [&client](const QString &endpoint, const QByteArray &body) {
        const http::HttpClient::PostStatus status = ping::PostIndexNowBatch(client, endpoint, body);
        return ping::IndexNowStatus{status.code, status.statusLine};
    };
    options.indexNow.keyFileServes
            = [&client](const QString &url, const QString &key) { return ping::KeyFileServesKey(client, url, key); };
    ping::ProjectRun run(
            view, [&client](const QString &url, const QByteArray &body) { return ping::PostPing(client, url, body); },
            options);
    ping::PingRunSummary summary;
    try {
        summary = run.run(start, service);
    } catch (const AppError &e) {
        printError(e.message());
        return ExitNotStarted;
    }
    // With nothing to send both counts are 0 and the run counts as accepted. A stop gives 1 even
    // if every ping sent before it was accepted.
    const bool allAccepted = !summary.stopped && summary.refused == 0 && summary.failed == 0;
    return allAccepted ? ExitAllAccepted : ExitNotAllAccepted;
}
