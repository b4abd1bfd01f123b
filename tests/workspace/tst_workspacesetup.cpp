/*
 * Checks what the first start puts into a workspace and that later starts leave existing files
 * alone. The tests follow the start-up order: make support/, make the template file, then load the
 * services and the projects. Loading services is not a pure read, since it writes the built-in
 * list when the file is missing; loading projects creates nothing. The last two tests put a file
 * where a folder belongs and a folder where a file belongs, to force the write errors.
 */
#include "common/apperror.h"
#include "support/builtinservices.h"
#include "support/rawfile.h"
#include "workspace/linelistfile.h"
#include "workspace/workspacesetup.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace workspace;

namespace {

// The expected bytes of a freshly written services file: the order counts, and the last line ends
// in CR LF like the others.
const QByteArray BuiltinServicesFile = "http://rpc.pingomatic.com/\r\n"
                                       "http://ping.blo.gs/\r\n"
                                       "http://blogsearch.google.com/ping/RPC2\r\n"
                                       "http://blogsearch.google.de/ping/RPC2\r\n"
                                       "http://blogsearch.google.co.uk/ping/RPC2\r\n"
                                       "http://rpc.weblogs.com/RPC2\r\n"
                                       "http://ping.feedburner.com/\r\n"
                                       "http://ping.bloggers.jp/rpc/\r\n"
                                       "http://rpc.technorati.com/rpc/ping\r\n"
                                       "http://api.moreover.com/RPC2\r\n"
                                       "http://www.blogsnow.com/ping\r\n"
                                       "http://xping.pubsub.com/ping/\r\n"
                                       "http://www.blogpeople.net/ping/rpc2\r\n";

// The template file takes whatever text the window holds; two lines do.
const QString TestTemplate = QStringLiteral("<t>\r\nhttp://www.meinblog.de/\r\n");

} // namespace

class tst_WorkspaceSetup : public QObject
{
    Q_OBJECT

private slots:
    void builtinServices() { QCOMPARE(BuiltinPingServices(), BuiltinServicesLiteral); }

    void freshFolder()
    {
        QTemporaryDir dir;
        const QString app = dir.path() + '/';
        // The folder has to come first, because the template and the services file are both
        // written into it.
        EnsureSupportFolder(app);
        EnsureTemplateFile(app, TestTemplate);
        const QStringList services = LoadServiceList(app);
        QCOMPARE(services, BuiltinServicesLiteral);
        // A missing project list is reported as no value, which differs from an empty list, and
        // asking for it must not create projekte/.
        QVERIFY(!LoadProjectList(app).has_value());
        QVERIFY(!QFileInfo::exists(app + "projekte"));

        QCOMPARE(readRaw(app + "support/xml.txt"), QByteArray("<t>\r\nhttp://www.meinblog.de/\r\n"));
        QCOMPARE(readRaw(app + "support/pings.txt"), BuiltinServicesFile);
    }

    void seededFolderIsNotChanged()
    {
        QTemporaryDir dir;
        const QString app = dir.path() + '/';
        QDir(app).mkpath("support");
        QDir(app).mkpath("projekte");
        writeRaw(app + "support/xml.txt", "hand edited");
        // Bare line feeds, an empty line and no final line break: rewriting this file in the CR LF
        // form would change its bytes. It loads as three entries, the middle one empty, and must
        // stay as it is.
        writeRaw(app + "support/pings.txt", "http://a/\n\nhttp://b/");
        writeRaw(app + "projekte/projekte.txt", "eins\r\nzwei\r\n");

        EnsureSupportFolder(app);
        EnsureTemplateFile(app, TestTemplate);
        QCOMPARE(LoadServiceList(app), (QStringList{"http://a/", "", "http://b/"}));
        QCOMPARE(LoadProjectList(app).value(), (QStringList{"eins", "zwei"}));

        QCOMPARE(readRaw(app + "support/xml.txt"), QByteArray("hand edited"));
        QCOMPARE(readRaw(app + "support/pings.txt"), QByteArray("http://a/\n\nhttp://b/"));
    }

    // A regular file named "support" stands in for an unwritable folder (the
    // tests may run as root, for whom permissions do not stop a write).
    void unwritableSupport()
    {
        QTemporaryDir dir;
        const QString app = dir.path() + '/';
        writeRaw(app + "support", "not a folder");
        EnsureSupportFolder(app); // silent
        try {
            // The failure that was silent for the folder must surface here, at the first write
            // into it. If nothing is thrown, QFAIL ends the test.
            EnsureTemplateFile(app, TestTemplate);
            QFAIL("no error");
        } catch (const AppError &e) {
            // Only the beginning is compared, since the system's reason follows it.
            QVERIFY2(e.message().startsWith(u"Datei \""_qs + QDir::cleanPath(app + "support/xml.txt")
                                            + u"\" kann nicht erstellt werden. "_qs),
                     qPrintable(e.message()));
        }
    }

    void servicesFileThatIsAFolder()
    {
        QTemporaryDir dir;
        const QString app = dir.path() + '/';
        QDir(app).mkpath("support/pings.txt");
        // Not an existing file: the built-in list is taken, and writing it
        // over the folder fails with the create error.
        QVERIFY_THROWS_EXCEPTION(AppError, LoadServiceList(app));
    }
};

QTEST_APPLESS_MAIN(tst_WorkspaceSetup)
#include "tst_workspacesetup.moc"
