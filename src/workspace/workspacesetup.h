#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace workspace {

// The four workspace steps of start-up. appDir ends with a separator.

// The 13 built-in ping services, in their fixed order.
const QStringList &BuiltinPingServices();

// Makes appDir + "support/" when missing.
void EnsureSupportFolder(const QString &appDir);

// Writes templateText to "support/xml.txt" when that file does not exist.
void EnsureTemplateFile(const QString &appDir, const QString &templateText);

// The service list: from "support/pings.txt" when it exists, else the
// built-in list, which is then written to that file. fill receives the list
// before that write, so a failed write still leaves the services shown.
void LoadServiceList(const QString &appDir, const std::function<void(const QStringList &)> &fill);
QStringList LoadServiceList(const QString &appDir);

// The project list from "projekte/projekte.txt", or nothing when missing.
std::optional<QStringList> LoadProjectList(const QString &appDir);

} // namespace workspace
