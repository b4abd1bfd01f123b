#include "app/tform1.h"

#include <QApplication>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    TForm1 Form1(QCoreApplication::applicationDirPath() + QStringLiteral("/"));
    Form1.show();
    app.exec();
    return 0;
}
