// Files a user may hand the program by mistake or on purpose: none may
// crash it, each gives a clear error or a sound result, and none is lost.
#include "common/apperror.h"
#include "ping/pingtemplate.h"
#include "sitemap/harvest.h"
#include "support/rawfile.h"
#include "support/sitemapdocuments.h"
#include "workspace/linelistfile.h"
#include "workspace/workspacesetup.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace workspace;
using namespace ping;

namespace {

QByteArray utf16le(const QString &text)
{
    return QByteArray(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
}

} // namespace

// Files named plainly are in the test's own folder (TestFolder).
class tst_HostileFiles : public QObject, private TestFolder
{
    Q_OBJECT

private slots:
    // A sitemap file that is not what it should be: the entries it gives, or
    // the start of the error it fails with.
    void hostileSitemap_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<QString>("error");

        QByteArray binary;
        for (int i = 0; i < 4096; ++i)
            binary.append(char((i * 37 + 11) & 0xFF)); // every byte value, NUL included
        QTest::newRow("binary") << binary << QStringList{} << QString();
        QByteArray binaryAroundLoc("\x89PNG\r\n\x1a\n\xff\xfe\x80", 11);
        binaryAroundLoc.append("<loc>http://a/1</loc>\x9d\xff\x00<loc>http://a/2</loc>", 45);
        QTest::newRow("binary-around-loc")
                << QByteArray("\x80\x81" + binaryAroundLoc) << QStringList{"http://a/1"} << QString();
        QTest::newRow("only-utf8-mark") << QByteArray("\xEF\xBB\xBF") << QStringList{} << QString();
        QTest::newRow("only-utf16le-mark") << QByteArray("\xFF\xFE") << QStringList{} << QString();
        QTest::newRow("only-utf16be-mark") << QByteArray("\xFE\xFF") << QStringList{} << QString();
        QTest::newRow("odd-length-utf16")
                << QByteArray("\xFF\xFE" + utf16le(QStringLiteral("<loc>http://a/\u00fc</loc>")) + "<")
                << QStringList{QStringLiteral("http://a/\u00fc")} << QString();
        QTest::newRow("utf16-lone-surrogate")
                << QByteArray("\xFF\xFE" + utf16le(QStringLiteral("<loc>http://a/")) + QByteArray("\x00\xD8", 2)
                              + utf16le(QStringLiteral("b</loc>")))
                << QStringList{QStringLiteral("http://a/") + QChar(0xD800) + QStringLiteral("b")} << QString();
        QTest::newRow("gzip-magic-then-junk") << QByteArray("\x1F\x8B\x08\x00junkjunkjunk") << QStringList{}
                                              << QStringLiteral("Die komprimierte Sitemap");
    }

