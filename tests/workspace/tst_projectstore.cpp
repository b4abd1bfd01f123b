/*
 * Tests how project names turn into folders and files below "projekte/", how the list in
 * projekte.txt is merged and rewritten, and how a project's urls.txt and sitemaps.txt are stored
 * and loaded. Saving a name takes two calls in order: ProjectListWithName combines the list file,
 * the caller's list and the name, and SaveProjectList makes the folder and writes that result.
 * StoreCurrentProject writes the two project files, and LoadProject reads them back as optional
 * parts. Files are prepared with writeRaw and checked with readRaw, because breaks and encoding
 * are part of what is promised.
 */
#include "common/apperror.h"
#include "support/rawfile.h"
#include "workspace/linelistfile.h"
#include "workspace/projectstore.h"
#include "workspace/workspacepaths.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QTest>

using namespace workspace;

// Every case works in a fresh workspace of its own.
class tst_ProjectStore : public QObject
{
    Q_OBJECT

private:
    // The trailing slash belongs to the value: paths are formed by appending "projekte/..."
    // directly to it.
    static QString appDirOf(const QTemporaryDir &dir) { return dir.path() + u'/'; }

    // Every file below root with its bytes, to see that nothing was touched.
    static QMap<QString, QByteArray> snapshot(const QString &root)
    {
        // A map sorts by path, so two snapshots compare equal whatever order the folder was walked
        // in.
        QMap<QString, QByteArray> files;
        QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            // Folders are entered too, with a marker instead of bytes, so an empty folder that was
            // made or removed shows up as a difference.
            files.insert(path, QFileInfo(path).isDir() ? QByteArray("<dir>") : readRaw(path));
        }
        return files;
    }

