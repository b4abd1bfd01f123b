#pragma once

#include "ping/pingrunview.h"
#include "workspace/filestamp.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace ping {

// What the run of a project needs of whoever shows it, beyond the ping run
// itself: the window, or a terminal.
class ProjectRunView : public PingRunView
{
public:
    // The project's files are stored; sitemapList as "sitemaps.txt" holds it,
    // urlsStamp the stamp of "urls.txt", which holds the run's list.
    virtual void projectStored(const QStringList &sitemapList, const std::optional<workspace::FileStamp> &urlsStamp)
    {
        Q_UNUSED(sitemapList);
        Q_UNUSED(urlsStamp);
    }
    // The requests are about to begin: the log starts empty.
    virtual void runBegins() { }
    // The template the run sends, as loaded from "support/xml.txt".
    virtual void templateLoaded(const QString &text) = 0;
};

} // namespace ping
