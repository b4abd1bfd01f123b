#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// A call the program cannot understand ends with this code.
inline constexpr int ExitUsageError = 2;

// What the command line asks for. The program's own options are --help,
// --version, --workspace DIR and those of an unattended run (--run PROJECT
// with --service, --harvest, --changed-only or --all, --quiet); Qt's window
// options (-platform, -style ...) are accepted and left to QApplication.
struct CommandLine
{
    // Set when the program ends at once: 0 after --help or --version, 2 for a
    // call it cannot understand (the usage then goes to standard error).
    std::optional<int> exitCode;
    QString standardOutput;
    QString standardError;
    QString workspace; // --workspace DIR; empty when not given

    // --run PROJECT: one announcement of a stored project, without a window.
    std::optional<QString> run;
    QString service; // --service URL|N; empty: the project's last
    bool harvest = false; // --harvest
    std::optional<bool> changedOnly; // --changed-only, --all; none: the project's last
    bool quiet = false; // --quiet
};

// arguments: as the program got them, its own name first. Touches no file
// and needs no application object, so it runs before any window exists.
CommandLine ParseCommandLine(const QStringList &arguments);

// The arguments of main() as text.
QStringList ArgumentList(int argc, const char *const *argv);

// Writes the texts to standard output and standard error.
void PrintCommandLineTexts(const CommandLine &commandLine);

// "0.2": the version the build was made from.
QString ProgramVersion();
