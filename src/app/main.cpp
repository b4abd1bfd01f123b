#include "app/tform1.h"
#include "workspace/workspacechoice.h"

#include <QApplication>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("skervan"));
    const workspace::WorkspaceChoice choice = workspace::ChooseWorkspace(QCoreApplication::applicationDirPath(),
                                                                         QString(), workspace::UserDataFolder());
    TForm1 Form1(choice.folder);
    Form1.show();
    app.exec();
    return 0;
}
