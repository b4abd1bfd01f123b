#pragma once

#include <QByteArray>
#include <QHash>
#include <QStringList>
#include <QTemporaryDir>

// The figures of one fresh process by name ("ms", "peak_mb", ...).
using FreshValues = QHash<QByteArray, double>;

// Runs this program again with the given arguments, one fresh process per
// figure, so each figure pays for fresh memory as a user's first click
// does, and reads the figures the process prints (PrintFreshValues). Its
// error output passes through.
class FreshProcessRunner
{
public:
    explicit FreshProcessRunner(int timeoutMs);

    // Empty when the process failed or ran out of time.
    FreshValues run(const QStringList &arguments);

private:
    QTemporaryDir m_runtimeDir; // Qt in the children wants one of the user's own
    int m_timeoutMs;
};

// The child's side: the figures on one line of "name=value" pairs.
void PrintFreshValues(const FreshValues &values);
