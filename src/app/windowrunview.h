#pragma once

#include "ping/projectrunview.h"

class TForm1;

// The window as a project's run sees it: the service list ListBox1, the
// sitemap list Memo4, the template Memo2, the log Memo3, the title and
// PingRunFlag.
class WindowRunView : public ping::ProjectRunView
{
public:
    explicit WindowRunView(TForm1 &form)
        : m_form(form)
    { }

    std::optional<QString> selectedService() const override;
    QString templateText() const override;
    void setTitle(const QString &suffix) override;
    void addLog(const QString &text) override;
    bool stopRequested() const override;
    void pauseOver() override;
    void projectStored(const QStringList &sitemapList, const std::optional<workspace::FileStamp> &urlsStamp) override;
    void runBegins() override;
    void templateLoaded(const QString &text) override;

private:
    TForm1 &m_form;
};
