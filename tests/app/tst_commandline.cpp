/*
 * Tests the command line on two levels. parse calls ParseCommandLine inside the test process and
 * compares its whole result row by row; program starts the built binary in a throwaway folder and
 * checks exit code, output and that no file was made. Both compare against the same HelpText, so a
 * change of the usage text has to be repeated here.
 */
#include "app/commandline.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

namespace {

// An expired wait fails the test and does not let it hang.
constexpr int ProgramTimeoutMs = 20'000;

// Compared character by character: the padding blanks and the final line break count as well.
const char *const HelpText = "Aufruf: skervan [Optionen]\n"
                             "Meldet die Seiten einer Website an Blog-Ping-Dienste.\n"
                             "\n"
                             "Optionen:\n"
                             "  -h, --help               Zeigt diese Hilfe und endet.\n"
                             "  -v, --version            Zeigt die Version und endet.\n"
                             "      --workspace <Ordner> Arbeitsordner mit support/ und projekte/.\n"
                             "                           Ohne diese Option: der Programmordner, wenn er\n"
                             "                           support/ enthält oder beschreibbar ist, sonst\n"
                             "                           ~/.local/share/skervan/.\n";

// Every file and folder below root, relative, sorted.
QStringList entriesBelow(const QString &root)
{
    QStringList entries;
    QDir dir(root);
    // Hidden entries are listed too, so a dot folder such as .config made in the home would show.
    for (const QFileInfo &info : dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)) {
        entries << info.fileName();
        if (info.isDir()) {
            // The inner names are relative to the subfolder and get its name in front: "skervan"
            // below "prog" becomes "prog/skervan".
            for (const QString &inner : entriesBelow(info.filePath()))
                entries << info.fileName() + u'/' + inner;
        }
    }
    // Sorted so that the result can be compared with a fixed list, whatever order the recursion
    // produced.
    entries.sort();
    return entries;
}

} // namespace

class tst_CommandLine : public QObject
{
    Q_OBJECT

private slots:
    void parse_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode"); // -1: the window opens
        QTest::addColumn<QString>("out");
        QTest::addColumn<QString>("errFirstLine");
        QTest::addColumn<QString>("workspace");

