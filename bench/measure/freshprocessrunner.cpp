/*
 * Starts the program's own executable as a child and turns the line it prints into a hash of
 * figures. run() blocks until the child ends or the timeout passes. PrintFreshValues writes the
 * pairs that run() splits, so both must keep the space between pairs and the "=" within them.
 */
#include "measure/freshprocessrunner.h"

#include <QCoreApplication>
#include <QProcess>

#include <cstdio>

FreshProcessRunner::FreshProcessRunner(int timeoutMs)
    : m_timeoutMs(timeoutMs)
{ }

FreshValues FreshProcessRunner::run(const QStringList &arguments)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (environment.value(QStringLiteral("XDG_RUNTIME_DIR")).isEmpty())
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtimeDir.path());
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(), arguments);
    if (!child.waitForFinished(m_timeoutMs) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) {
        // On a timeout the child is still running: kill it and wait, so it is gone before its
        // QProcess is destroyed.
        child.kill();
        child.waitForFinished();
        std::fprintf(stderr, "%s: the process failed\n", qPrintable(arguments.join(u' ')));
        return {};
    }
    FreshValues values;
    for (const QByteArray &pair : child.readAllStandardOutput().trimmed().split(' ')) {
        const qsizetype equals = pair.indexOf('=');
        // "ms=12.5" gives "ms" and 12.5; empty output splits into one empty piece, which is
        // skipped here.
        if (equals > 0)
            values.insert(pair.left(equals), pair.mid(equals + 1).toDouble());
    }
    return values;
}

void PrintFreshValues(const FreshValues &values)
{
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        std::printf("%s=%.6f ", it.key().constData(), it.value());
    std::printf("\n");
}
