/*
 * Pins the exact path text that the workspace functions build from the application folder and a
 * project name. The functions run while the table is filled, and the test slot only compares the
 * finished strings, so no file or folder is needed.
 */
#include "workspace/workspacepaths.h"

#include <QTest>

using namespace workspace;

class tst_WorkspacePaths : public QObject
{
    Q_OBJECT

private slots:
    void paths_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("expected");

        // The folder carries its closing slash, and the expected paths continue directly after it.
        const QString app = QStringLiteral("/opt/ks/");
        QTest::newRow("template") << templatePath(app) << "/opt/ks/support/xml.txt";
        QTest::newRow("services") << servicesPath(app) << "/opt/ks/support/pings.txt";
        QTest::newRow("project list") << projectListPath(app) << "/opt/ks/projekte/projekte.txt";
        QTest::newRow("project folder") << projectFolder(app, "Shop") << "/opt/ks/projekte/Shop";
        QTest::newRow("urls") << projectUrlsPath(app, "Shop") << "/opt/ks/projekte/Shop/urls.txt";
        QTest::newRow("sitemaps") << projectSitemapsPath(app, "Shop") << "/opt/ks/projekte/Shop/sitemaps.txt";
        // With no name the result keeps the slash after projekte, whereas a named project folder
        // has none at its end.
        QTest::newRow("empty name: folder") << projectFolder(app, "") << "/opt/ks/projekte/";
        // The empty name adds no second slash, so the file lands directly in projekte/.
        QTest::newRow("empty name: urls") << projectUrlsPath(app, "") << "/opt/ks/projekte/urls.txt";
        QTest::newRow("empty name: sitemaps") << projectSitemapsPath(app, "") << "/opt/ks/projekte/sitemaps.txt";
        // Blanks around the name are kept, not trimmed.
        QTest::newRow("name with blanks") << projectUrlsPath(app, " a b ") << "/opt/ks/projekte/ a b /urls.txt";
        QTest::newRow("tmp.xml") << tmpXmlPath(app) << "/opt/ks/tmp.xml";
        QTest::newRow("tmp.txt") << tmpTxtPath(app) << "/opt/ks/tmp.txt";
    }
    void paths()
    {
        QFETCH(QString, path);
        QFETCH(QString, expected);
        QCOMPARE(path, expected);
    }
};

QTEST_APPLESS_MAIN(tst_WorkspacePaths)
#include "tst_workspacepaths.moc"
