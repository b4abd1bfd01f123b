/*
 * Tests for a run record kept as a semicolon-separated UTF-8 file. The pure functions for a line,
 * a field and a time are checked first, each with a table of rows. Then come appends to real files
 * in a temporary directory, including failed writes, and then the reader on bytes given by hand.
 * The last test sends fields through the writer and back through the reader, so the quoting, the
 * apostrophe guard and the cut must agree on both sides. Error texts are compared word for word
 * and end in the system's own message, so they depend on the locale set before the first test.
 */
#include "common/apperror.h"
#include "support/rawfile.h"
#include "workspace/runrecord.h"

#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

#include <sys/resource.h>

#include <clocale>
#include <csignal>

using namespace workspace;

namespace {

// A new file starts with these 37 bytes: the three-byte UTF-8 mark and a 34-byte header line with
// its CR LF. The expected contents below are built on them, so a change to the header must be made
// here too.
const QByteArray Head = "\xEF\xBB\xBFZeit;Dienst;URL;Ergebnis;Meldung\r\n";

// Runs the action and turns its outcome into text that a test can compare. Exceptions other than
// AppError pass through and fail the test.
QString errorOf(const std::function<void()> &action)
{
    try {
        action();
    } catch (const AppError &e) {
        return e.message();
    }
    // A text no real message equals, so an action that wrongly succeeds fails the comparison and
    // shows why.
    return QStringLiteral("<no error>");
}

// Every row the reader hands on, its fields as text.
QList<QStringList> readRows(const QByteArray &bytes)
{
    QList<QStringList> rows;
    // The callback gets views, not strings. fromUtf8 copies each one, so the collected rows hold
    // no pointer into the bytes being read.
    ReadRunRecord(bytes, [&rows](const QList<QByteArrayView> &fields) {
        QStringList row;
        for (const QByteArrayView field : fields)
            row << QString::fromUtf8(field);
        rows << row;
    });
    return rows;
}

} // namespace

