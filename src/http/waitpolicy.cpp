#include "http/waitpolicy.h"

#include <QCoreApplication>

namespace http {

WaitPolicy::Mode WaitPolicy::ask()
{
    m_sinceAsked.start();
    return m_hook ? m_hook() : Mode::ExcludeInput;
}

bool WaitPolicy::tickDue() const
{
    return !m_sinceAsked.isValid() || m_sinceAsked.elapsed() >= TickMs;
}

QEventLoop::ProcessEventsFlags WaitPolicy::eventsTaken(Mode mode)
{
    return mode == Mode::TakeInput ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents;
}

void WaitPolicy::handleEvents(Mode mode)
{
    QCoreApplication::processEvents(eventsTaken(mode));
}

bool WaitPolicy::run(QEventLoop &loop, Mode mode)
{
    // Once the program is ending no loop runs and no timer fires.
    return loop.exec(eventsTaken(mode)) >= 0;
}

} // namespace http