        // QTest turns plain literals into QString from UTF-8, which is why "" fits the QString
        // columns.
        QTest::newRow("no options") << QStringList{} << -1 << ""
                                    << ""
                                    << "";
        QTest::newRow("--help") << QStringList{"--help"} << 0 << HelpText << ""
                                << "";
        QTest::newRow("-h") << QStringList{"-h"} << 0 << HelpText << ""
                            << "";
        QTest::newRow("--version") << QStringList{"--version"} << 0 << "skervan 0.2\n"
                                   << ""
                                   << "";
        QTest::newRow("-v") << QStringList{"-v"} << 0 << "skervan 0.2\n"
                            << ""
                            << "";
        // The expected workspace is empty although "w" was given: a call that only prints help
        // reports no folder.
        QTest::newRow("--help wins over --workspace")
                << QStringList{"--workspace", "w", "--help"} << 0 << HelpText << ""
                << "";
        // The blank belongs to the value; the arguments arrive already split, so no quoting is
        // involved.
        QTest::newRow("--workspace DIR") << QStringList{"--workspace", "/tmp/w s"} << -1 << ""
                                         << ""
                                         << "/tmp/w s";
        // A relative folder comes back as typed. ChooseWorkspace is where an explicit folder is
        // made absolute.
        QTest::newRow("--workspace=DIR") << QStringList{"--workspace=rel/dir"} << -1 << ""
                                         << ""
                                         << "rel/dir";
        // The values have to be skipped along with their options, or "offscreen" would be refused
        // as a stray argument like "sitemap.xml" below.
        QTest::newRow("Qt's own options pass")
                << QStringList{"-platform", "offscreen", "-style", "Fusion", "-reverse"} << -1 << ""
                << ""
                << "";
        QTest::newRow("unknown long option") << QStringList{"--bogus"} << 2 << ""
                                             << "skervan: Unbekannte Option „--bogus“."
                                             << "";
        QTest::newRow("unknown short option") << QStringList{"-x"} << 2 << ""
                                              << "skervan: Unbekannte Option „-x“."
                                              << "";
        // The error wins even though --help stands first, and the message quotes the argument
        // whole, with its "=1".
        QTest::newRow("unknown option beats --help") << QStringList{"--help", "--bogus=1"} << 2 << ""
                                                     << "skervan: Unbekannte Option „--bogus=1“."
                                                     << "";
        QTest::newRow("--workspace without a value") << QStringList{"--workspace"} << 2 << ""
                                                     << "skervan: Nach „--workspace“ fehlt der Wert."
                                                     << "";
        // A value is present here but empty, hence another message than for the missing one.
        // ChooseWorkspace would treat an empty explicit folder as none given.
        QTest::newRow("--workspace with an empty value") << QStringList{"--workspace="} << 2 << ""
                                                         << "skervan: Die Option „--workspace“ braucht einen Ordner."
                                                         << "";
        QTest::newRow("a stray argument") << QStringList{"sitemap.xml"} << 2 << ""
                                          << "skervan: Unerwartetes Argument „sitemap.xml“."
                                          << "";
    }

    void parse()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QString, out);
        QFETCH(QString, errFirstLine);
        QFETCH(QString, workspace);

        // The program's name goes first, as in a real argument list.
        const CommandLine line = ParseCommandLine(QStringList{QStringLiteral("skervan")} + arguments);
        // No exit code means that the window opens; value_or maps that to the -1 of the rows.
        QCOMPARE(line.exitCode.value_or(-1), exitCode);
        QCOMPARE(line.standardOutput, out);
        // Section 0 is the problem line. The usage is everything from section 2 on, so the text is
        // problem, blank line, usage.
        QCOMPARE(line.standardError.section(u'\n', 0, 0), errFirstLine);
        // A wrong call shows the usage after the problem.
        if (exitCode == 2)
            QCOMPARE(line.standardError.section(u'\n', 2), QString::fromUtf8(HelpText));
        QCOMPARE(line.workspace, workspace);
    }

    // The real program: without a display, so a window would make it fail;
    // from a fresh writable folder with its own home, so any file it made
    // would show.
    void program_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("out");
        QTest::addColumn<QString>("errFirstLine");

        QTest::newRow("--help") << QStringList{"--help"} << 0 << HelpText << "";
        QTest::newRow("--version") << QStringList{"--version"} << 0 << "skervan 0.2\n"
                                   << "";
        QTest::newRow("unknown option") << QStringList{"--nope"} << 2 << ""
                                        << "skervan: Unbekannte Option „--nope“.";
    }

    void program()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QString, out);
        QFETCH(QString, errFirstLine);

        QTemporaryDir dir;
        const QString root = dir.path() + u'/';
        QVERIFY(QDir().mkpath(root + QStringLiteral("prog")));
        QVERIFY(QDir().mkpath(root + QStringLiteral("home")));
        // The copy's folder is writable, is not called "bin" and is on no search path, so
        // ChooseWorkspace would take it as portable. A workspace set up too early would leave its
        // files beside the binary.
        QVERIFY(QFile::copy(QStringLiteral(SKERVAN_BINARY), root + QStringLiteral("prog/skervan")));

        QProcess program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        // Set explicitly, since a platform such as offscreen inherited from the test's environment
        // would let a window open unnoticed.
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("HOME"), root + QStringLiteral("home"));
        // Without this variable the user's data folder falls back to a place below HOME, which
        // lies inside the watched root.
        env.remove(QStringLiteral("XDG_DATA_HOME"));
        program.setProcessEnvironment(env);
        program.setWorkingDirectory(root + QStringLiteral("home"));
        program.start(root + QStringLiteral("prog/skervan"), arguments);
        QVERIFY(program.waitForFinished(ProgramTimeoutMs));
        // Checked before the exit code, which means nothing after a crash.
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), exitCode);
        QCOMPARE(QString::fromUtf8(program.readAllStandardOutput()), out);
        QCOMPARE(QString::fromUtf8(program.readAllStandardError()).section(u'\n', 0, 0), errFirstLine);
        // The exact listing holds just what the test itself put there.
        QCOMPARE(entriesBelow(root), QStringList({"home", "prog", "prog/skervan"}));
    }
};

// The test needs no display itself: this main creates only a QCoreApplication.
QTEST_GUILESS_MAIN(tst_CommandLine)
#include "tst_commandline.moc"
