#pragma once

#include "ping/pagelastmods.h"
#include "ping/runlist.h"

#include <QByteArrayView>
#include <QList>
#include <QString>

namespace ping {

// What a run with "Nur neue und geänderte Seiten melden" sends.
struct ChangedPages
{
    QList<qsizetype> toSend; // indices of the pages, in the list's order
    qsizetype unchanged = 0;
};

// Every page, except those whose latest line for service in the run record
// says "angenommen" at a Zeit at or after the page's lastmod; a page
// without a (readable) lastmod counts as unchanged once accepted. Refusals
// and failures count as not announced, and the latest line decides, so an
// acceptance followed by a refusal is sent again. record: the bytes of
// "protokoll.csv", read by workspace::ReadRunRecord; empty when the record
// is missing or unreadable, and then every page is sent. Pages and record
// lines are matched by URL exactly (a URL cut in the record by its field
// limit matches none). The work is linear in the pages and the record.
ChangedPages SelectChangedPages(const RunList &pages, const PageLastmods &lastmods, QByteArrayView record,
                                const QString &service);

// The log's line before the first request, or the one that says there is
// nothing to send.
QString ChangedPagesLine(const ChangedPages &changed, qsizetype pages, const QString &service);

} // namespace ping
