#include "app/popupwait.h"

#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QWidget>

namespace {

// Waits in a local loop until a widget is hidden or destroyed.
class HideWaiter : public QObject
{
public:
    explicit HideWaiter(QWidget *widget)
    {
        widget->installEventFilter(this);
        connect(widget, &QObject::destroyed, &m_loop, &QEventLoop::quit);
    }

    // Like QEventLoop::exec(): negative when no loop can run any more.
    int wait() { return m_loop.exec(); }

protected:
    bool eventFilter(QObject * /*watched*/, QEvent *event) override
    {
        if (event->type() == QEvent::Hide)
            m_loop.quit();
        return false;
    }

private:
    QEventLoop m_loop;
};

} // namespace

void WaitWhilePopupOpen()
{
    while (QWidget *popup = QApplication::activePopupWidget()) {
        if (HideWaiter(popup).wait() < 0) // the program is ending
            return;
    }
}