class tst_RunRecord : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this slot once, ahead of all the others. Without it "Is a directory" or "File
    // too large" could come in the language of the machine.
    void initTestCase()
    {
        // The system's error texts in the words the rows expect.
        std::setlocale(LC_MESSAGES, "C");
    }

    // Each row pairs a list of fields with the exact bytes of its line. Quotes appear just where a
    // semicolon or a double quote makes them necessary.
    void line_data()
    {
        QTest::addColumn<QStringList>("fields");
        QTest::addColumn<QByteArray>("line");
        QTest::newRow("plain") << QStringList{"2026-12-18T19:02:03+01:00", "http://d/", "http://a/", "angenommen", "ok"}
                               << QByteArray("2026-12-18T19:02:03+01:00;http://d/;http://a/;angenommen;ok\r\n");
        QTest::newRow("empty fields") << QStringList{"a", "", ""} << QByteArray("a;;\r\n");
        QTest::newRow("semicolon") << QStringList{"a;b", "c"} << QByteArray("\"a;b\";c\r\n");
        // Inner quotes are doubled and the whole field is wrapped, so the line ends in three
        // quotes: two for the one after hallo, one to close the field.
        QTest::newRow("double quote") << QStringList{"sag \"hallo\""} << QByteArray("\"sag \"\"hallo\"\"\"\r\n");
        // One request, one line: breaks become blanks, as in the log.
        QTest::newRow("CR LF inside") << QStringList{"Socket Error # 10061\r\nConnection refused.", "x"}
                                      << QByteArray("Socket Error # 10061 Connection refused.;x\r\n");
        QTest::newRow("lone LF and lone CR") << QStringList{"a\nb", "c\rd"} << QByteArray("a b;c d\r\n");
        // CR LF counts as one break and gives one blank. In the reverse order the two characters
        // are separate breaks and give two.
        QTest::newRow("LF CR is two breaks") << QStringList{"a\n\rb"} << QByteArray("a  b\r\n");
        // The break is gone before quoting is decided, so it is the semicolon that brings the
        // quotes here, not the break.
        QTest::newRow("break and semicolon") << QStringList{"a\r\nb;c"} << QByteArray("\"a b;c\"\r\n");
        QTest::newRow("comma is no separator") << QStringList{"a,b"} << QByteArray("a,b\r\n");
        // The literal is split because a hex escape takes in every hex digit that follows: \x9F
        // directly before an e would be read as \x9Fe.
        QTest::newRow("umlauts as UTF-8") << QStringList{"Grüße"}
                                          << QByteArray("Gr\xC3\xBC\xC3\x9F"
                                                        "e\r\n");
        // A field starting with =, +, -, @ or a tab gets an apostrophe in front. The guard goes
        // inside the quotes, as the first field shows, where the inner double quotes force quoting
        // as well.
        QTest::newRow("formula from a service")
                << QStringList{"=HYPERLINK(\"http://x/\")", "+1", "-2", "@A1", "\tx"}
                << QByteArray("\"'=HYPERLINK(\"\"http://x/\"\")\";'+1;'-2;'@A1;'\tx\r\n");
        // The guard looks at the start of the field alone; signs further in stay as they are.
        QTest::newRow("formula sign inside a field") << QStringList{"a=b-c"} << QByteArray("a=b-c\r\n");
        // One "'" more, so that reading drops one and gets the field back.
        QTest::newRow("apostrophes before a formula") << QStringList{"'=1", "''-2"} << QByteArray("''=1;'''-2\r\n");
        // With no formula sign behind it, an apostrophe is ordinary text and gets no second one.
        QTest::newRow("apostrophe before text") << QStringList{"'x", "'"} << QByteArray("'x;'\r\n");
    }
    void line()
    {
        QFETCH(QStringList, fields);
        QFETCH(QByteArray, line);
        QCOMPARE(RunRecordLine(fields), line);
    }

    // At most 1,000 characters of a field, counted in code points, never
    // cut inside one.
    void fieldCut_data()
    {
        // One code point outside the basic plane, held by QString as two units. It tells counting
        // characters apart from counting QChars.
        const QString emoji = QStringLiteral("\U0001F600");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("written");
        QTest::newRow("at the limit") << QString(1000, u'x') << QString(1000, u'x');
        QTest::newRow("one past the limit") << QString(1001, u'x') << QString(1000, u'x') + "… (1 Zeichen mehr)";
        // The note gives what was left out, 65536 - 1000 = 64536, and comes on top of the 1,000
        // characters kept.
        QTest::newRow("64 KiB message") << QString(65536, u'x') << QString(1000, u'x') + "… (64536 Zeichen mehr)";
        // 999 + 1 = 1000 code points, though size() says 1001, so nothing is cut.
        QTest::newRow("pair as the last character") << QString(999, u'x') + emoji << QString(999, u'x') + emoji;
        QTest::newRow("pair at the cut") << QString(999, u'x') + emoji + "yz"
                                         << QString(999, u'x') + emoji + "… (2 Zeichen mehr)";
        // Two characters are dropped, not four: the count in the note is in code points as well.
        QTest::newRow("pair behind the cut")
                << QString(1000, u'x') + emoji + emoji << QString(1000, u'x') + "… (2 Zeichen mehr)";
        // Flattened, the field has 998 + 1 + 2 = 1001 characters, so one is cut. Counting CR and
        // LF separately would give 1002 and lose the a too.
        QTest::newRow("breaks flattened first")
                << QString(998, u'x') + "\r\nab" << QString(998, u'x') + " a… (1 Zeichen mehr)";
    }
    void fieldCut()
    {
        QFETCH(QString, field);
        QFETCH(QString, written);
        QCOMPARE(RunRecordField(field), written);
    }

    // The offset is always written as sign, hours and minutes, taken from the zone of the given
    // time and not from the machine's.
    void time_data()
    {
        QTest::addColumn<QDateTime>("time");
        QTest::addColumn<QString>("text");
        QTest::newRow("+01:00") << QDateTime(QDate(2026, 12, 18), QTime(19, 2, 3), QTimeZone(3600))
                                << "2026-12-18T19:02:03+01:00";
        // -19800 seconds are -(5 * 3600 + 30 * 60). The minutes carry no sign of their own.
        QTest::newRow("-05:30") << QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5), QTimeZone(-19800))
                                << "2026-01-02T03:04:05-05:30";
        // Offset zero is written as +00:00, not as Z.
        QTest::newRow("UTC") << QDateTime(QDate(2026, 6, 30), QTime(23, 59, 59), QTimeZone(0))
                             << "2026-06-30T23:59:59+00:00";
        // The offset is the one valid on that date: in July, Berlin has summer time, so +02:00.
        QTest::newRow("a zone with its rules")
                << QDateTime(QDate(2026, 7, 1), QTime(8, 0), QTimeZone("Europe/Berlin")) << "2026-07-01T08:00:00+02:00";
    }
    void time()
    {
        QFETCH(QDateTime, time);
        QFETCH(QString, text);
        QCOMPARE(RunRecordTime(time), text);
    }

    // The mark and the header once, when the file is new; each line is in
    // the file as soon as it is appended, and later runs append behind.
    void appendAcrossRuns()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("protokoll.csv");
        {
            RunRecord run(path);
            run.append({"t1", "s", "http://a/", "angenommen", ""});
            // Read while the record still exists, so a line held back in a buffer until
            // destruction would fail here.
            QCOMPARE(readRaw(path), Head + "t1;s;http://a/;angenommen;\r\n");
            run.append({"t2", "s", "http://b/", "abgelehnt", "zu viele"});
            QCOMPARE(readRaw(path), Head + "t1;s;http://a/;angenommen;\r\nt2;s;http://b/;abgelehnt;zu viele\r\n");
        }
        // A second record on the same path stands for a later run. It must find the file non-empty
        // and add neither mark nor header again.
        RunRecord(path).append({"t3", "s", "http://c/", "Fehler", "x;y"});
        QCOMPARE(readRaw(path),
                 Head
                         + "t1;s;http://a/;angenommen;\r\n"
                           "t2;s;http://b/;abgelehnt;zu viele\r\n"
                           "t3;s;http://c/;Fehler;\"x;y\"\r\n");
    }

    // An empty file counts as new; a file with lines of its own is kept.
    void existingFile_data()
    {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QByteArray>("after");
        QTest::newRow("empty") << QByteArray("") << Head + "t;s;u;Fehler;m\r\n";
        // Neither mark nor header is put into a file that already has content, even if it never
        // had them.
        QTest::newRow("edited by hand") << QByteArray("alt\r\n") << QByteArray("alt\r\nt;s;u;Fehler;m\r\n");
    }
    void existingFile()
    {
        QFETCH(QByteArray, before);
        QFETCH(QByteArray, after);
        QTemporaryDir dir;
        const QString path = dir.filePath("protokoll.csv");
        writeRaw(path, before);
        RunRecord(path).append({"t", "s", "u", "Fehler", "m"});
        QCOMPARE(readRaw(path), after);
    }

    // Construction and append both run inside errorOf, so the test holds whichever of them reports
    // the failure.
    void unwritable()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("protokoll.csv");
        QVERIFY(QDir().mkpath(path)); // a folder in its place
        const QString error = errorOf([&] { RunRecord(path).append({"t", "s", "u", "Fehler", "m"}); });
        QCOMPARE(error, "Datei \"" + path + "\" kann nicht erstellt werden. Is a directory");
    }

    // A full file system, as a file size limit makes it: the write fails or
    // stops short (EFBIG), the file is cut back to what it was, the error
    // names the cause, and the next line that fits is whole.
    void fullDisk_data()
    {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<int>("roomBytes");
        QTest::newRow("new file, nothing fits") << QByteArray() << 0;
        // 40 bytes take the 37 of the header and three of the line. The file must still end up
        // empty, not with a header alone.
        QTest::newRow("new file, the header fits") << QByteArray() << 40;
        QTest::newRow("stops inside the URL") << Head + "t1;s;http://a/;angenommen;\r\n" << 12;
        QTest::newRow("nothing fits") << Head + "t1;s;http://a/;angenommen;\r\n" << 0;
    }
    void fullDisk()
    {
        QFETCH(QByteArray, before);
        QFETCH(int, roomBytes);
        QTemporaryDir dir;
        const QString path = dir.filePath("protokoll.csv");
        writeRaw(path, before);
        const QStringList fields{"t2", "s", "http://www.example.org/seite", "Fehler", "m"};

        RunRecord run(path);
        rlimit saved{};
        QVERIFY(getrlimit(RLIMIT_FSIZE, &saved) == 0);
        // By default SIGXFSZ ends the process. Ignored, it lets the write fail with EFBIG, which
        // the record can report.
        const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        // QVERIFY returns from the function when it fails. The guard then puts back limit and
        // handler, which belong to the whole process and would otherwise spoil later tests.
        auto restore = qScopeGuard([&] {
            setrlimit(RLIMIT_FSIZE, &saved);
            std::signal(SIGXFSZ, previousHandler);
        });
        rlimit limit = saved;
        // Only the soft limit is lowered. An unprivileged process could not raise the hard limit
        // again afterwards.
        limit.rlim_cur = rlim_t(before.size() + roomBytes);
        QVERIFY(setrlimit(RLIMIT_FSIZE, &limit) == 0);
        const QString error = errorOf([&] { run.append(fields); });
        // Restored by hand before the comparisons, since the second append needs the room. The
        // limit goes first, so that no write meets it with the default handler back in place.
        restore.dismiss();
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, previousHandler);

        QCOMPARE(error, "Datei \"" + path + "\" kann nicht erstellt werden. File too large");
        QCOMPARE(readRaw(path), before);
        // The same object is used again: a failed append must leave it usable. If the file was
        // empty before, the mark and header are due again with this line.
        run.append(fields);
        QCOMPARE(readRaw(path), (before.isEmpty() ? Head : before) + "t2;s;http://www.example.org/seite;Fehler;m\r\n");
    }

    // A device that is always full, through the same file API.
    void deviceFull()
    {
        // Writes to this Linux device fail with ENOSPC. It can't be cut back like a normal file,
        // and the message must still name the full device as the cause.
        if (!QFile::exists("/dev/full"))
            QSKIP("no /dev/full");
        const QString error = errorOf([] { RunRecord("/dev/full").append({"t", "s", "u", "Fehler", "m"}); });
        QCOMPARE(error, QString("Datei \"/dev/full\" kann nicht erstellt werden. No space left on device"));
    }

    // Bytes as they may be found in a file, including ones the writer doesn't produce, and the
    // rows expected from them. Mark and header never show up as a row when they open the file.
    void read_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QList<QStringList>>("rows");
        QTest::newRow("as written") << Head + "t1;s;http://a/;angenommen;\r\nt2;s;http://b/;abgelehnt;zu viele\r\n"
                                    << QList<QStringList>{{"t1", "s", "http://a/", "angenommen", ""},
                                                          {"t2", "s", "http://b/", "abgelehnt", "zu viele"}};
        QTest::newRow("nothing") << QByteArray() << QList<QStringList>{};
        QTest::newRow("the mark alone") << QByteArray("\xEF\xBB\xBF") << QList<QStringList>{};
        QTest::newRow("no mark, no header") << QByteArray("a;b\r\n") << QList<QStringList>{{"a", "b"}};
        QTest::newRow("a header line later is a row")
                << QByteArray("a\r\nZeit;Dienst;URL;Ergebnis;Meldung\r\n")
                << QList<QStringList>{{"a"}, {"Zeit", "Dienst", "URL", "Ergebnis", "Meldung"}};
        QTest::newRow("quoted fields") << QByteArray("\"a;b\";\"sag \"\"hallo\"\"\";\"\";c\r\n")
                                       << QList<QStringList>{{"a;b", "sag \"hallo\"", "", "c"}};
        QTest::newRow("line break in quotes, as earlier versions wrote")
                << Head + "t1;s;u;Fehler;\"Socket Error # 10061\r\nConnection refused.\"\r\nt2;s;u;angenommen;\r\n"
                << QList<QStringList>{{"t1", "s", "u", "Fehler", "Socket Error # 10061\r\nConnection refused."},
                                      {"t2", "s", "u", "angenommen", ""}};
        // Exactly one apostrophe is dropped, so ''=6 becomes '=6. In the last field the quotes are
        // undone first, and then the guard behind them is seen.
        QTest::newRow("guarded formulas")
                << QByteArray("'=1;'+2;'-3;'@4;'\t5;''=6;\"'=HYPERLINK(\"\"x\"\")\"\r\n")
                << QList<QStringList>{{"=1", "+2", "-3", "@4", "\t5", "'=6", "=HYPERLINK(\"x\")"}};
        // The apostrophe goes only when a formula sign follows, directly or after further
        // apostrophes. Here none does, so all three fields stay whole.
        QTest::newRow("apostrophes that guard nothing")
                << QByteArray("'x;';''\r\n") << QList<QStringList>{{"'x", "'", "''"}};
        QTest::newRow("LF, CR and no break at the end")
                << QByteArray("a\nb\rc\r\nd") << QList<QStringList>{{"a"}, {"b"}, {"c"}, {"d"}};
        QTest::newRow("empty lines skipped") << QByteArray("\r\n\r\na\r\n\n\r\n") << QList<QStringList>{{"a"}};
        // Separators alone make a row: two semicolons are three empty fields. A trailing semicolon
        // yields a last empty field even without a line break.
        QTest::newRow("empty fields") << QByteArray(";;\r\na;") << QList<QStringList>{{"", "", ""}, {"a", ""}};
        // A quote opens a quoted field only as its first character; later on it is plain text.
        QTest::newRow("quote inside a plain field") << QByteArray("a\"b;c\r\n") << QList<QStringList>{{"a\"b", "c"}};
        // The doubled quote gives one, the next closes the field, and the c behind it is still
        // added up to the semicolon.
        QTest::newRow("bytes behind a closing quote")
                << QByteArray("\"a\"\"b\"c;d\r\n") << QList<QStringList>{{"a\"bc", "d"}};
        // A line torn inside a quoted field, with no quote behind to close
        // it: the quote ends at its line's end, and the lines behind are
        // read as they are.
        QTest::newRow("quote open to the end")
                << Head + "t1;s;u;Fehler;\"Socket Err\r\nt2;s;u;angenommen;ok\r\nt3;s;u;Fehler;\"\"\r\n"
                << QList<QStringList>{{"t1", "s", "u", "Fehler", "Socket Err"},
                                      {"t2", "s", "u", "angenommen", "ok"},
                                      {"t3", "s", "u", "Fehler", ""}};
        QTest::newRow("umlauts") << QByteArray("Gr\xC3\xBC\xC3\x9F"
                                               "e;x\r\n")
                                 << QList<QStringList>{{"Grüße", "x"}};
    }
    void read()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QList<QStringList>, rows);
        QCOMPARE(readRows(bytes), rows);
    }

    // What the record writes, the reader gives back: line breaks as blanks
    // and long fields cut, everything else as it was.
    void writtenAndRead()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("protokoll.csv");
        const QStringList fields{
                "2026-12-18T19:02:03+01:00", "http://d/?a=1;b=2", "http://a/\"x\"", "=SUMME(A1)", "'@x",
                "Zeile 1\r\nZeile 2",        QString(1001, u'ü')};
        RunRecord(path).append(fields);
        // The shortest cases for the guard: a sign alone and an apostrophe alone must both come
        // back unchanged, as must an empty field.
        RunRecord(path).append({"t", "", "-", "'", "\U0001F600"});
        // The parentheses around the list keep the preprocessor from taking its commas as
        // separators between macro arguments.
        QCOMPARE(readRows(readRaw(path)),
                 (QList<QStringList>{{"2026-12-18T19:02:03+01:00", "http://d/?a=1;b=2", "http://a/\"x\"", "=SUMME(A1)",
                                      "'@x", "Zeile 1 Zeile 2", QString(1000, u'ü') + "… (1 Zeichen mehr)"},
                                     {"t", "", "-", "'", "\U0001F600"}}));
    }
};

// Supplies main with a QCoreApplication and no GUI. The moc output is included below because the
// Q_OBJECT class is declared in a source file, not in a header.
QTEST_GUILESS_MAIN(tst_RunRecord)
#include "tst_runrecord.moc"
