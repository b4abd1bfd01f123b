/*
 * Prints a run's progress as text lines for a terminal, pipe or journal. The public methods choose
 * the stream and whether quiet silences them, then hand the text to print(), which makes it one
 * flushed line.
 */
#include "cli/terminalrunview.h"

#include "ping/pingrun.h"
#include "ping/pingtemplate.h"

using namespace Qt::StringLiterals;

// The streams are borrowed and never closed here. The built-in template stands until
// templateLoaded() replaces it.
TerminalRunView::TerminalRunView(bool quiet, std::FILE *out, std::FILE *err)
    : m_quiet(quiet)
    , m_out(out)
    , m_err(err)
    , m_template(ping::BuiltinPingTemplate())
{ }

void TerminalRunView::print(std::FILE *stream, const QString &line)
{
    // One line each, written at once: a journal or a pipe sees it as it comes.
    const QByteArray bytes = ping::FlattenLineBreaks(line).toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    // Output to a pipe is block-buffered, so lines would otherwise wait for a full buffer.
    std::fflush(stream);
}

void TerminalRunView::addNote(const QString &text)
{
    if (!m_quiet)
        print(m_out, text);
}

void TerminalRunView::addProblem(const QString &text)
{
    // Quiet does not silence problems.
    print(m_err, u"skervan: "_s + text);
}

void TerminalRunView::addSummary(const QString &text)
{
    print(m_out, text);
}

void TerminalRunView::outcome(const QString &pageUrl, const ping::PingOutcome &outcome)
{
    if (m_quiet)
        return;
    switch (outcome.result) {
    case ping::PingResult::Accepted:
        print(m_out, u"angenommen "_s + pageUrl);
        break;
    case ping::PingResult::Refused:
        print(m_out, u"abgelehnt "_s + pageUrl + u": "_s + ping::PingRun::cutText(outcome.message));
        break;
    case ping::PingResult::Failed:
        print(m_out, u"Fehler "_s + pageUrl + u": "_s + ping::PingRun::cutText(outcome.message));
        break;
    }
}
