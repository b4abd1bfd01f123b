#pragma once

#include "sitemap/harvestview.h"

#include <QString>

// "--harvest": what the harvest makes of the project's list, kept for the
// run. The harvest is whole only once it names the links it found; the
// list it made then stands, also when some named sitemaps failed.
class TerminalHarvestView : public sitemap::HarvestView
{
public:
    void setListText(const QString &text) override { m_list = text; }
    void clearList() override { m_list.clear(); }
    void setTitle(const QString &suffix) override;

    const QString &listText() const { return m_list; }
    bool finished() const { return m_finished; }

private:
    QString m_list;
    bool m_finished = false;
};
