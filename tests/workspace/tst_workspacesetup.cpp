#include "support/rawfile.h"
#include "common/apperror.h"
#include "ping/pingtemplate.h"
#include "workspace/linelistfile.h"
#include "workspace/workspacesetup.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace workspace;
using namespace ping;

class tst_WorkspaceSetup : public QObject
{
    Q_OBJECT

private slots:
    void builtinServices()
    {
        const QStringList &s = BuiltinPingServices();
        QCOMPARE(s.size(), 13);
        const QStringList paths = {"/", "/", "/ping/RPC2", "/ping/RPC2", "/ping/RPC2", "/RPC2", "/",
                                   "/rpc/", "/rpc/ping", "/RPC2", "/ping", "/ping/", "/ping/rpc2"};
        for (int i = 0; i < s.size(); ++i) {
            QVERIFY2(s[i].startsWith(u"http://"), qPrintable(s[i]));
            const QString rest = s[i].mid(7);
            QCOMPARE(rest.mid(rest.indexOf('/')), paths[i]);
        }
        // Entries 3 to 5: one service under three national domains.
        auto hostStem = [&](int i) {
            const QString host = s[i].mid(7).section('/', 0, 0);
            return host.section('.', 0, 1);
        };
        QCOMPARE(hostStem(3), hostStem(2));
        QCOMPARE(hostStem(4), hostStem(2));
        QCOMPARE(QSet<QString>(s.begin() + 2, s.begin() + 5).size(), 3);
    }

    void freshFolder()
    {
        QTemporaryDir dir;
        const QString app = dir.path() + '/';
        EnsureSupportFolder(app);
        EnsureTemplateFile(app, BuiltinPingTemplate());
        const QStringList services = LoadServiceList(app);
        QCOMPARE(services, BuiltinPingServices());
        QVERIFY(!LoadProjectList(app).has_value());
        QVERIFY(!QFileInfo::exists(app + "projekte"));

        QCOMPARE(readRaw(app + "support/xml.txt"), BuiltinPingTemplate().toLatin1());
        QCOMPARE(readRaw(app + "support/pings.txt"), BuiltinPingServices().join("\r\n").toLatin1() + "\r\n");
    }

    void seededFolderIsNotChanged()
    {
        QTemporaryDir dir;
        const QString app = dir.path() + '/';
        QDir(app).mkpath("support");
        QDir(app).mkpath("projekte");
        writeRaw(app + "support/xml.txt", "hand edited");
        writeRaw(app + "support/pings.txt", "http://a/\n\nhttp://b/");
        writeRaw(app + "projekte/projekte.txt", "eins\r\nzwei\r\n");

        EnsureSupportFolder(app);
        EnsureTemplateFile(app, BuiltinPingTemplate());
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
            EnsureTemplateFile(app, BuiltinPingTemplate());
            QFAIL("no error");
        } catch (const AppError &e) {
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
