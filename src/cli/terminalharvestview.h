#pragma once

#include "sitemap/harvestview.h"

#include <QByteArray>
#include <QString>

// "--harvest": what the harvest makes of the project's list, kept for the
// run. The harvest is whole only once it names the links it found; the
// list it made then stands, also when some named sitemaps failed.
class TerminalHarvestView : public sitemap::HarvestView
{
public:
    void setListText(const QString &text) override
    {
        m_list = text;
        m_lastmods.clear();
    }
    void setHarvestedList(const QString &text, const QByteArray &lastmods) override
    {
        m_list = text;
        m_lastmods = lastmods;
    }
    void clearList() override
    {
        m_list.clear();
        m_lastmods.clear();
    }
    void setTitle(const QString &suffix) override;

    const QString &listText() const { return m_list; }
    // The lastmods of a finished harvest's pages, a line each (see
    // setHarvestedList); empty when it gave none.
    const QByteArray &lastmods() const { return m_lastmods; }
    bool finished() const { return m_finished; }

private:
    QString m_list;
    QByteArray m_lastmods;
    bool m_finished = false;
};
