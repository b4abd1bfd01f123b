#pragma once

#include "ping/pingrunview.h"

#include <QByteArray>
#include <QString>

#include <functional>

namespace ping {

// The pause after every request.
inline constexpr int PingPauseMs = 1000;

struct PingRunOptions
{
    // Every pause lasts PingPauseMs * pauseScale (rounded up); 0 makes the
    // pauses return at once.
    double pauseScale = 1.0;
};

// Sends one ping body to a service and returns the reply text; throws
// AppError when the request fails.
using PingSender = std::function<QString(const QString &serviceUrl, const QByteArray &body)>;

// One run over the URL list: one request per line, in the list's order, a
// pause after each, progress in the title, every reply in the log.
class PingRun
{
public:
    PingRun(PingRunView &view, PingSender sender, PingRunOptions options = {});

    // serviceUrl: the service of the previous request, kept when no row is
    // selected; on return the service the run used last.
    void run(QString &serviceUrl);

private:
    int pauseMs() const;

    PingRunView &m_view;
    PingSender m_sender;
    PingRunOptions m_options;
};

} // namespace ping
