#pragma once

#include <QElapsedTimer>
#include <QEventLoop>

#include <functional>

namespace http {

// What the program takes while a request is under way. The window keeps
// repainting, and timers and sockets are served, but user input (keys, mouse
// buttons, a close request) waits until the request is over: a command run
// nested inside a request would use the one client in the middle of its
// exchange. Only while a dialog guards the window is input taken, and then
// that dialog alone can get it (the dialog sees to that). The caller's hook says which case holds;
// it is asked about every TickMs and on every wake.
class WaitPolicy
{
public:
    enum class Mode {
        ExcludeInput, // user input waits until the request is over
        TakeInput, // a dialog guards the window: input may be taken
        Cancel // the user stopped the request
    };
    using Hook = std::function<Mode()>;
    static constexpr int TickMs = 100;

    void setHook(Hook hook) { m_hook = std::move(hook); }

    // Asks the hook (ExcludeInput without one); a new tick begins.
    Mode ask();
    // A tick has passed since the hook was last asked (or it never was).
    bool tickDue() const;

    // Handles the waiting events that the mode lets through, then returns.
    static void handleEvents(Mode mode);
    // Runs loop until it is quit, handling the events the mode lets through.
    // False when no loop runs any more because the program is ending.
    static bool run(QEventLoop &loop, Mode mode);

private:
    static QEventLoop::ProcessEventsFlags eventsTaken(Mode mode);

    Hook m_hook;
    QElapsedTimer m_sinceAsked;
};

} // namespace http
