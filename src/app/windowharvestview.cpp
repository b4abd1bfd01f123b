#include "app/windowharvestview.h"

#include "app/memotext.h"
#include "app/tform1.h"

#include <QPlainTextEdit>

void WindowHarvestView::setListText(const QString &text)
{
    SetMemoText(m_form.Memo1, text);
    m_form.setHarvestLastmods({});
}

void WindowHarvestView::setHarvestedList(const QString &text, const QByteArray &lastmods)
{
    SetMemoText(m_form.Memo1, text);
    // The pages' text is kept only beside a lastmod: for a million pages it
    // is as large as the list itself. A page without one has an empty line.
    const bool anyLastmod = lastmods.count('\n') != lastmods.size();
    m_form.setHarvestLastmods(anyLastmod ? ping::HarvestLastmods{text, lastmods} : ping::HarvestLastmods{});
}

void WindowHarvestView::clearList()
{
    m_form.Memo1->clear();
    m_form.setHarvestLastmods({});
}

void WindowHarvestView::setTitle(const QString &suffix)
{
    m_form.setStatus(suffix);
}

void WindowHarvestView::loadingBegins()
{
    m_titleBefore = m_form.windowTitle();
}

void WindowHarvestView::loadingFailed()
{
    m_form.setWindowTitle(m_titleBefore);
}
