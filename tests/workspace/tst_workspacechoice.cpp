/*
 * Checks which folder is chosen as the workspace, and how folders are made and failures reported.
 * The choice is tested with a table of small folder trees and a fake writability probe, so the
 * outcome does not hang on real permissions; the real probe has its own test. Read together, the
 * rows give the order of precedence: an explicit folder first, then a program folder that already
 * holds support/, then the signs of an installed program, and last whether the program folder is
 * writable. The error tests do use real permissions and real files in the way.
 */
#include "common/apperror.h"
#include "support/rawfile.h"
#include "workspace/linelistfile.h"
#include "workspace/workspacechoice.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

using namespace Qt::StringLiterals;
using workspace::WorkspaceKind;

Q_DECLARE_METATYPE(WorkspaceKind)

namespace {

// Makes the listed entries under root: a name ending in "/" is a folder,
// "link -> target" a symbolic link, anything else a small file.
void makeEntries(const QString &root, const QStringList &entries)
{
    // Only a link entry splits into two parts: "linked -> tools" gives link[0] "linked" and
    // link[1] "tools". QFile::link takes the target first and the link's own name second, hence
    // the swapped order.
    for (const QString &entry : entries) {
        const QStringList link = entry.split(QStringLiteral(" -> "));
        if (link.size() == 2)
            QVERIFY(QFile::link(root + link[1], root + link[0]));
        else if (entry.endsWith(u'/'))
            QVERIFY(QDir().mkpath(root + entry));
        else
            writeRaw(root + entry, "x");
    }
}

} // namespace

