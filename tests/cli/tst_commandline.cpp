/*
 * Tests how the program reads its command line, first by calling ParseCommandLine in the test
 * process and then by starting the built binary. Each test method takes its rows from the method
 * of the same name ending in _data, whose columns hold the arguments and the expected results. The
 * direct calls cover the many combinations of options. The process test repeats a few of them to
 * show that text and exit code reach the real streams, and that such a call leaves no files
 * behind. Both levels compare against the same usage text.
 */
#include "cli/commandline.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

using namespace Qt::StringLiterals;

namespace {

// Bounds a hang and nothing else: the wait returns as soon as the program ends.
constexpr int ProgramTimeoutMs = 20'000;

// Compared as a whole, spaces and line ends included, so a change to the program's help has to be
// made here too. It is expected alone on standard output for --help, and behind the message on
// standard error after a wrong call.
const QString HelpText = u"Aufruf: skervan [Optionen]\n"
                         u"        skervan --run Projekt [--service URL|N] [--harvest]\n"
                         u"                [--changed-only|--all] [--quiet]\n"
                         u"Meldet die Seiten einer Website an Blog-Ping-Dienste.\n"
                         u"\n"
                         u"Optionen:\n"
                         u"  -h, --help               Zeigt diese Hilfe und endet.\n"
                         u"  -v, --version            Zeigt die Version und endet.\n"
                         u"      --workspace <Ordner> Arbeitsordner mit support/ und projekte/.\n"
                         u"                           Ohne diese Option: der Programmordner, wenn er\n"
                         u"                           support/ enthält oder beschreibbar ist, sonst\n"
                         u"                           ~/.local/share/skervan/.\n"
                         u"      --run <Projekt>      Pingt das gespeicherte Projekt ohne Fenster\n"
                         u"                           (Ende: 0 alles angenommen, 1 nicht alles,\n"
                         u"                           2 falscher Aufruf, 3 Lauf nicht begonnen).\n"
                         u"      --service <URL|N>    Mit --run: dieser Dienst, oder Zeile N der\n"
                         u"                           Dienstliste (ab 1); sonst der des letzten Laufs.\n"
                         u"      --harvest            Mit --run: erst die Sitemap des Projekts crawlen.\n"
                         u"      --changed-only       Mit --run: nur neue und geänderte Seiten melden.\n"
                         u"      --all                Mit --run: alle Seiten melden.\n"
                         u"      --quiet              Mit --run: nur die Zusammenfassung ausgeben.\n"_s;

// Every file and folder below root, relative, sorted.
QStringList entriesBelow(const QString &root)
{
    QStringList entries;
    QDir dir(root);
    // Hidden is needed to see dot folders such as .local. Without NoDotAndDotDot the recursion
    // would enter "." again and again.
    for (const QFileInfo &info : dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)) {
        entries << info.fileName();
        if (info.isDir()) {
            // Inner names come back relative to the subfolder, so each gets its parent in front:
            // "skervan" found in "prog" becomes "prog/skervan".
            for (const QString &inner : entriesBelow(info.filePath()))
                entries << info.fileName() + u'/' + inner;
        }
    }
    // Sorted by the full relative path, so a comparison with a literal list does not depend on the
    // order in which the directory was read.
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

