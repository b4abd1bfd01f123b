#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// What the command line asks for. The program's own options are --help,
// --version and --workspace DIR; Qt's window options (-platform, -style ...)
// are accepted and left to QApplication.
struct CommandLine
{
    // Set when the program ends at once: 0 after --help or --version, 2 for a
    // call it cannot understand (the usage then goes to standard error).
    std::optional<int> exitCode;
    QString standardOutput;
    QString standardError;
    QString workspace; // --workspace DIR; empty when not given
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