class tst_WorkspaceChoice : public QObject
{
    Q_OBJECT

private slots:
    // Folders in the rows are relative to the root that choice() makes, since the temporary path
    // is not known when the table is built. Expected folders end in a slash, whether or not the
    // program folder was given with one.
    void choice_data()
    {
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<QString>("programFolder");
        QTest::addColumn<bool>("writable");
        // The rows that name a folder here are the ones that expect Explicit.
        QTest::addColumn<QString>("explicitFolder");
        QTest::addColumn<QString>("searchPath"); // PATH, "%1" the test's root
        QTest::addColumn<WorkspaceKind>("kind");
        QTest::addColumn<QString>("folder");

        const QString usualPath = u"/usr/local/bin:/usr/bin:/bin"_s;
        QTest::newRow("writable program folder") << QStringList{u"prog/"_s} << u"prog"_s << true << u""_s << usualPath
                                                 << WorkspaceKind::Portable << u"prog/"_s;
        QTest::newRow("read-only program folder without support/")
                << QStringList{u"prog/"_s} << u"prog"_s << false << u""_s << usualPath << WorkspaceKind::UserData
                << u"home/data/skervan/"_s;
        // An existing support/ folder outweighs the failed probe: the same read-only folder
        // without it goes to the user data folder. It must be a real folder, as the next row shows
        // with a file of that name.
        QTest::newRow("read-only program folder with support/")
                << QStringList{u"prog/support/"_s} << u"prog/"_s << false << u""_s << usualPath
                << WorkspaceKind::Portable << u"prog/"_s;
        QTest::newRow("support is a file, not a folder")
                << QStringList{u"prog/support"_s} << u"prog"_s << false << u""_s << usualPath << WorkspaceKind::UserData
                << u"home/data/skervan/"_s;
        // The desktop entry is looked for beside bin/, here in usr/share/applications, and marks
        // the program as installed. That is why even a writable bin folder is not used as the
        // workspace.
        QTest::newRow("writable installed bin folder")
                << QStringList{u"usr/bin/"_s, u"usr/share/applications/org.korvantis.skervan.desktop"_s} << u"usr/bin"_s
                << true << u""_s << usualPath << WorkspaceKind::UserData << u"home/data/skervan/"_s;
        QTest::newRow("installed before the desktop entry took the AppStream id")
                << QStringList{u"usr/bin/"_s, u"usr/share/applications/skervan.desktop"_s} << u"usr/bin"_s << true
                << u""_s << usualPath << WorkspaceKind::UserData << u"home/data/skervan/"_s;
        QTest::newRow("another program's desktop entry beside bin/")
                << QStringList{u"usr/bin/"_s, u"usr/share/applications/org.example.other.desktop"_s} << u"usr/bin"_s
                << true << u""_s << usualPath << WorkspaceKind::Portable << u"usr/bin/"_s;
        // Here support/ is weighed against both the desktop entry and a failed probe, and wins
        // over both.
        QTest::newRow("installed bin folder that already holds support/")
                << QStringList{u"usr/bin/support/"_s, u"usr/share/applications/org.korvantis.skervan.desktop"_s}
                << u"usr/bin"_s << false << u""_s << usualPath << WorkspaceKind::Portable << u"usr/bin/"_s;
        QTest::newRow("bin folder without a desktop entry is a plain folder")
                << QStringList{u"opt/bin/"_s} << u"opt/bin"_s << true << u""_s << usualPath << WorkspaceKind::Portable
                << u"opt/bin/"_s;
        QTest::newRow("copy in ~/.local/bin on PATH")
                << QStringList{u"home/.local/bin/"_s} << u"home/.local/bin"_s << true << u""_s
                << u"%1home/.local/bin:/usr/bin:/bin"_s << WorkspaceKind::UserData << u"home/data/skervan/"_s;
        // Entries are compared as cleaned paths: "home/./.local/bin/" and "home/.local/bin" are
        // the same folder.
        QTest::newRow("PATH entry with a trailing slash and a dot")
                << QStringList{u"home/.local/bin/"_s} << u"home/.local/bin"_s << true << u""_s
                << u"/usr/bin:%1home/./.local/bin/"_s << WorkspaceKind::UserData << u"home/data/skervan/"_s;
        // The text "linked" never equals "tools", so this row passes only if links are resolved
        // before the comparison.
        QTest::newRow("program folder on PATH through a link")
                << QStringList{u"tools/"_s, u"linked -> tools"_s} << u"tools"_s << true << u""_s
                << u"%1linked:/usr/bin"_s << WorkspaceKind::UserData << u"home/data/skervan/"_s;
        QTest::newRow("any folder on PATH, not only bin/")
                << QStringList{u"opt/skervan/"_s} << u"opt/skervan"_s << true << u""_s << u"%1opt/skervan"_s
                << WorkspaceKind::UserData << u"home/data/skervan/"_s;
        // A match needs the same folder, not a shared beginning: prog/bin on PATH says nothing
        // about prog.
        QTest::newRow("PATH names a folder inside the program folder")
                << QStringList{u"prog/bin/"_s} << u"prog"_s << true << u""_s << u"%1prog/bin"_s
                << WorkspaceKind::Portable << u"prog/"_s;
        // Empty and relative entries name a folder only through the current
        // one (the test's root: "prog" is the program's folder), not a place
        // of programs.
        QTest::newRow("relative and empty PATH entries")
                << QStringList{u"prog/"_s} << u"prog"_s << true << u""_s << u".::prog:/usr/bin"_s
                << WorkspaceKind::Portable << u"prog/"_s;
        QTest::newRow("folder on PATH that already holds support/")
                << QStringList{u"home/.local/bin/support/"_s} << u"home/.local/bin"_s << true << u""_s
                << u"%1home/.local/bin"_s << WorkspaceKind::Portable << u"home/.local/bin/"_s;
        QTest::newRow("--workspace beats a writable program folder")
                << QStringList{u"prog/support/"_s} << u"prog"_s << true << u"ws"_s << usualPath
                << WorkspaceKind::Explicit << u"ws/"_s;
        QTest::newRow("--workspace on a read-only program folder")
                << QStringList{u"prog/"_s} << u"prog"_s << false << u"mine/projects/"_s << usualPath
                << WorkspaceKind::Explicit << u"mine/projects/"_s;
        // The "." is dropped, "b/.." cancels out and the double slash becomes one, which leaves
        // a/ws/. None of these folders exist, so the cleaning works on the text alone.
        QTest::newRow("--workspace is cleaned") << QStringList{u"prog/"_s} << u"prog"_s << false << u"a/./b/../ws//"_s
                                                << usualPath << WorkspaceKind::Explicit << u"a/ws/"_s;
        QTest::newRow("--workspace beats a folder on PATH")
                << QStringList{u"home/.local/bin/"_s} << u"home/.local/bin"_s << true << u"ws"_s
                << u"%1home/.local/bin"_s << WorkspaceKind::Explicit << u"ws/"_s;
    }