    void hostileSitemap()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, entries);
        QFETCH(QString, error);

        writeRaw(QStringLiteral("sitemap.xml"), bytes);
        try {
            const sitemap::HarvestResult result = sitemap::HarvestSitemapFile(path(QStringLiteral("sitemap.xml")));
            QVERIFY2(error.isEmpty(), "expected an error");
            QCOMPARE(pagesOf(result.pages), entries);
        } catch (const AppError &e) {
            QVERIFY2(!error.isEmpty(), qPrintable(e.message()));
            QVERIFY2(e.message().startsWith(error), qPrintable(e.message()));
        }
        QCOMPARE(readRaw(QStringLiteral("sitemap.xml")), bytes); // only ever read
    }

    // More entries than a harvest takes: refused with a clear message, not
    // taken until the memory runs out.
    void tooManyEntries()
    {
        QByteArray bytes;
        const QByteArray element("<loc>a</loc>");
        bytes.reserve(element.size() * 5'000'001);
        for (int i = 0; i < 5'000'001; ++i)
            bytes.append(element);
        writeRaw(QStringLiteral("bomb.xml"), bytes);
        try {
            sitemap::HarvestSitemapFile(path(QStringLiteral("bomb.xml")));
            QFAIL("expected an error");
        } catch (const AppError &e) {
            QCOMPARE(e.message(),
                     QStringLiteral("Die Sitemap nennt mehr als 5.000.000 Einträge, mehr als die URL-Liste "
                                    "aufnimmt; die URL-Liste bleibt, wie sie war"));
        }
    }

    // Only regular files are read, as a sitemap or as an import: anything
    // else is refused before a byte is read (a FIFO would block, a device
    // never end), and so is a file past the size limit.
    void onlyRegularFiles_data()
    {
        QTest::addColumn<QString>("name"); // in the test's folder, or an absolute path
        QTest::addColumn<QString>("description");

        QTest::newRow("folder") << "folder"
                                << "kann nicht geöffnet werden. Das ist ein Ordner, keine Datei";
        QTest::newRow("fifo") << "fifo"
                              << "kann nicht geöffnet werden. Das ist keine gewöhnliche Datei, sondern eine Pipe, ein "
                                 "Gerät oder ein Socket";
        QTest::newRow("dev-zero") << "/dev/zero"
                                  << "kann nicht geöffnet werden. Das ist keine gewöhnliche Datei, sondern eine Pipe, "
                                     "ein Gerät oder ein Socket";
        QTest::newRow("over-1-gb") << "big.xml"
                                   << "ist größer als 1024 MB und wird nicht gelesen";
    }

    void onlyRegularFiles()
    {
        QFETCH(QString, name);
        QFETCH(QString, description);
        const QString file = name.startsWith(u'/') ? name : path(name);
        if (name == u"folder")
            QVERIFY(QDir().mkdir(file));
        if (name == u"fifo")
            QCOMPARE(mkfifo(QFile::encodeName(file).constData(), 0600), 0);
        if (name == u"big.xml") { // sparse: no disk is used
            QFile big(file);
            QVERIFY(big.open(QIODevice::WriteOnly));
            QVERIFY(big.resize(qint64(1024) * 1024 * 1024 + 1));
        }
        const QString expected = u"Datei "_s + file + u' ' + description;
        try {
            sitemap::HarvestSitemapFile(file);
            QFAIL("the sitemap was read");
        } catch (const AppError &e) {
            QCOMPARE(e.message(), expected);
        }
        try {
            LoadLineListFile(file); // "Import URL-Liste"
            QFAIL("the list was read");
        } catch (const AppError &e) {
            QCOMPARE(e.message(), expected);
        }
    }

    // A read stops at its limit while it reads: files of /proc report the
    // size 0 and may hold anything, /proc/self/pagemap without end. Nothing
    // past the limit is taken into memory, and the error names the file and
    // the limit; a file that ends within its limit is read whole however
    // little it reported.
    void readStopsAtItsLimit_data()
    {
        QTest::addColumn<QString>("name"); // in the test's folder, or an absolute path
        QTest::addColumn<qint64>("limit");
        QTest::addColumn<QString>("error"); // empty: read whole

        const qint64 megabyte = qint64(1024) * 1024;
        QTest::newRow("endless zero-size file")
                << "/proc/self/pagemap" << megabyte
                << "Datei /proc/self/pagemap ist größer als 1 MB und wird nicht gelesen";
        QTest::newRow("zero-size file past the limit")
                << "/proc/self/status" << qint64(100)
                << "Datei /proc/self/status ist größer als 100 Bytes und wird nicht gelesen";
        QTest::newRow("zero-size file within the limit") << "/proc/self/status" << megabyte << "";
        QTest::newRow("file at the limit") << "4096.txt" << qint64(4096) << "";
        QTest::newRow("file one byte past the limit")
                << "4097.txt" << qint64(4096) << "ist größer als 4096 Bytes und wird nicht gelesen";
    }

    void readStopsAtItsLimit()
    {
        QFETCH(QString, name);
        QFETCH(qint64, limit);
        QFETCH(QString, error);
        QString file = name;
        QByteArray content;
        if (!name.startsWith(u'/')) {
            file = path(name);
            content = QByteArray(name.first(4).toInt(), 'a');
            writeRaw(name, content);
            if (!error.isEmpty())
                error = u"Datei "_s + file + u' ' + error;
        } else if (!QFile(file).open(QIODevice::ReadOnly)) {
            QSKIP("not readable on this system");
        }

        auto check = [&](auto &&read) {
            try {
                const QByteArray bytes = read();
                QVERIFY2(error.isEmpty(), "read whole");
                if (content.isEmpty())
                    QVERIFY(bytes.contains("\nPid:\t")); // all of /proc/self/status
                else
                    QCOMPARE(bytes, content);
            } catch (const AppError &e) {
                QCOMPARE(e.message(), error);
            }
        };
        check([&] { return ReadFileBytes(file, limit); });
        check([&] { return LoadLineListFile(file, limit).toLatin1(); });
    }

    // A URL list with a line of a megabyte: one line, kept whole both ways.
    void megabyteLine()
    {
        const QByteArray longLine = "http://a/" + QByteArray(qsizetype(1024) * 1024, 'x');
        const QByteArray file = "http://a/first\r\n" + longLine + "\r\nhttp://a/last";
        writeRaw(QStringLiteral("urls.txt"), file);

        const QString text = LoadLineListFile(path(QStringLiteral("urls.txt")));
        const QStringList lines = TextListLines(text);
        QCOMPARE(lines.size(), 3);
        QCOMPARE(lines.at(1).size(), longLine.size());
        SaveLineListFile(path(QStringLiteral("back.txt")), text);
        QCOMPARE(readRaw(QStringLiteral("back.txt")), file);
    }

    // Texts whose Windows-1252 bytes would read back as something else: a
    // byte-order mark, or valid UTF-8. They must survive a save and a load.
    void textSurvivesSaveAndLoad_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("needsMark");

        QTest::newRow("plain-umlauts-stay-1252") << QStringLiteral("Gr\u00fc\u00dfe\r\n") << false;
        QTest::newRow("1252-bytes-valid-utf8") << QStringLiteral("\u00dc\u2014") << true; // DC 97
        QTest::newRow("utf8-lookalike") << QStringLiteral("\u00c3\u00a4 ist gut") << true; // C3 A4 = "\u00e4"
        QTest::newRow("looks-like-utf16le-mark") << QStringLiteral("\u00ff\u00feab") << true;
        QTest::newRow("looks-like-utf16be-mark") << QStringLiteral("\u00fe\u00ffab") << true;
        QTest::newRow("looks-like-utf8-mark") << QStringLiteral("\u00ef\u00bb\u00bfx") << true;
        QTest::newRow("leading-zero-width-no-break-space") << QStringLiteral("\ufeffa\r\n") << true;
    }

    void textSurvivesSaveAndLoad()
    {
        QFETCH(QString, text);
        QFETCH(bool, needsMark);

        const QString file = path(QStringLiteral("text.txt"));
        SaveLineListFile(file, text);
        QCOMPARE(LoadLineListFile(file), text);
        QCOMPARE(readRaw(QStringLiteral("text.txt")).startsWith("\xEF\xBB\xBF"), needsMark);
    }

    // "support/pings.txt" is a folder: start-up falls back to the built-in
    // list, fails writing it with the create error, and keeps the folder.
    void serviceListIsAFolder()
    {
        QTemporaryDir app;
        const QString appDir = app.path() + u'/';
        QVERIFY(QDir().mkpath(appDir + QStringLiteral("support/pings.txt")));
        QFile keep(appDir + QStringLiteral("support/pings.txt/keep"));
        QVERIFY(keep.open(QIODevice::WriteOnly));
        keep.close();

        try {
            LoadServiceList(appDir);
            QFAIL("expected the create error");
        } catch (const AppError &e) {
            QVERIFY2(e.message().startsWith(QStringLiteral("Datei \"%1support/pings.txt\" kann nicht erstellt werden. ")
                                                    .arg(QDir(appDir).canonicalPath() + u'/')),
                     qPrintable(e.message()));
        }
        QVERIFY(QFileInfo(keep).isFile());
    }

    // The workspace cannot take folders. Tests run as root here, where a
    // read-only folder is still writable, so a file named "support" stands in
    // for it: the folder cannot be made and the template cannot be written.
    void workspaceCannotTakeFolders()
    {
        QTemporaryDir app;
        const QString appDir = app.path() + u'/';
        QFile blocker(appDir + QStringLiteral("support"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        QCOMPARE(blocker.write("mine"), 4);
        blocker.close();

        EnsureSupportFolder(appDir); // reports nothing by design
        try {
            EnsureTemplateFile(appDir, BuiltinPingTemplate());
            QFAIL("expected the create error");
        } catch (const AppError &e) {
            QVERIFY2(e.message().startsWith(QStringLiteral("Datei \"%1support/xml.txt\" kann nicht erstellt werden. ")
                                                    .arg(QDir(appDir).canonicalPath() + u'/')),
                     qPrintable(e.message()));
        }
        QVERIFY(blocker.open(QIODevice::ReadOnly));
        QCOMPARE(blocker.readAll(), QByteArray("mine"));
    }

    // The real read-only folder, where the permission holds (not for root).
    void workspaceOnReadOnlyFolder()
    {
        if (geteuid() == 0)
            QSKIP("root may write into a read-only folder; covered by workspaceCannotTakeFolders");
        QTemporaryDir app;
        const QString appDir = app.path() + u'/';
        QVERIFY(QFile::setPermissions(app.path(), QFile::ReadOwner | QFile::ExeOwner));
        EnsureSupportFolder(appDir);
        QVERIFY_THROWS_EXCEPTION(AppError, EnsureTemplateFile(appDir, BuiltinPingTemplate()));
        QVERIFY(QFile::setPermissions(app.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }
};

QTEST_APPLESS_MAIN(tst_HostileFiles)
#include "tst_hostilefiles.moc"
