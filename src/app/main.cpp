#include "app/tform1.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // Qt's own texts (file dialog, context menus, "OK") in the system's
    // language, where Qt's translations for it are installed.
    QTranslator qtTexts;
    if (qtTexts.load(QLocale::system(), QStringLiteral("qt"), QStringLiteral("_"),
                     QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(&qtTexts);
    TForm1 Form1(QCoreApplication::applicationDirPath() + QStringLiteral("/"));
    Form1.show();
    app.exec();
    return 0;
}
