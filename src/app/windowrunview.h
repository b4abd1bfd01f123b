#pragma once

#include "ping/pingrunview.h"

class TForm1;

// The window as a ping run sees it: the URL list Memo1, the service list
// ListBox1, the template Memo2, the log Memo3, the title and PingRunFlag.
class WindowRunView : public ping::PingRunView
{
public:
    explicit WindowRunView(TForm1 &form)
        : m_form(form)
    { }

    int lineCount() const override;
    QString line(int index) const override;
    std::optional<QString> selectedService() const override;
    QString templateText() const override;
    void setTitle(const QString &suffix) override;
    void addLog(const QString &text) override;
    bool stopRequested() const override;
    void pauseOver() override;

private:
    TForm1 &m_form;
};
