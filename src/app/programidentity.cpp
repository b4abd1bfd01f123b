#include "app/programidentity.h"

#include "cli/commandline.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QIcon>

using namespace Qt::StringLiterals;

void SetProgramIdentity()
{
    // The application name is also the class of the window for X
    // (StartupWMClass of the desktop entry).
    QCoreApplication::setApplicationName(u"skervan"_s);
    QCoreApplication::setApplicationVersion(ProgramVersion());
    // org.korvantis.skervan.desktop, without its suffix: the AppStream id.
    QGuiApplication::setDesktopFileName(u"org.korvantis.skervan"_s);

    // Every PNG size of the installed icon, built into the window library
    // as a resource; each file gives its own size.
    QIcon icon;
    const QFileInfoList sizes = QDir(u":/icons"_s).entryInfoList({u"skervan-*.png"_s}, QDir::Files);
    for (const QFileInfo &file : sizes)
        icon.addFile(file.filePath());
    QApplication::setWindowIcon(icon);
}
