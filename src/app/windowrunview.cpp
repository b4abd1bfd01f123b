/*
 * Hands a run's questions and messages on to the form: texts go through the memo helpers, while
 * the title, the stored list and the start of the log go through the form's own methods.
 */
#include "app/windowrunview.h"

#include "app/memotext.h"
#include "app/popupwait.h"
#include "app/tform1.h"
#include "workspace/linelistfile.h"

#include <QListWidget>
#include <QPlainTextEdit>

std::optional<QString> WindowRunView::selectedService() const
{
    return m_form.chosenService();
}

QString WindowRunView::templateText() const
{
    return MemoText(m_form.Memo2);
}

void WindowRunView::setTitle(const QString &suffix)
{
    m_form.setStatus(suffix);
}

void WindowRunView::addLog(const QString &text)
{
    AddMemoLine(m_form.Memo3, text);
}

bool WindowRunView::stopRequested() const
{
    // The digit '0' is meant, not the null character QChar(0) the flag starts with, so an
    // untouched flag lets the run go on.
    return m_form.PingRunFlag == u'0';
}

void WindowRunView::pauseOver()
{
    WaitWhilePopupOpen();
}

void WindowRunView::projectStored(const QStringList &sitemapList, const std::optional<workspace::FileStamp> &urlsStamp)
{
    SetMemoText(m_form.Memo4, workspace::ItemListText(sitemapList));
    m_form.listStored(urlsStamp);
}

void WindowRunView::runBegins()
{
    m_form.beginRunLog();
}

void WindowRunView::templateLoaded(const QString &text)
{
    SetMemoText(m_form.Memo2, text);
}
