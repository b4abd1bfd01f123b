#pragma once

#include <QString>

namespace workspace {

// A project's run record: one line for every ping of every run.
inline QString runRecordPath(const QString &appDir, const QString &name)
{
    return appDir + QStringLiteral("projekte/") + name + QStringLiteral("/protokoll.csv");
}

} // namespace workspace
