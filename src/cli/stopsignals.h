#pragma once

#include <QObject>

#include <functional>
#include <memory>

class QSocketNotifier;

// SIGINT and SIGTERM as "Stoppe Ping": the first one calls onStop from the
// event loop (the handler itself only writes a byte to a pipe, which is all
// a signal handler may safely do); a second one ends the program at once,
// as without this object. One object at a time.
class StopSignals : public QObject
{
    Q_OBJECT
public:
    explicit StopSignals(std::function<void()> onStop, QObject *parent = nullptr);
    ~StopSignals() override;

    bool stopped() const { return m_stopped; }

private:
    std::function<void()> m_onStop;
    std::unique_ptr<QSocketNotifier> m_notifier;
    bool m_stopped = false;
};
