#pragma once

#include "ping/runlist.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringView>

namespace ping {

// The lastmods a harvest found: its list text (one entry a line, each
// ended by LF) and, parallel to its lines, the raw values (LF between
// them, an empty line for an entry without one).
struct HarvestLastmods
{
    QString listText;
    QByteArray values;
};

// The last known lastmod of each page of a run, and the text of
// "lastmod.txt" that keeps them: one line "<url><TAB><lastmod>" for every
// page that has one, in the list's order. A page takes the value of the
// last harvest when that listed it with one, else the value the file had
// for it; a page typed or imported has none. Pages are matched by their
// URL exactly, so the list may have been edited since the harvest.
class PageLastmods
{
public:
    PageLastmods() = default;
    // fileText: "lastmod.txt" as it was (empty when missing).
    PageLastmods(const RunList &pages, const HarvestLastmods &harvest, const QString &fileText);

    // The raw value of page i; empty for none.
    QStringView value(qsizetype page) const { return m_values.value(page); }
    // What "lastmod.txt" is to hold now (CR LF after each line).
    QString fileText(const RunList &pages) const;

private:
    // The texts the values are pieces of.
    QString m_harvestList;
    QString m_harvestValues;
    QString m_file;
    QList<QStringView> m_values;
};

} // namespace ping
