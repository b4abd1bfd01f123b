#pragma once

#include "cli/commandline.h"

#include <QString>

// The exit codes of "--run" (a wrong call ends with ExitUsageError).
inline constexpr int ExitAllAccepted = 0; // also when nothing was to send
inline constexpr int ExitNotAllAccepted = 1; // refused, failed, or ended early
inline constexpr int ExitNotStarted = 3;

// "skervan --run PROJECT": one announcement of a stored project without a
// window, through the same job as "Starte Ping" (ping::ProjectRun): the
// service from --service or the project's "lauf.txt", the mode from
// --changed-only/--all or "lauf.txt", with --harvest the project's sitemap
// address harvested first as "Crawle" does. SIGINT and SIGTERM act as
// "Stoppe Ping". Needs a QCoreApplication and no display; returns the exit
// code. appDir: the workspace, ending with "/".
int RunUnattended(const CommandLine &commandLine, const QString &appDir);