private slots:
    void removeDuplicateLines_data()
    {
        QTest::addColumn<QStringList>("items");
        QTest::addColumn<QStringList>("expected");

        QTest::newRow("empty") << QStringList{} << QStringList{};
        QTest::newRow("single") << QStringList{"a"} << QStringList{"a"};
        // The b at index 2 and the a at index 4 repeat earlier entries and go; what is left is not
        // sorted.
        QTest::newRow("first occurrence kept, order kept")
                << QStringList{"b", "a", "b", "c", "a"} << QStringList{"b", "a", "c"};
        QTest::newRow("all equal") << QStringList{"x", "x", "x", "x"} << QStringList{"x"};
        // An empty line is an entry like the others: the first stays in its place and the two
        // later ones go.
        QTest::newRow("blank lines shrink to the first")
                << QStringList{"", "a", "", "b", ""} << QStringList{"", "a", "b"};
        // Just the last entry goes, as the exact copy of the second; the other spellings count as
        // different names.
        QTest::newRow("case counts") << QStringList{"Alpha", "alpha", "ALPHA", "alpha"}
                                     << QStringList{"Alpha", "alpha", "ALPHA"};
        // The last a equals the first. The entries with a blank before or behind are compared as
        // they stand and stay.
        QTest::newRow("blanks are not trimmed") << QStringList{"a", "a ", " a", "a"} << QStringList{"a", "a ", " a"};
        // Many removals shrink the list below the passes counted at the start.
        QTest::newRow("list shrinks below the pass count")
                << QStringList{"a", "b", "a", "b", "a", "b", "c"} << QStringList{"a", "b", "c"};
    }

    void removeDuplicateLines()
    {
        QFETCH(QStringList, items);
        QFETCH(QStringList, expected);
        // Works on the list in place, so the fetched items are themselves the result.
        RemoveDuplicateLines(items);
        QCOMPARE(items, expected);
    }

    // "Speichern" on a workspace without "projekte/": both folders are made
    // and the list is written as an item list.
    void saveProjectList_data()
    {
        QTest::addColumn<QStringList>("items");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<QByteArray>("file");
        // Given apart from the name so that the check on disk does not rest on the path functions
        // under test.
        QTest::addColumn<QString>("folder"); // below "projekte/"

        // This name is allowed: its folder is "projekte/projekte", which does not collide with the
        // list file projekte.txt.
        QTest::newRow("initial field text")
                << QStringList{} << "projekte" << QStringList{"projekte"} << QByteArray("projekte\r\n") << "projekte";
        QTest::newRow("new name at the end")
                << QStringList{"b", "a"} << "c" << QStringList{"b", "a", "c"} << QByteArray("b\r\na\r\nc\r\n") << "c";
        // A name already listed is neither added again nor moved to the end.
        QTest::newRow("listed name keeps the order") << QStringList{"a", "b", "c"} << "a" << QStringList{"a", "b", "c"}
                                                     << QByteArray("a\r\nb\r\nc\r\n") << "a";
        // Both spellings stay in the list, and the folder is made with the spelling that was
        // saved.
        QTest::newRow("case-different name is another entry")
                << QStringList{"Alpha"} << "alpha" << QStringList{"Alpha", "alpha"} << QByteArray("Alpha\r\nalpha\r\n")
                << "alpha";
        // The later a, b and empty line go, and the name b is already there. The empty entry that
        // stays is written as a bare break behind b.
        QTest::newRow("hand-edited list loses later copies")
                << QStringList{"a", "b", "a", "", "b", ""} << "b" << QStringList{"a", "b", ""}
                << QByteArray("a\r\nb\r\n\r\n") << "b";
        // An empty name is a valid entry. Its folder is "projekte/" itself, and in the file it is
        // the second of the two breaks.
        QTest::newRow("empty name is an empty line")
                << QStringList{"a"} << "" << QStringList{"a", ""} << QByteArray("a\r\n\r\n") << "";
        // Only "." and ".." have a meaning as path parts; three dots are an ordinary folder name.
        QTest::newRow("dots inside a name are fine")
                << QStringList{} << "..." << QStringList{"..."} << QByteArray("...\r\n") << "...";
        // The list file's name is reserved as a whole, not as the beginning of a longer one.
        QTest::newRow("list file name with more around it")
                << QStringList{} << "projekte.txt.alt" << QStringList{"projekte.txt.alt"}
                << QByteArray("projekte.txt.alt\r\n") << "projekte.txt.alt";
        // The outer blanks survive in the list, the file and the folder name. U+00A0 is the single
        // byte A0, and the literal is split so that the b behind it is not read as a hex digit.
        QTest::newRow("blanks and non-breaking space are no control characters")
                << QStringList{} << QString(" a\u00A0b ") << QStringList{QString(" a\u00A0b ")}
                << QByteArray(" a\xA0"
                              "b \r\n")
                << QString(" a\u00A0b ");
        QTest::newRow("umlauts in the ANSI code page")
                << QStringList{} << QString::fromUtf8("Bäckerei") << QStringList{QString::fromUtf8("Bäckerei")}
                << QByteArray("B\xE4"
                              "ckerei\r\n")
                << QString::fromUtf8("Bäckerei");
        // A folder's name holds 255 bytes, counted in UTF-8.
        QTest::newRow("255 bytes") << QStringList{} << QString(255, u'n') << QStringList{QString(255, u'n')}
                                   << QByteArray(255, 'n') + "\r\n"
                                   << QString(255, u'n');
        // 127 umlauts of two bytes and one letter make 255 bytes, the most that is accepted,
        // though the name has 128 characters.
        QTest::newRow("255 bytes of umlauts and a letter")
                << QStringList{} << QString(127, u'\u00E4') + "a" << QStringList{QString(127, u'\u00E4') + "a"}
                << QByteArray(127, '\xE4') + "a\r\n"
                << QString(127, u'\u00E4') + "a";
        // 85 euro signs of three bytes make 255 for the folder. In the list file the same name
        // takes 85 bytes, as Windows-1252 has one byte for the sign; the limit counts the UTF-8
        // form.
        QTest::newRow("255 bytes of euro signs")
                << QStringList{} << QString(85, u'\u20AC') << QStringList{QString(85, u'\u20AC')}
                << QByteArray(85, '\x80') + "\r\n"
                << QString(85, u'\u20AC');
    }

    void saveProjectList()
    {
        QFETCH(QStringList, items);
        QFETCH(QString, name);
        QFETCH(QStringList, expected);
        QFETCH(QByteArray, file);
        QFETCH(QString, folder);

        QTemporaryDir dir;
        const QString appDir = appDirOf(dir);
        // The returned list is what the window shows and also what is written, so both are checked
        // from this one value.
        const QStringList list = ProjectListWithName(appDir, items, name);
        QCOMPARE(list, expected);
        SaveProjectList(appDir, name, list);

        QCOMPARE(readRaw(appDir + "projekte/projekte.txt"), file);
        // The name's folder is made along with the list, also when the name was already listed.
        QVERIFY(QFileInfo(appDir + "projekte/" + folder).isDir());
        // Saving the list stores no project files.
        QVERIFY(!QFileInfo::exists(projectUrlsPath(appDir, name)));
        QVERIFY(!QFileInfo::exists(projectSitemapsPath(appDir, name)));
    }

    // "Speichern" reads the list file again before it writes: names that
    // another window saved meanwhile stay, in the file's order.
    void saveKeepsNamesSavedElsewhere_data()
    {
        // A QVariant can tell a missing file from an empty one, which a plain QByteArray could
        // not.
        QTest::addColumn<QVariant>("fileBefore"); // QByteArray, or invalid for no file
        QTest::addColumn<QStringList>("items"); // the window's list
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<QByteArray>("file");

        QTest::newRow("no file yet") << QVariant() << QStringList{"a"} << "b" << QStringList{"a", "b"}
                                     << QByteArray("a\r\nb\r\n");
        // The window knows a and adds c. Writing its own list would drop b, which stands in the
        // file alone.
        QTest::newRow("another window added a name") << QVariant(QByteArray("a\r\nb\r\n")) << QStringList{"a"} << "c"
                                                     << QStringList{"a", "b", "c"} << QByteArray("a\r\nb\r\nc\r\n");
        // The name is looked up in the merged list: the window does not know b, but the file has
        // it, so no second b is added.
        QTest::newRow("both saved the same name") << QVariant(QByteArray("a\r\nb\r\n")) << QStringList{"a"} << "b"
                                                  << QStringList{"a", "b"} << QByteArray("a\r\nb\r\n");
        // The z stands in the window's list alone. It goes behind the file's entries and before
        // the new name, so a name missing from the file comes back with the next save.
        QTest::newRow("the window keeps a name the file lost")
                << QVariant(QByteArray("a\r\n")) << QStringList{"a", "z"} << "b" << QStringList{"a", "z", "b"}
                << QByteArray("a\r\nz\r\nb\r\n");
        // The window has a before b, the file b before a. The file's order wins and the new name
        // follows.
        QTest::newRow("the file's order comes first")
                << QVariant(QByteArray("b\r\na\r\n")) << QStringList{"a", "b"} << "c" << QStringList{"b", "a", "c"}
                << QByteArray("b\r\na\r\nc\r\n");
        // The file reads as a, a and two empty lines. One of each stays, so a hand-edited file is
        // tidied by the next save.
        QTest::newRow("copies in the file go") << QVariant(QByteArray("a\r\na\r\n\r\n\r\n")) << QStringList{"a"} << "x"
                                               << QStringList{"a", "", "x"} << QByteArray("a\r\n\r\nx\r\n");
        QTest::newRow("empty file") << QVariant(QByteArray()) << QStringList{"a"} << "b" << QStringList{"a", "b"}
                                    << QByteArray("a\r\nb\r\n");
        // The last line counts without a break behind it, and the rewritten file has CR LF
        // throughout.
        QTest::newRow("lone LF, no final break") << QVariant(QByteArray("a\nb")) << QStringList{} << "c"
                                                 << QStringList{"a", "b", "c"} << QByteArray("a\r\nb\r\nc\r\n");
    }

    void saveKeepsNamesSavedElsewhere()
    {
        QFETCH(QVariant, fileBefore);
        QFETCH(QStringList, items);
        QFETCH(QString, name);
        QFETCH(QStringList, expected);
        QFETCH(QByteArray, file);

        QTemporaryDir dir;
        const QString appDir = appDirOf(dir);
        if (fileBefore.isValid())
            writeRaw(appDir + "projekte/projekte.txt", fileBefore.toByteArray());
        const QStringList list = ProjectListWithName(appDir, items, name);
        QCOMPARE(list, expected);
        SaveProjectList(appDir, name, list);
        QCOMPARE(readRaw(appDir + "projekte/projekte.txt"), file);
    }

    // Two windows started on the same list save one name each, in turn.
    void twoWindowsOnOneWorkspace()
    {
        QTemporaryDir dir;
        const QString appDir = appDirOf(dir);
        // The temporary folder is empty at this point, so writeRaw has to make "projekte/" as
        // well.
        writeRaw(appDir + "projekte/projekte.txt", "a\r\n");
        const QStringList atStart = {"a"};

        const QStringList first = ProjectListWithName(appDir, atStart, "b");
        SaveProjectList(appDir, "b", first);
        // Called with the list from the start, which lacks b. The b in the result can only come
        // from the file the first window wrote.
        const QStringList second = ProjectListWithName(appDir, atStart, "c");
        SaveProjectList(appDir, "c", second);
        QCOMPARE(second, (QStringList{"a", "b", "c"}));
        QCOMPARE(readRaw(appDir + "projekte/projekte.txt"), QByteArray("a\r\nb\r\nc\r\n"));

        // The first window saving again keeps the second one's name.
        SaveProjectList(appDir, "b", ProjectListWithName(appDir, first, "b"));
        QCOMPARE(readRaw(appDir + "projekte/projekte.txt"), QByteArray("a\r\nb\r\nc\r\n"));
    }

    // The window shows the list with the added name even when the write fails.
    void saveProjectListWriteFails()
    {
        QTemporaryDir dir;
        const QString appDir = appDirOf(dir);
        // The folder in the file's place makes the write fail, while the merge has no file to read
        // and works from the window's list alone.
        QVERIFY(QDir().mkpath(appDir + "projekte/projekte.txt")); // a folder in the file's place

        const QStringList list = ProjectListWithName(appDir, {"a"}, "b");
        QCOMPARE(list, (QStringList{"a", "b"}));
        try {
            SaveProjectList(appDir, "b", list);
            QFAIL("no error");
        } catch (const AppError &error) {
            const QString expectedStart = "Datei \"" + QDir::cleanPath(appDir + "projekte/projekte.txt")
                    + "\" kann nicht erstellt werden. ";
            QVERIFY2(error.message().startsWith(expectedStart), qPrintable(error.message()));
        }
        // The failed list write does not take back the project's folder.
        QVERIFY(QFileInfo(appDir + "projekte/b").isDir());
    }

    // The project change: each file only when it exists.
    void loadProject_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("makeFolder");
        QTest::addColumn<QVariant>("urlsFile"); // QByteArray, or invalid for no file
        QTest::addColumn<QVariant>("sitemapsFile"); // same
        // For the loaded parts an invalid value means that the window keeps what it shows, which
        // is different from an empty text that clears it.
        QTest::addColumn<QVariant>("urlsText"); // QString, or invalid for "keep"
        QTest::addColumn<QVariant>("sitemapLines"); // QStringList, or invalid for "keep"
        QTest::addColumn<QString>("address");

        const QVariant none;
        // A missing folder, like a folder without files in the next row, is no error; both parts
        // are simply absent.
        QTest::newRow("no folder") << "p" << false << none << none << none << none << "";
        QTest::newRow("folder without files") << "p" << true << none << none << none << none << "";
        QTest::newRow("both files") << "p" << true << QVariant(QByteArray("http://a/1\nhttp://a/2"))
                                    << QVariant(QByteArray("http://a/sitemap.xml\r\n"))
                                    << QVariant(QString("http://a/1\nhttp://a/2"))
                                    << QVariant(QStringList{"http://a/sitemap.xml"}) << "http://a/sitemap.xml";
        // CR LF in the file becomes LF in the loaded text. With no sitemaps.txt, the lines are
        // absent and the address reads as empty.
        QTest::newRow("only urls.txt keeps the address")
                << "p" << true << QVariant(QByteArray("u\r\n")) << none << QVariant(QString("u\n")) << none << "";
        QTest::newRow("only sitemaps.txt keeps the URL list")
                << "p" << true << none << QVariant(QByteArray("s\r\n")) << none << QVariant(QStringList{"s"}) << "s";
        QTest::newRow("multi-line sitemaps.txt gives its first line")
                << "p" << true << none << QVariant(QByteArray("first\r\nsecond\r\nthird")) << none
                << QVariant(QStringList{"first", "second", "third"}) << "first";
        // Both files exist, so both parts have a value, though an empty one. sitemapAddress()
        // gives "" here as for a missing file; has_value() of the lines is what tells the cases
        // apart.
        QTest::newRow("empty sitemaps.txt empties the address")
                << "p" << true << QVariant(QByteArray()) << QVariant(QByteArray()) << QVariant(QString(""))
                << QVariant(QStringList{}) << "";
        // The address is the first line even when it is blank; the search does not go on to
        // "second".
        QTest::newRow("blank first line of sitemaps.txt")
                << "p" << true << none << QVariant(QByteArray("\r\nsecond\r\n")) << none
                << QVariant(QStringList{"", "second"}) << "";
        QTest::newRow("empty name reads projekte/ itself")
                << "" << true << QVariant(QByteArray("u")) << QVariant(QByteArray("s")) << QVariant(QString("u"))
                << QVariant(QStringList{"s"}) << "s";
        // The loop body's folder "p" with its files is there, but the name "P" must not find it.
        QTest::newRow("name is compared with case") << "P" << false << none << none << none << none << "";
    }

    void loadProject()
    {
        QFETCH(QString, name);
        QFETCH(bool, makeFolder);
        QFETCH(QVariant, urlsFile);
        QFETCH(QVariant, sitemapsFile);
        QFETCH(QVariant, urlsText);
        QFETCH(QVariant, sitemapLines);
        QFETCH(QString, address);

        QTemporaryDir dir;
        const QString appDir = appDirOf(dir);
        // A project "p" whose files a wrong name or path would find.
        QVERIFY(QDir().mkpath(appDir + "projekte"));
        // Left out for the name p, since there these would be the project's own files and turn a
        // missing file into an existing one.
        if (name != u"p") {
            writeRaw(appDir + "projekte/p/urls.txt", "wrong");
            writeRaw(appDir + "projekte/p/sitemaps.txt", "wrong");
        }
        if (makeFolder)
            QVERIFY(QDir().mkpath(projectFolder(appDir, name)));
        if (urlsFile.isValid())
            writeRaw(projectUrlsPath(appDir, name), urlsFile.toByteArray());
        if (sitemapsFile.isValid())
            writeRaw(projectSitemapsPath(appDir, name), sitemapsFile.toByteArray());

        const LoadedProject project = LoadProject(appDir, name);
        QVERIFY(!project.openError);
        // Presence is compared before the value, because an absent part must not be read.
        QCOMPARE(project.urlsText.has_value(), urlsText.isValid());
        if (project.urlsText)
            QCOMPARE(*project.urlsText, urlsText.toString());
        QCOMPARE(project.sitemapLines.has_value(), sitemapLines.isValid());
        if (project.sitemapLines)
            QCOMPARE(*project.sitemapLines, sitemapLines.toStringList());
        QCOMPARE(project.sitemapAddress(), address);
    }

    // A name that is a folder in place of "urls.txt" is no file: nothing read.
    void loadProjectSkipsFolders()
    {
        QTemporaryDir dir;
        const QString appDir = appDirOf(dir);
        QVERIFY(QDir().mkpath(appDir + "projekte/p/urls.txt"));
        writeRaw(appDir + "projekte/p/sitemaps.txt", "s\r\n");
        const LoadedProject project = LoadProject(appDir, "p");
        QVERIFY(!project.urlsText);
        // The two files are handled apart: the folder in place of urls.txt does not keep
        // sitemaps.txt from being read.
        QCOMPARE(project.sitemapAddress(), QString("s"));
    }

    // The run start writes the URL list text exactly and the address as one line.
    void storeCurrentProject_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("urlList");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QByteArray>("urlsFile");
        QTest::addColumn<QByteArray>("sitemapsFile");

        // The URL list gets no break added at its end, while the address is written as an item and
        // does get one.
        QTest::newRow("list without final break")
                << "p"
                << "http://a/1\r\nhttp://a/2"
                << "http://a/s.xml" << QByteArray("http://a/1\r\nhttp://a/2") << QByteArray("http://a/s.xml\r\n");
        QTest::newRow("list with final break and blank line")
                << "p"
                << "a\r\n\r\nb\r\n"
                << "s" << QByteArray("a\r\n\r\nb\r\n") << QByteArray("s\r\n");
        // An empty list gives a file of no bytes, but an empty address gives one empty line, so
        // sitemaps.txt then holds just a break.
        QTest::newRow("empty list and address") << "p"
                                                << ""
                                                << "" << QByteArray() << QByteArray("\r\n");
        QTest::newRow("empty name writes into projekte/") << ""
                                                          << "u"
                                                          << "s" << QByteArray("u") << QByteArray("s\r\n");
    }

    void storeCurrentProject()
    {
        QFETCH(QString, name);
        QFETCH(QString, urlList);
        QFETCH(QString, address);
        QFETCH(QByteArray, urlsFile);
        QFETCH(QByteArray, sitemapsFile);

        QTemporaryDir dir;
        const QString appDir = appDirOf(dir);
        QVERIFY(QDir().mkpath(appDir + "projekte"));
        // A multi-line sitemaps.txt left by hand is rewritten with one line.
        writeRaw(projectSitemapsPath(appDir, name), "old1\r\nold2\r\n");

        // The returned list replaces what was known of the old file: one entry, also when the
        // address is empty.
        QCOMPARE(StoreCurrentProject(appDir, name, urlList, address).sitemapList, QStringList{address});
        QCOMPARE(readRaw(projectUrlsPath(appDir, name)), urlsFile);
        QCOMPARE(readRaw(projectSitemapsPath(appDir, name)), sitemapsFile);

        // What was stored comes back through the project change.
        const LoadedProject back = LoadProject(appDir, name);
        QCOMPARE(back.urlsText.value_or("<none>"), QString(urlsFile).replace("\r\n", "\n"));
        QCOMPARE(back.sitemapAddress(), address);
    }

    // The list is not written again while "urls.txt" is the file it was
    // read from: the file keeps its bytes (LF breaks here, which a write
    // would make CR LF) and its stamp. Any other stamp, or none, writes.
    void storeKeepsUnchangedUrls_data()
    {
        QTest::addColumn<QString>("stamp"); // of the file as it is, of an earlier one, none
        QTest::addColumn<QByteArray>("urlsFile");
        // The list handed over has b, the file has a. The a that remains shows that the write was
        // left out because of the stamp, even with a different list.
        QTest::newRow("the file's own") << "own" << QByteArray("http://a/\n");
        QTest::newRow("an earlier file's") << "earlier" << QByteArray("http://b/\r\n");
        QTest::newRow("none") << "none" << QByteArray("http://b/\r\n");
    }

    void storeKeepsUnchangedUrls()
    {
        QFETCH(QString, stamp);
        QFETCH(QByteArray, urlsFile);
        QTemporaryDir dir;
        const QString appDir = appDirOf(dir);
        const QString urlsPath = projectUrlsPath(appDir, "p");
        writeRaw(urlsPath, "http://x/\n");
        // Taken before the file is replaced, so it describes a file that is no longer at this
        // path.
        const std::optional<FileStamp> earlier = FileStamp::of(urlsPath);
        // Renamed over the first, as every save of the program does.
        QSaveFile replacement(urlsPath);
        QVERIFY(replacement.open(QIODevice::WriteOnly));
        replacement.write("http://a/\n");
        // commit() renames the new file over the old one. Both texts are ten bytes long, so the
        // size cannot tell the two apart.
        QVERIFY(replacement.commit());
        const std::optional<FileStamp> own = FileStamp::of(urlsPath);
        // The rows mean nothing unless the two stamps exist and differ, so this is settled before
        // the call.
        QVERIFY(own && earlier && own != earlier);

        const std::optional<FileStamp> given = stamp == u"own" ? own : stamp == u"earlier" ? earlier : std::nullopt;
        // The separator overload takes the list in the text box's form; U+2029 comes out as CR LF
        // when the list is written.
        const StoredProject stored = StoreCurrentProject(appDir, "p", u"http://b/\u2029"_qs, u'\u2029', "s", given);
        QCOMPARE(readRaw(urlsPath), urlsFile);
        // The returned stamp belongs to the file as it stands after the call, written or not, so
        // it can be handed to the next store.
        QCOMPARE(stored.urlsStamp, FileStamp::of(urlsPath));
        // A write puts a different file in place, so the stamp stays the same exactly in the row
        // where the write is left out.
        QCOMPARE(stored.urlsStamp == own, stamp == u"own");
        // The stamp concerns urls.txt alone; the address is stored in any case.
        QCOMPARE(readRaw(projectSitemapsPath(appDir, "p")), QByteArray("s\r\n"));
    }

    // A first run in a workspace without "projekte/": only one folder level is
    // made, so the URL list cannot be written; after "Speichern" it can.
    void storeCurrentProjectFreshWorkspace()
    {
        QTemporaryDir dir;
        const QString appDir = appDirOf(dir);
        try {
            // The folder for p would need "projekte/" above it, which is missing, so opening
            // urls.txt fails.
            StoreCurrentProject(appDir, "p", "u", "s");
            QFAIL("no error");
        } catch (const AppError &error) {
            const QString expectedStart
                    = "Datei \"" + QDir::cleanPath(appDir + "projekte/p/urls.txt") + "\" kann nicht erstellt werden. ";
            QVERIFY2(error.message().startsWith(expectedStart), qPrintable(error.message()));
            QVERIFY2(error.message().size() > expectedStart.size(), "no description");
            // What to do stands behind the system's reason.
            QVERIFY2(error.message().endsWith(" – Projekt zuerst mit „Speichern“ anlegen"),
                     qPrintable(error.message()));
        }
        // The failed store leaves the workspace as it was, without a half-made folder tree.
        QVERIFY(!QFileInfo::exists(appDir + "projekte"));

        // Saving the name makes both folder levels, and the same store call then succeeds.
        SaveProjectList(appDir, "p", ProjectListWithName(appDir, {}, "p"));
        StoreCurrentProject(appDir, "p", "u", "s");
        QCOMPARE(readRaw(appDir + "projekte/p/urls.txt"), QByteArray("u"));
    }

    // The empty name needs no folder below "projekte/", which it makes itself.
    void storeEmptyNameFreshWorkspace()
    {
        QTemporaryDir dir;
        const QString appDir = appDirOf(dir);
        // Here the project's folder is "projekte/" itself, a single level below the workspace.
        StoreCurrentProject(appDir, "", "u", "s");
        QCOMPARE(readRaw(appDir + "projekte/urls.txt"), QByteArray("u"));
    }

    // Names that would reach outside "projekte/" are refused by every
    // operation, and nothing on disk is read or changed.
    void refusedNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("reason");
        const QString path = "Der Projektname darf weder \"/\" noch \"\\\" enthalten und nicht \".\" oder \"..\" sein";
        const QString control = "Der Projektname darf keinen Zeilenumbruch und kein Steuerzeichen enthalten";
        const QString listFile = "Der Projektname \"projekte.txt\" ist der Projektliste vorbehalten";

        // With a separator in it the name would lead two levels down, to "projekte/a/b".
        QTest::newRow("slash") << "a/b" << path;
        // A backslash is an ordinary character in a Unix file name but is refused all the same.
        QTest::newRow("backslash") << "a\\b" << path;
        QTest::newRow("dot") << "." << path;
        // This would turn the project's folder into the workspace itself, where a urls.txt could
        // be overwritten.
        QTest::newRow("dot dot") << ".." << path;
        QTest::newRow("parent path") << "../x" << path;
        QTest::newRow("absolute path") << "/tmp" << path;
        // The list file holds one name a line, and a NUL ends its text.
        QTest::newRow("line feed") << "a\nb" << control;
        QTest::newRow("carriage return") << "a\rb" << control;
        // The break is not trimmed away; the name is refused even though "a" alone would do.
        QTest::newRow("line break at the end") << "a\r\n" << control;
        // Built from parts because a NUL inside a plain literal would end the string there.
        QTest::newRow("nul") << QString("n") + QChar(0) + "m" << control;
        QTest::newRow("tab") << "a\tb" << control;
        QTest::newRow("escape") << "\x1b[31mrot" << control;
        // DEL is 7F and lies above the printable ASCII range, so a test for values below the blank
        // would miss it.
        QTest::newRow("delete") << "a\x7f" << control;
        QTest::newRow("c1 next line") << QString("a") + QChar(0x85) + "b" << control;
        // U+2028 is a line separator by Unicode category, not a control character, so it needs to
        // be covered apart from those.
        QTest::newRow("line separator") << QString("a") + QChar(0x2028) + "b" << control;
        // Its folder would stand in the list file's place.
        QTest::newRow("list file name") << "projekte.txt" << listFile;
        // The reserved name is compared without regard to case, unlike the names in the list,
        // where case makes a different entry.
        QTest::newRow("list file name in upper case") << "PROJEKTE.TXT" << listFile;
        QTest::newRow("list file name in mixed case") << "Projekte.Txt" << listFile;
        // More than one folder's name holds; the bytes count, not the characters.
        const QString tooLong
                = "Der Projektname ist zu lang: 256 Bytes in UTF-8, ein Ordnername darf höchstens 255 haben";
        QTest::newRow("256 bytes") << QString(256, u'n') << tooLong;
        // 128 characters of two bytes make 256, one more than fits.
        QTest::newRow("256 bytes of umlauts") << QString(128, u'\u00E4') << tooLong;
        // 252 letters and one character of four bytes make 256. In UTF-16 the name has 254 units,
        // so counting those would let it pass.
        QTest::newRow("a four-byte character past 255 bytes") << QString(252, u'n') + "\U0001F600" << tooLong;
    }

    void refusedNames()
    {
        QFETCH(QString, name);
        QFETCH(QString, reason);

        QTemporaryDir dir;
        const QString appDir = appDirOf(dir);
        // Files a path built from the name could reach.
        for (const QString &folder :
             {QString(), QString("projekte/"), QString("projekte/a/b/"), QString("projekte/a\\b/"), QString("x/"),
              QString("projekte/a\nb/"), QString("projekte/a/"), QString("projekte/PROJEKTE.TXT/"),
              QString("projekte/Projekte.Txt/")}) {
            // For example, "../x" would lead to x/ and ".." to the workspace itself. With files in
            // these places, reading or writing through a refused name leaves a trace.
            writeRaw(appDir + folder + "urls.txt", "old");
            writeRaw(appDir + folder + "sitemaps.txt", "old\r\n");
        }
        writeRaw(appDir + "projekte/projekte.txt", "a\r\n");
        // Taken after the last file is laid out, so a later difference comes from the calls under
        // test.
        const QMap<QString, QByteArray> before = snapshot(appDir);

        const QString expectedStart = "Datei \"" + QFileInfo(projectUrlsPath(appDir, name)).absoluteFilePath()
                + "\" kann nicht erstellt werden. ";
        // QFAIL and QCOMPARE return from the lambda, not from the slot, so the calls after a
        // failed one still run. The whole message is compared, as the reason is the program's own
        // text.
        auto expectRefusal = [&](auto &&call) {
            try {
                call();
                QFAIL("no error");
            } catch (const AppError &error) {
                QCOMPARE(error.message(), expectedStart + reason);
            }
        };
        expectRefusal([&] { ProjectListWithName(appDir, {"a"}, name); });
        // The list already holds the name, as if the merge had let it through; SaveProjectList has
        // to check the name by itself.
        expectRefusal([&] { SaveProjectList(appDir, name, {"a", name}); });
        expectRefusal([&] { StoreCurrentProject(appDir, name, "new", "new"); });

        // Loading does not throw for a refused name. It gives back an empty project without an
        // open error, the same as for a project that has no files.
        const LoadedProject project = LoadProject(appDir, name);
        QVERIFY(!project.urlsText);
        QVERIFY(!project.sitemapLines);
        QVERIFY(!project.openError);
        // One comparison covers all four calls: no bytes changed, and no file or folder came or
        // went.
        QCOMPARE(snapshot(appDir), before);
    }
};

QTEST_APPLESS_MAIN(tst_ProjectStore)
#include "tst_projectstore.moc"
