#pragma once

#include "ping/projectrunview.h"

#include <QString>

#include <cstdio>

// The terminal as a project's run sees it: one line on standard output for
// every page's outcome ("angenommen <url>", "abgelehnt <url>: <message>",
// "Fehler <url>: <message>"), the run's notes (what it sends, why it ended
// early) and the summary last; with quiet the summary alone. Problems go to
// standard error. No title, no log, no service list.
class TerminalRunView : public ping::ProjectRunView
{
public:
    explicit TerminalRunView(bool quiet, std::FILE *out = stdout, std::FILE *err = stderr);

    void requestStop() { m_stop = true; }

    std::optional<QString> selectedService() const override { return std::nullopt; }
    QString templateText() const override { return m_template; }
    void setTitle(const QString &suffix) override { Q_UNUSED(suffix); }
    void addLog(const QString &text) override { Q_UNUSED(text); }
    void addNote(const QString &text) override;
    void addProblem(const QString &text) override;
    void addSummary(const QString &text) override;
    void outcome(const QString &pageUrl, const ping::PingOutcome &outcome) override;
    bool stopRequested() const override { return m_stop; }
    void templateLoaded(const QString &text) override { m_template = text; }

private:
    void print(std::FILE *stream, const QString &line);

    bool m_quiet;
    std::FILE *m_out;
    std::FILE *m_err;
    QString m_template;
    bool m_stop = false;
};
