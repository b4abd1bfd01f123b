#pragma once

#include "sitemap/harvestview.h"

class TForm1;

// The window as a harvest sees it: the URL list Memo1 with the lastmods of
// its pages, and the title.
class WindowHarvestView : public sitemap::HarvestView
{
public:
    explicit WindowHarvestView(TForm1 &form)
        : m_form(form)
    { }

    void setListText(const QString &text) override;
    void setHarvestedList(const QString &text, const QByteArray &lastmods) override;
    void clearList() override;
    void setTitle(const QString &suffix) override;
    void loadingBegins() override;
    void loadingFailed() override;

private:
    TForm1 &m_form;
    QString m_titleBefore; // the whole title when loading began
};
