#include "app/programidentity.h"

#include "app/commandline.h"

#include <QApplication>
#include <QIcon>

#include <array>

using namespace Qt::StringLiterals;

void SetProgramIdentity()
{
    QCoreApplication::setApplicationName(u"skervan"_s);
    QCoreApplication::setApplicationVersion(ProgramVersion());
    // skervan.desktop, without its suffix.
    QGuiApplication::setDesktopFileName(u"skervan"_s);

    // The PNG sizes of the installed icon, built into the program (resource
    // of the program target).
    constexpr std::array IconSizes = {16, 24, 32, 48, 64, 128, 256};
    QIcon icon;
    for (const int size : IconSizes)
        icon.addFile(u":/icons/skervan-%1.png"_s.arg(size), QSize(size, size));
    QApplication::setWindowIcon(icon);
}
