#pragma once

#include "ping/pingrunview.h"

#include <QString>
#include <QStringList>

namespace ping {

// What the run of a project needs of whoever shows it, beyond the ping run
// itself: the window, or a terminal.
class ProjectRunView : public PingRunView
{
public:
    // The project's files are stored; sitemapList as "sitemaps.txt" holds it.
    virtual void projectStored(const QStringList &sitemapList) { Q_UNUSED(sitemapList); }
    // The requests are about to begin: the log starts empty.
    virtual void runBegins() { }
    // The template the run sends, as loaded from "support/xml.txt".
    virtual void templateLoaded(const QString &text) = 0;
};

} // namespace ping
