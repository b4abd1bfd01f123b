#pragma once

#include "ping/pagelastmods.h"
#include "ping/pingrun.h"
#include "ping/runlist.h"
#include "workspace/filestamp.h"

#include <QString>

namespace ping {

class ProjectRunView;

// What the run of a project starts from, as plain values: the window's
// controls or the command line's options.
struct ProjectRunStart
{
    QString appDir; // the workspace folder, ending with "/"
    QString project;
    // The URL list as the project keeps it: lines broken by CR LF, CR or LF,
    // and by listSeparator when it is not 0 (U+2029 in a text box's own
    // text, LF in a text that has no other break).
    QString listText;
    char16_t listSeparator = 0;
    // "urls.txt" as it was when the list was read from it or last written,
    // while the list is unchanged since: the list is not written again when
    // the file still is that one.
    std::optional<workspace::FileStamp> storedUrls;
    QString sitemapAddress;
    // "Nur neue und geänderte Seiten melden".
    bool changedOnly = false;
    // The lastmods of the last harvest, for "lastmod.txt"; empty when the
    // list did not come from one.
    HarvestLastmods harvest;
};

// "Starte Ping" of the window and "--run" of the command line: one run of a
// project, from its stored files to the summary. In this order: a service
// is needed; the project's folder (made when missing) and its lock, held
// for the run; the list's non-blank lines fixed; the project's files
// stored (StoreCurrentProject: "urls.txt", "sitemaps.txt", "lauf.txt",
// "lastmod.txt"); the log emptied; the template reloaded from
// "support/xml.txt"; with changedOnly, the pages that need no announcing
// left out (the log says how many); then the ping run over what is left,
// into the project's record.
class ProjectRun
{
public:
    // options: as for PingRun; the record is the project's own.
    ProjectRun(ProjectRunView &view, PingSender sender, PingRunOptions options = {});

    // serviceUrl: the service of the first request (the one chosen, else the
    // one used before); on return the service used last. Throws AppError,
    // before any request, when the run cannot start: no service, another
    // run of the project going on, the project's files cannot be written,
    // the template cannot be read, an IndexNow key that is not valid.
    PingRunSummary run(const ProjectRunStart &start, QString &serviceUrl);

private:
    // The text of the project's "lastmod.txt"; empty when it is missing or
    // cannot be read.
    static QString knownLastmods(const QString &appDir, const QString &project);
    void storeCurrentProject(const ProjectRunStart &start, const QString &serviceUrl, const RunList &list,
                             const PageLastmods &lastmods);

    ProjectRunView &m_view;
    PingSender m_sender;
    PingRunOptions m_options;
};

// The text of the error that a run without a service ends with.
inline const QString NoServiceMessage = QStringLiteral("Bitte zuerst einen Ping-Dienst auswählen.");

} // namespace ping
