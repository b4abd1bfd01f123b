#include "ping/pingrun.h"

#include "common/apperror.h"
#include "ping/pause.h"
#include "ping/pingtemplate.h"

#include <cmath>
#include <utility>

using namespace Qt::StringLiterals;

namespace ping {

namespace {

// One line of the log: the message's line breaks become blanks.
QString failureLine(const QString &pageUrl, const QString &message)
{
    QString flat = message;
    flat.replace(u"\r\n"_s, u" "_s);
    flat.replace(u'\r', u' ');
    flat.replace(u'\n', u' ');
    return u"Fehler bei "_s + pageUrl + u": "_s + flat;
}

} // namespace

PingRun::PingRun(PingRunView &view, PingSender sender, PingRunOptions options)
    : m_view(view)
    , m_sender(std::move(sender))
    , m_options(options)
{ }

int PingRun::pauseMs() const
{
    const double scale = m_options.pauseScale < 0 ? 0 : m_options.pauseScale;
    return static_cast<int>(std::ceil(PingPauseMs * scale));
}

void PingRun::run(QString &serviceUrl)
{
    // The number of requests is fixed here; each position reads the list as
    // it stands then, since commands in the pause may change it.
    const int count = m_view.lineCount();
    for (int n = 0; n < count; ++n) {
        const QString pageUrl = m_view.line(n);
        m_view.setTitle(u" Pinge %1 von %2"_s.arg(n).arg(m_view.lineCount() - 1));
        if (const std::optional<QString> selected = m_view.selectedService())
            serviceUrl = *selected;
        QByteArray body;
        WriteTextToStream(BuildPingText(m_view.templateText(), pageUrl), body);
        // A failed request is logged and the run goes on with the next page.
        try {
            m_view.addLog(m_sender(serviceUrl, body));
        } catch (const AppError &e) {
            m_view.addLog(failureLine(pageUrl, e.message()));
        } catch (const std::exception &e) {
            m_view.addLog(failureLine(pageUrl, QString::fromLocal8Bit(e.what())));
        }
        WaitProcessingMessages(pauseMs());
        m_view.pauseOver();
        if (m_view.stopRequested()) {
            m_view.setTitle(u" Ping abgebrochen"_s);
            return;
        }
    }
    m_view.setTitle(u" fertig gepingt"_s);
}

} // namespace ping
