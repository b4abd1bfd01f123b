#include "app/commandline.h"
#include "app/programidentity.h"
#include "app/tform1.h"
#include "workspace/workspacechoice.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

int main(int argc, char **argv)
{
    // --help, --version and wrong calls end here, before any window or file.
    const CommandLine commandLine = ParseCommandLine(ArgumentList(argc, argv));
    if (commandLine.exitCode) {
        PrintCommandLineTexts(commandLine);
        return *commandLine.exitCode;
    }

    QApplication app(argc, argv);
    // Qt's own texts (file dialog, context menus, "OK") in the system's
    // language, where Qt's translations for it are installed.
    QTranslator qtTexts;
    if (qtTexts.load(QLocale::system(), QStringLiteral("qt"), QStringLiteral("_"),
                     QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(&qtTexts);
    SetProgramIdentity();
    const workspace::WorkspaceChoice choice = workspace::ChooseWorkspace(
            QCoreApplication::applicationDirPath(), commandLine.workspace, workspace::UserDataFolder(),
            workspace::SearchPathFolders(qEnvironmentVariable("PATH")));
    TForm1 Form1(choice.folder);
    Form1.show();
    app.exec();
    return 0;
}