        QTest::newRow("no options") << QStringList{} << -1 << u""_s << u""_s << u""_s;
        QTest::newRow("--help") << QStringList{u"--help"_s} << 0 << HelpText << u""_s << u""_s;
        QTest::newRow("-h") << QStringList{u"-h"_s} << 0 << HelpText << u""_s << u""_s;
        QTest::newRow("--version") << QStringList{u"--version"_s} << 0 << u"skervan 0.2\n"_s << u""_s << u""_s;
        QTest::newRow("-v") << QStringList{u"-v"_s} << 0 << u"skervan 0.2\n"_s << u""_s << u""_s;
        // The workspace column is empty although "w" was given: a call that ends with the help
        // does not report a workspace.
        QTest::newRow("--help wins over --workspace")
                << QStringList{u"--workspace"_s, u"w"_s, u"--help"_s} << 0 << HelpText << u""_s << u""_s;
        QTest::newRow("--workspace DIR") << QStringList{u"--workspace"_s, u"/tmp/w s"_s} << -1 << u""_s << u""_s
                                         << u"/tmp/w s"_s;
        QTest::newRow("--workspace=DIR") << QStringList{u"--workspace=rel/dir"_s} << -1 << u""_s << u""_s
                                         << u"rel/dir"_s;
        // These options must get through without an error, and their values "offscreen" and
        // "Fusion" must not be taken for stray arguments.
        QTest::newRow("Qt's own options pass")
                << QStringList{u"-platform"_s, u"offscreen"_s, u"-style"_s, u"Fusion"_s, u"-reverse"_s} << -1 << u""_s
                << u""_s << u""_s;
        QTest::newRow("unknown long option")
                << QStringList{u"--bogus"_s} << 2 << u""_s << u"skervan: Unbekannte Option „--bogus“."_s << u""_s;
        QTest::newRow("unknown short option")
                << QStringList{u"-x"_s} << 2 << u""_s << u"skervan: Unbekannte Option „-x“."_s << u""_s;
        // The unknown option comes second and still decides the result, so the help may not be
        // answered before the whole line has been checked. The message quotes the argument with
        // its "=1".
        QTest::newRow("unknown option beats --help") << QStringList{u"--help"_s, u"--bogus=1"_s} << 2 << u""_s
                                                     << u"skervan: Unbekannte Option „--bogus=1“."_s << u""_s;
        QTest::newRow("--workspace without a value") << QStringList{u"--workspace"_s} << 2 << u""_s
                                                     << u"skervan: Nach „--workspace“ fehlt der Wert."_s << u""_s;
        // An empty value is a different case from a missing one: "--workspace=" gets its own
        // message, while a bare "--workspace" at the end is told that the value is missing.
        QTest::newRow("--workspace with an empty value")
                << QStringList{u"--workspace="_s} << 2 << u""_s
                << u"skervan: Die Option „--workspace“ braucht einen Ordner."_s << u""_s;
        QTest::newRow("a stray argument") << QStringList{u"sitemap.xml"_s} << 2 << u""_s
                                          << u"skervan: Unerwartetes Argument „sitemap.xml“."_s << u""_s;
        QTest::newRow("--run without a name")
                << QStringList{u"--run"_s} << 2 << u""_s << u"skervan: Nach „--run“ fehlt der Wert."_s << u""_s;
        QTest::newRow("--run with an empty name")
                << QStringList{u"--run="_s} << 2 << u""_s
                << u"skervan: Die Option „--run“ braucht einen Projektnamen."_s << u""_s;
        QTest::newRow("a run's option without --run")
                << QStringList{u"--harvest"_s} << 2 << u""_s
                << u"skervan: Die Option „--harvest“ gilt nur mit „--run“."_s << u""_s;
        QTest::newRow("--changed-only with --all")
                << QStringList{u"--run"_s, u"p"_s, u"--changed-only"_s, u"--all"_s} << 2 << u""_s
                << u"skervan: „--changed-only“ und „--all“ schließen einander aus."_s << u""_s;
        QTest::newRow("--service without a value") << QStringList{u"--run"_s, u"p"_s, u"--service"_s} << 2 << u""_s
                                                   << u"skervan: Nach „--service“ fehlt der Wert."_s << u""_s;
        // --run takes exactly one value: "p" is the project and "q" is left over, not joined to
        // the name.
        QTest::newRow("a stray argument beside --run") << QStringList{u"--run"_s, u"p"_s, u"q"_s} << 2 << u""_s
                                                       << u"skervan: Unerwartetes Argument „q“."_s << u""_s;
    }

    void parse()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QString, out);
        QFETCH(QString, errFirstLine);
        QFETCH(QString, workspace);

        // The program's name stands in front, as in argv, so the row's arguments begin at index 1.
        const CommandLine line = ParseCommandLine(QStringList{QStringLiteral("skervan")} + arguments);
        // An empty optional becomes -1, the rows' mark for a call that goes on to open the window.
        QCOMPARE(line.exitCode.value_or(-1), exitCode);
        QCOMPARE(line.standardOutput, out);
        // Field 0 is the message, or empty when nothing was written. Field 1 is the line between,
        // and the usage compared below starts at field 2.
        QCOMPARE(line.standardError.section(u'\n', 0, 0), errFirstLine);
        // A wrong call shows the usage after the problem.
        if (exitCode == 2)
            QCOMPARE(line.standardError.section(u'\n', 2), HelpText);
        QCOMPARE(line.workspace, workspace);
    }

    // What an unattended run is asked for.
    void parseRun_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("project");
        QTest::addColumn<QString>("service");
        QTest::addColumn<bool>("harvest");
        // Three states in one int: 1 for --changed-only, 0 for --all, -1 for neither. "Neither"
        // has to stay distinct from --all, because the settings of the project's last run then
        // choose the mode.
        QTest::addColumn<int>("changedOnly"); // -1: not given
        QTest::addColumn<bool>("quiet");
        QTest::newRow("the project alone")
                << QStringList{u"--run"_s, u"Mein Blog"_s} << u"Mein Blog"_s << u""_s << false << -1 << false;
        // Mixes the "--run=p" form with separate values. The service stays the text "2"; parsing
        // does not look it up in the services list.
        QTest::newRow("every option")
                << QStringList{u"--run=p"_s,        u"--service"_s, u"2"_s,           u"--harvest"_s,
                               u"--changed-only"_s, u"--quiet"_s,   u"--workspace"_s, u"/w"_s}
                << u"p"_s << u"2"_s << true << 1 << true;
        QTest::newRow("--all") << QStringList{u"--run"_s, u"p"_s, u"--all"_s, u"--service=http://d/"_s} << u"p"_s
                               << u"http://d/"_s << false << 0 << false;
    }
    void parseRun()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, changedOnly);
        const CommandLine line = ParseCommandLine(QStringList{QStringLiteral("skervan")} + arguments);
        QVERIFY(!line.exitCode);
        QTEST(line.run.value_or(u"<none>"_s), "project");
        QTEST(line.service, "service");
        QTEST(line.harvest, "harvest");
        QCOMPARE(line.changedOnly ? int(*line.changedOnly) : -1, changedOnly);
        QTEST(line.quiet, "quiet");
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

        QTest::newRow("--help") << QStringList{u"--help"_s} << 0 << HelpText << u""_s;
        QTest::newRow("--version") << QStringList{u"--version"_s} << 0 << u"skervan 0.2\n"_s << u""_s;
        QTest::newRow("unknown option") << QStringList{u"--nope"_s} << 2 << u""_s
                                        << u"skervan: Unbekannte Option „--nope“."_s;
    }

    void program()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QString, out);
        QFETCH(QString, errFirstLine);

        // Declared before the process, so it is destroyed after it: a program still running is
        // killed before its folder is removed.
        QTemporaryDir dir;
        const QString root = dir.path() + u'/';
        QVERIFY(QDir().mkpath(root + QStringLiteral("prog")));
        QVERIFY(QDir().mkpath(root + QStringLiteral("home")));
        // The program's own folder can serve as its workspace when writable. Running a copy from
        // here brings files written beside the binary under root, where the listing at the end
        // finds them.
        QVERIFY(QFile::copy(QStringLiteral(SKERVAN_BINARY), root + QStringLiteral("prog/skervan")));

        QProcess program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        // Set explicitly, since an inherited value such as "offscreen" would let a window open
        // unnoticed. With xcb and no DISPLAY, Qt cannot start its platform and aborts.
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("HOME"), root + QStringLiteral("home"));
        // An inherited value would take precedence over HOME and lead data files out of root, past
        // the final check.
        env.remove(QStringLiteral("XDG_DATA_HOME"));
        program.setProcessEnvironment(env);
        program.setWorkingDirectory(root + QStringLiteral("home"));
        program.start(root + QStringLiteral("prog/skervan"), arguments);
        // Also false when the program could not be started, so no separate wait for the start is
        // needed.
        QVERIFY(program.waitForFinished(ProgramTimeoutMs));
        // Checked before the exit code, which means something only after a normal exit.
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), exitCode);
        QCOMPARE(QString::fromUtf8(program.readAllStandardOutput()), out);
        QCOMPARE(QString::fromUtf8(program.readAllStandardError()).section(u'\n', 0, 0), errFirstLine);
        // Exactly the two folders and the copied binary may exist. A file written to the home
        // folder would add an entry beginning with "home/".
        QCOMPARE(entriesBelow(root), QStringList({u"home"_s, u"prog"_s, u"prog/skervan"_s}));
    }
};

// Creates a QCoreApplication, so the test itself needs no display either.
QTEST_GUILESS_MAIN(tst_CommandLine)
#include "tst_commandline.moc"
