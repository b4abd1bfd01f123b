/*
 * Turns SIGINT and SIGTERM into one onStop call made from the event loop. The handler gets no
 * object pointer, so both sides share the global pipe: a byte written there wakes the notifier,
 * whose slot empties the pipe and calls back once. The pipe and notifier must exist before the
 * handlers are installed.
 */
#include "cli/stopsignals.h"

#include <QSocketNotifier>

#include <array>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr std::array StopSignalNumbers = {SIGINT, SIGTERM};

// The pipe's ends: the handler writes, the event loop reads.
int g_pipe[2] = {-1, -1}; // NOLINT(cppcoreguidelines-avoid-non-const-global-variables)

void onSignal(int number)
{
    // The handler can interrupt code between a system call and its errno check, so errno must come
    // out unchanged.
    const int saved = errno;
    const char byte = 1;
    (void)!::write(g_pipe[1], &byte, 1);
    // A second signal of the same kind ends the program as it would have.
    std::signal(number, SIG_DFL);
    errno = saved;
}

} // namespace

StopSignals::StopSignals(std::function<void()> onStop, QObject *parent)
    : QObject(parent)
    , m_onStop(std::move(onStop))
{
    if (::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    m_notifier = std::make_unique<QSocketNotifier>(g_pipe[0], QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, [this] {
        char bytes[16];
        // Unread bytes would fire the notifier again; the non-blocking end stops this loop once
        // empty.
        while (::read(g_pipe[0], bytes, sizeof bytes) > 0) { }
        if (m_stopped)
            return;
        m_stopped = true;
        if (m_onStop)
            m_onStop();
    });
    struct sigaction action = {};
    action.sa_handler = &onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int number : StopSignalNumbers)
        ::sigaction(number, &action, nullptr);
}

StopSignals::~StopSignals()
{
    // Handlers go first, so none writes to a closed descriptor.
    for (const int number : StopSignalNumbers)
        std::signal(number, SIG_DFL);
    m_notifier.reset();
    for (int &fd : g_pipe) {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
}
