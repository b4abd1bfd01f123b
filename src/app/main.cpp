#include "app/programidentity.h"
#include "app/tform1.h"
#include "cli/commandline.h"
#include "cli/unattendedrun.h"
#include "workspace/workspacechoice.h"

#include <QApplication>
#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace {

workspace::WorkspaceChoice chosenWorkspace(const CommandLine &commandLine)
{
    return workspace::ChooseWorkspace(QCoreApplication::applicationDirPath(), commandLine.workspace,
                                      workspace::UserDataFolder(),
                                      workspace::SearchPathFolders(qEnvironmentVariable("PATH")));
}

} // namespace

int main(int argc, char **argv)
{
    // --help, --version and wrong calls end here, before any window or file.
    const CommandLine commandLine = ParseCommandLine(ArgumentList(argc, argv));
    if (commandLine.exitCode) {
        PrintCommandLineTexts(commandLine);
        return *commandLine.exitCode;
    }

    // --run: no window, no widget and no display; decided before either exists.
    if (commandLine.run) {
        QCoreApplication app(argc, argv);
        QCoreApplication::setApplicationName(QStringLiteral("skervan"));
        return RunUnattended(commandLine, chosenWorkspace(commandLine).folder);
    }

    QApplication app(argc, argv);
    // Qt's own texts (file dialog, context menus, "OK") in the system's
    // language, where Qt's translations for it are installed.
    QTranslator qtTexts;
    if (qtTexts.load(QLocale::system(), QStringLiteral("qt"), QStringLiteral("_"),
                     QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(&qtTexts);
    SetProgramIdentity();
    TForm1 Form1(chosenWorkspace(commandLine).folder);
    Form1.show();
    app.exec();
    return 0;
}
