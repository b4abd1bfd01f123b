#pragma once

#include <QByteArray>
#include <QString>

namespace sitemap {

// What a harvest needs of whoever shows it: the window, or a terminal.
class HarvestView
{
public:
    virtual ~HarvestView() = default;

    // The URL list becomes text; its breaks may be CR LF, CR or LF (the
    // split text, when "tmp.txt" cannot be written).
    virtual void setListText(const QString &text) = 0;
    // The URL list becomes a finished harvest's pages: text holds them one a
    // line, each ended by LF, the form a text box holds, so a long list is
    // not converted on its way; lastmods holds the lastmod of each (see
    // PageList::lastmods). A view that keeps no lastmods shows the text.
    virtual void setHarvestedList(const QString &text, const QByteArray &lastmods)
    {
        Q_UNUSED(lastmods);
        setListText(text);
    }
    // The URL list becomes empty.
    virtual void clearList() = 0;
    // Status title: suffix begins with a blank (" Lade Sitemap 3 von 12",
    // " 12 Links gefunden").
    virtual void setTitle(const QString &suffix) = 0;
    // Loading the sitemaps an index or a robots.txt names begins; when it
    // fails as a whole (a stop, a bound of the harvest, no sitemap loaded)
    // the title shows again what it showed when loading began.
    virtual void loadingBegins() { }
    virtual void loadingFailed() { }
};

} // namespace sitemap
