#pragma once

#include "ping/pingrun.h"
#include "ping/runlist.h"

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
    // and by listSeparator when it is not 0 (a text box's own text).
    QString listText;
    char16_t listSeparator = 0;
    QString sitemapAddress;
};

// "Starte Ping" of the window and "--run" of the command line: one run of a
// project, from the stored files to the summary. In this order: a service
// is needed; the project's folder (made when missing); its files stored
// ("urls.txt", "sitemaps.txt"); the log emptied; the template reloaded from
// "support/xml.txt"; then the ping run over the list's non-blank lines,
// fixed here, with the project's record.
class ProjectRun
{
public:
    // options: as for PingRun; the record is the project's own.
    ProjectRun(ProjectRunView &view, PingSender sender, PingRunOptions options = {});

    // serviceUrl: the service of the first request (the one chosen, else the
    // one used before); on return the service used last. Throws AppError,
    // before any request, when the run cannot start: no service, the
    // project's files cannot be written, the template cannot be read, an
    // IndexNow key that is not valid.
    PingRunSummary run(const ProjectRunStart &start, QString &serviceUrl);

private:
    ProjectRunView &m_view;
    PingSender m_sender;
    PingRunOptions m_options;
};

// The text of the error that a run without a service ends with.
inline const QString NoServiceMessage = QStringLiteral("Bitte zuerst einen Ping-Dienst auswählen.");

} // namespace ping