    void choice()
    {
        QFETCH(QStringList, entries);
        QFETCH(QString, programFolder);
        QFETCH(bool, writable);
        QFETCH(QString, explicitFolder);
        QFETCH(QString, searchPath);
        QFETCH(WorkspaceKind, kind);
        QFETCH(QString, folder);

        QTemporaryDir dir;
        // The temporary folder may itself be reached through a link. Resolving it first keeps the
        // string comparison of the chosen folder from failing on two spellings of one place.
        const QString root = QDir(dir.path()).canonicalPath() + u'/';
        makeEntries(root, entries);
        // A relative --workspace (or PATH entry) is taken from the current
        // folder.
        const QString previous = QDir::currentPath();
        QVERIFY(QDir::setCurrent(root));
        QStringList probed;
        // The explicit folder is passed as the row gives it, still relative, while the program and
        // user data folders are absolute. The lambda answers with the row's value and records what
        // it was asked about.
        const workspace::WorkspaceChoice choice = workspace::ChooseWorkspace(
                root + programFolder, explicitFolder, root + QStringLiteral("home/data/skervan"),
                workspace::SearchPathFolders(searchPath.arg(root)), [&](const QString &f) {
                    probed << f;
                    return writable;
                });
        // The current folder is put back before the comparisons, because a failing QCOMPARE
        // returns at once and would leave the process inside a folder that is then deleted.
        QVERIFY(QDir::setCurrent(previous));

        QCOMPARE(choice.kind, kind);
        QCOMPARE(choice.folder, root + folder);
        // The choice makes nothing.
        QVERIFY(!QFileInfo::exists(root + QStringLiteral("home/data")));
        QVERIFY(!QFileInfo::exists(root + QStringLiteral("ws")));
        // The probe must be given folders with their closing slash. A row that is decided without
        // the probe leaves the list empty and passes here.
        for (const QString &f : probed)
            QVERIFY2(f.endsWith(u'/'), qPrintable(f));
    }

    void searchPathFolders()
    {
        // The colons cut this into "/usr/bin", "", ".", "bin", "/home/u/.local/bin/" and "". Only
        // the two absolute entries stay, in their order and with the trailing slash untouched.
        QCOMPARE(workspace::SearchPathFolders(u"/usr/bin::.:bin:/home/u/.local/bin/:"_s),
                 (QStringList{u"/usr/bin"_s, u"/home/u/.local/bin/"_s}));
        QCOMPARE(workspace::SearchPathFolders(u""_s), QStringList());
    }

    void realProbe()
    {
        QTemporaryDir dir;
        // Both a missing path and a regular file must give a plain false, although the file itself
        // can be written.
        QVERIFY(workspace::IsWritableFolder(dir.path()));
        QVERIFY(!workspace::IsWritableFolder(dir.path() + QStringLiteral("/missing")));
        writeRaw(dir.path() + QStringLiteral("/file"), "x");
        QVERIFY(!workspace::IsWritableFolder(dir.path() + QStringLiteral("/file")));
    }

    void userDataFolder()
    {
        // The name and the variable must be set before the call, as the result is built from both:
        // the data home, then "skervan", then a slash. Both are process-wide and stay set after
        // this test.
        QCoreApplication::setApplicationName(QStringLiteral("skervan"));
        qputenv("XDG_DATA_HOME", "/home/tester/.local/share");
        QCOMPARE(workspace::UserDataFolder(), QStringLiteral("/home/tester/.local/share/skervan/"));
    }

    void ensureFolderMakesEveryLevel()
    {
        QTemporaryDir dir;
        const QString root = QDir(dir.path()).canonicalPath() + u'/';
        workspace::EnsureWorkspaceFolder(root + QStringLiteral("a/b/c/"));
        QVERIFY(QFileInfo(root + QStringLiteral("a/b/c")).isDir());
        // The second call meets a folder that is already there and must neither fail nor touch its
        // contents.
        writeRaw(root + QStringLiteral("a/b/c/keep.txt"), "mine");
        workspace::EnsureWorkspaceFolder(root + QStringLiteral("a/b/c/"));
        QCOMPARE(readRaw(root + QStringLiteral("a/b/c/keep.txt")), QByteArray("mine"));
    }

    // The error names the cause the system gives for the folder, not for a
    // file inside it.
    void folderErrors_data()
    {
        // The ending decides which calls folderErrors() makes: a .txt target is saved as a file,
        // any other is made as a workspace folder.
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("readOnlyParent");
        QTest::addColumn<QString>("message");

        QTest::newRow("workspace under a file")
                << u"f/ws/"_s << false << u"Ordner \"%1f/ws\" kann nicht erstellt werden. Not a directory"_s;
        // A plain mkdir on an existing file would report "File exists"; the expected text says
        // instead that the path is not a folder.
        QTest::newRow("workspace is a file")
                << u"f"_s << false << u"Ordner \"%1f\" kann nicht erstellt werden. Not a directory"_s;
        QTest::newRow("workspace in a read-only folder")
                << u"ro/ws/"_s << true << u"Ordner \"%1ro/ws\" kann nicht erstellt werden. Permission denied"_s;
        // The failed making of support/ is silent, so the error comes from the save and names the
        // file. Its reason is still the folder's "Permission denied", not the "No such file or
        // directory" that opening a file in a missing folder would give.
        QTest::newRow("support/ in a read-only workspace")
                << u"ro/support/xml.txt"_s << true
                << u"Datei \"%1ro/support/xml.txt\" kann nicht erstellt werden. Permission denied"_s;
        QTest::newRow("support/ in a workspace that is a file")
                << u"f/support/xml.txt"_s << false
                << u"Datei \"%1f/support/xml.txt\" kann nicht erstellt werden. Not a directory"_s;
        QTest::newRow("support/ is a file")
                << u"ws/support/xml.txt"_s << false
                << u"Datei \"%1ws/support/xml.txt\" kann nicht erstellt werden. Not a directory"_s;
    }

    void folderErrors()
    {
        QFETCH(QString, target);
        QFETCH(bool, readOnlyParent);
        QFETCH(QString, message);
        // Permission bits do not stop root, so the folder would be made and no error would come.
        if (readOnlyParent && geteuid() == 0)
            QSKIP("root may write into a read-only folder");

        QTemporaryDir dir;
        const QString root = QDir(dir.path()).canonicalPath() + u'/';
        writeRaw(root + QStringLiteral("f"), "x");
        writeRaw(root + QStringLiteral("ws/support"), "x");
        QVERIFY(QDir().mkpath(root + QStringLiteral("ro")));
        // Read and execute without write lets entries be looked up but not created.
        QVERIFY(QFile::setPermissions(root + QStringLiteral("ro"), QFile::ReadOwner | QFile::ExeOwner));

        // Stays empty when nothing is thrown, so a missing error fails the comparison at the end.
        QString seen;
        try {
            if (target.endsWith(QStringLiteral(".txt"))) {
                // As at start-up: the silent one-level make, then the write.
                workspace::EnsureFolder(QFileInfo(root + target).absolutePath());
                workspace::SaveLineListFile(root + target, QStringList{QStringLiteral("x")});
            } else {
                workspace::EnsureWorkspaceFolder(root + target);
            }
        } catch (const AppError &e) {
            seen = e.message();
        }
        // Write permission returns before the comparison, which may leave the test early, so the
        // temporary folder is cleaned up in the same state either way.
        QVERIFY(QFile::setPermissions(root + QStringLiteral("ro"),
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        QCOMPARE(seen, message.arg(root));
    }
};

QTEST_GUILESS_MAIN(tst_WorkspaceChoice)
#include "tst_workspacechoice.moc"
