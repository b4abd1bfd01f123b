/*
 * Feeds literal bytes and texts through the load, decode, encode and save functions for line lists
 * and compares the exact result, so line breaks, byte order marks, the choice between Windows-1252
 * and UTF-8 and the error messages are pinned down to the byte. A slot ending in _data supplies
 * the rows, and the slot of the same name without that ending runs once per row. The class
 * inherits one TestFolder, which all slots and rows share, so files of earlier rows are still
 * there and setup has to tolerate them. Text is passed either with its breaks in place, with a
 * separator character, or as a list of lines, and these forms differ in how the end of the file
 * comes out.
 */
#include "common/apperror.h"
#include "support/filesizelimit.h"
#include "support/rawfile.h"
#include "workspace/linelistfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <clocale>

using namespace workspace;

// Files named plainly are in the test's own folder (TestFolder).
class tst_LineListFile : public QObject, private TestFolder
{
    Q_OBJECT

private slots:
    // Bytes of a file -> lines seen, and the bytes it is written back as, both
    // as an item list and as a text list.
    void readAndWriteBack_data()
    {
        // The two output columns differ in the last break. A list closes every entry with CR LF,
        // while a text keeps the end it had: "a\nb" becomes "a\r\nb\r\n" as items but "a\r\nb" as
        // text.
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QByteArray>("asItemList");
        QTest::addColumn<QByteArray>("asTextList");

        // The final break ends the second line and opens no third one, so two breaks give two
        // lines.
        QTest::newRow("crlf") << QByteArray("a\r\nb\r\n") << QStringList{"a", "b"} << QByteArray("a\r\nb\r\n")
                              << QByteArray("a\r\nb\r\n");
        QTest::newRow("lf-no-final-break")
                << QByteArray("a\nb") << QStringList{"a", "b"} << QByteArray("a\r\nb\r\n") << QByteArray("a\r\nb");
        QTest::newRow("lone-cr") << QByteArray("a\rb\r") << QStringList{"a", "b"} << QByteArray("a\r\nb\r\n")
                                 << QByteArray("a\r\nb\r\n");
        // The first CR is followed by another CR, so it is a break of its own; the second pairs
        // with the LF. Two breaks leave one empty line between a and b.
        QTest::newRow("cr-cr-lf") << QByteArray("a\r\r\nb") << QStringList{"a", "", "b"} << QByteArray("a\r\n\r\nb\r\n")
                                  << QByteArray("a\r\n\r\nb");
        // CR LF counts as a pair in that order alone. LF then CR are two breaks with an empty line
        // between them.
        QTest::newRow("lf-cr-is-two-breaks") << QByteArray("a\n\rb") << QStringList{"a", "", "b"}
                                             << QByteArray("a\r\n\r\nb\r\n") << QByteArray("a\r\n\r\nb");
        // One break makes one empty entry, which is different from the next row, where no bytes
        // make no entries. Both survive the way back: "\r\n" here, nothing there.
        QTest::newRow("only-crlf") << QByteArray("\r\n") << QStringList{""} << QByteArray("\r\n") << QByteArray("\r\n");
        QTest::newRow("empty") << QByteArray() << QStringList{} << QByteArray() << QByteArray();
        // The mark is taken off before the text is looked at, so nothing is left to make a line
        // of. The mark is not written back either, since an empty text needs no UTF-8.
        QTest::newRow("only-utf8-mark") << QByteArray("\xEF\xBB\xBF") << QStringList{} << QByteArray() << QByteArray();
        QTest::newRow("only-utf16-mark") << QByteArray("\xFF\xFE") << QStringList{} << QByteArray() << QByteArray();
        QTest::newRow("blank-line-is-entry") << QByteArray("a\r\n\r\nb\r\n") << QStringList{"a", "", "b"}
                                             << QByteArray("a\r\n\r\nb\r\n") << QByteArray("a\r\n\r\nb\r\n");
        // The length is passed because the constructor without one would stop at the NUL. Reading
        // does stop there, so c and d are dropped and b is a last line without a break.
        QTest::newRow("nul-ends-text") << QByteArray("a\r\nb\0c\r\nd", 10) << QStringList{"a", "b"}
                                       << QByteArray("a\r\nb\r\n") << QByteArray("a\r\nb");
        // The literal is split before the e because a hex escape takes in every hex digit that
        // follows. The UTF-8 pair C3 9F is written back as the single byte DF and without a mark,
        // since the whole text fits Windows-1252.
        QTest::newRow("utf8-mark") << QByteArray("\xEF\xBB\xBFstra\xC3\x9F"
                                                 "e\r\n")
                                   << QStringList{u"straße"_qs}
                                   << QByteArray("stra\xDF"
                                                 "e\r\n")
                                   << QByteArray("stra\xDF"
                                                 "e\r\n");
        // Without a mark the bytes are still read as UTF-8 when they are valid UTF-8: C3 9F gives
        // one ß, not the two characters Windows-1252 has for these bytes.
        QTest::newRow("utf8-without-mark") << QByteArray("stra\xC3\x9F"
                                                         "e")
                                           << QStringList{u"straße"_qs}
                                           << QByteArray("stra\xDF"
                                                         "e\r\n")
                                           << QByteArray("stra\xDF"
                                                         "e");
        // DF would have to be followed by a continuation byte in UTF-8, and e is none, so the file
        // is read as Windows-1252, where 80 is the euro sign.
        QTest::newRow("cp1252-not-utf8") << QByteArray("stra\xDF"
                                                       "e \x80")
                                         << QStringList{u"straße €"_qs}
                                         << QByteArray("stra\xDF"
                                                       "e \x80\r\n")
                                         << QByteArray("stra\xDF"
                                                       "e \x80");
        // Windows-1252 assigns no character to 81. The byte passes through as U+0081, so a file
        // holding it is not damaged by loading and saving.
        QTest::newRow("cp1252-undefined-byte-roundtrips") << QByteArray("x\x81y") << QStringList{u"x\u0081y"_qs}
                                                          << QByteArray("x\x81y\r\n") << QByteArray("x\x81y");
        // Ten bytes: the mark FF FE and four units of two bytes, low byte first. The zero bytes
        // inside the units do not end the text.
        QTest::newRow("utf16le") << QByteArray("\xFF\xFE"
                                               "a\0\r\0\n\0\xDF\0",
                                               10)
                                 << QStringList{"a", u"ß"_qs} << QByteArray("a\r\n\xDF\r\n") << QByteArray("a\r\n\xDF");
        // Seven bytes: the mark, the units for a and LF, and a single x that is half a unit and is
        // dropped.
        QTest::newRow("utf16be-odd-byte")
                << QByteArray("\xFE\xFF\0a\0\nx", 7) << QStringList{"a"} << QByteArray("a\r\n") << QByteArray("a\r\n");
        // Here a whole unit is zero, and that does end the text, so b is not read.
        QTest::newRow("utf16le-nul") << QByteArray("\xFF\xFE"
                                                   "a\0\0\0b\0",
                                                   8)
                                     << QStringList{"a"} << QByteArray("a\r\n") << QByteArray("a");
        // Ж has no place in Windows-1252, so the whole file is written as UTF-8, with the mark in
        // front.
        QTest::newRow("cyrillic-kept-as-utf8")
                << QByteArray("\xEF\xBB\xBF\xD0\x96\n") << QStringList{u"Ж"_qs}
                << QByteArray("\xEF\xBB\xBF\xD0\x96\r\n") << QByteArray("\xEF\xBB\xBF\xD0\x96\r\n");
        // The input has no mark, the output has one. The character is a surrogate pair in the
        // QString and must come out as one sequence of four bytes.
        QTest::newRow("emoji-kept-as-utf8")
                << QByteArray("\xF0\x9F\x98\x80") << QStringList{u"\U0001F600"_qs}
                << QByteArray("\xEF\xBB\xBF\xF0\x9F\x98\x80\r\n") << QByteArray("\xEF\xBB\xBF\xF0\x9F\x98\x80");
        // Long ASCII runs with Windows-1252 characters at and across the
        // ends of 16-character blocks.
        QTest::newRow("cp1252-between-long-ascii-runs")
                << QByteArray("http://example.org/\xE4"
                              "0123456789abcde\x80"
                              "0123456789abcdef\x9F\r\nx")
                << QStringList{u"http://example.org/ä0123456789abcde€0123456789abcdefŸ"_qs, "x"}
                << QByteArray("http://example.org/\xE4"
                              "0123456789abcde\x80"
                              "0123456789abcdef\x9F\r\nx\r\n")
                << QByteArray("http://example.org/\xE4"
                              "0123456789abcde\x80"
                              "0123456789abcdef\x9F\r\nx");
        // Twenty ASCII characters come before the one that forces UTF-8, so the choice falls after
        // a full block of sixteen, and the mark must still stand at the very start.
        QTest::newRow("long-ascii-run-then-utf8-only") << QByteArray("\xEF\xBB\xBF"
                                                                     "0123456789abcdef0123\xD0\x96")
                                                       << QStringList{u"0123456789abcdef0123Ж"_qs}
                                                       << QByteArray("\xEF\xBB\xBF"
                                                                     "0123456789abcdef0123\xD0\x96\r\n")
                                                       << QByteArray("\xEF\xBB\xBF"
                                                                     "0123456789abcdef0123\xD0\x96");
    }

    // The loaded text takes two ways back to disk, once split into lines and once as it is. Both
    // results are then loaded again, which shows that a change of encoding or of the last break
    // alters no line.
    void readAndWriteBack()
    {
        QFETCH(QByteArray, file);
        QFETCH(QStringList, lines);
        QFETCH(QByteArray, asItemList);
        QFETCH(QByteArray, asTextList);

        writeRaw("in.txt", file);
        const QString text = LoadLineListFile(path("in.txt"));
        QCOMPARE(TextListLines(text), lines);
        // The one-pass decoding into LF lines reads the same text.
        QCOMPARE(DecodeLineListToLf(file), QString(text).replace(u"\r\n"_qs, u"\n"_qs));

        // The list overload knows nothing of how the file ended and closes its last entry too.
        SaveLineListFile(path("items.txt"), TextListLines(text));
        QCOMPARE(readRaw("items.txt"), asItemList);
        SaveLineListFile(path("text.txt"), text);
        QCOMPARE(readRaw("text.txt"), asTextList);

        // What was written reads back as the same lines.
        QCOMPARE(TextListLines(LoadLineListFile(path("items.txt"))), lines);
        QCOMPARE(TextListLines(LoadLineListFile(path("text.txt"))), lines);
    }

    void openError()
    {
        // The detour through "sub/.." tells the path as passed from the cleaned path that the
        // message has to name.
        const QString missing = path("sub/../missing.txt");
        try {
            // A load that does not throw reaches QFAIL, which ends the slot as failed; without it
            // the test would pass with nothing checked.
            LoadLineListFile(missing);
            QFAIL("no error");
        } catch (const AppError &e) {
            const QString expected
                    = u"Datei "_qs + QDir::cleanPath(root() + "/missing.txt") + u" kann nicht geöffnet werden. "_qs;
            // Just the start is compared, since the wording behind it comes from the system.
            QVERIFY2(e.message().startsWith(expected), qPrintable(e.message()));
            QVERIFY(!e.message().endsWith('.'));
            QVERIFY(e.message().size() > expected.size()); // carries the system's description
        }
    }

    // A text box's lines, separated by U+2029, written as the same text with
    // CR LF breaks would be.
    void encodeSeparated_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("empty") << "" << QByteArray();
        QTest::newRow("one-line") << "http://a/" << QByteArray("http://a/");
        QTest::newRow("two-lines") << "http://a/\u2029http://b/" << QByteArray("http://a/\r\nhttp://b/");
        // A separator at the end is a break like the others and is written; in the row before,
        // nothing follows b and nothing is added.
        QTest::newRow("final-break") << "a\u2029" << QByteArray("a\r\n");
        QTest::newRow("only-breaks") << "\u2029\u2029" << QByteArray("\r\n\r\n");
        // The separator is the character at index 20, behind a first run of sixteen that needs no
        // change.
        QTest::newRow("break-behind-a-long-run")
                << "0123456789abcdefghij\u2029k" << QByteArray("0123456789abcdefghij\r\nk");
        // The separators stand at index 3 and 21 and the ü at index 11, so the first sixteen
        // characters hold a break as well as a character beyond ASCII.
        QTest::newRow("breaks-in-both-halves-of-a-block")
                << "abc\u2029efghijk\u00FCmnopqrstu\u2029" << QByteArray("abc\r\nefghijk\xFCmnopqrstu\r\n");
        // With U+2029 as the separator, CR is ordinary text and is written bare, not completed to
        // CR LF. U+2028 is no break either, and as Windows-1252 lacks it the output is UTF-8.
        QTest::newRow("cr-and-u2028-are-characters") << "a\rb\u2028\u2029"
                                                     << QByteArray("\xEF\xBB\xBF"
                                                                   "a\rb\xE2\x80\xA8\r\n");
        QTest::newRow("windows-1252") << "Gr\u00FC\u00DFe\u2029\u20AC"
                                      << QByteArray("Gr\xFC\xDF"
                                                    "e\r\n\x80");
        QTest::newRow("beyond-windows-1252") << "\u0142\u2029x\u2029" << QByteArray("\xEF\xBB\xBF\xC5\x82\r\nx\r\n");
        // In Windows-1252 this would be DC 97, which is also a valid UTF-8 pair and would read
        // back as one other character. The text therefore goes out as UTF-8 with a mark although
        // both characters fit the code page.
        QTest::newRow("windows-1252-that-reads-as-utf8")
                << "\u00DC\u2014\u2029" << QByteArray("\xEF\xBB\xBF\xC3\x9C\xE2\x80\x94\r\n");
    }

    void encodeSeparated()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, bytes);
        QCOMPARE(EncodeLineListText(text, u'\u2029'), bytes);
    }

    // A file's bytes into the text box's form: every break LF, in one pass
    // for ASCII; runs of 16 bytes with their CR at either end of a run.
    void decodeToLf_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("text");
        QTest::newRow("crlf") << QByteArray("a\r\nb\r\n") << "a\nb\n";
        QTest::newRow("lone-cr") << QByteArray("a\rb\r") << "a\nb\n";
        QTest::newRow("cr-cr-lf") << QByteArray("a\r\r\nb") << "a\n\nb";
        // CR LF, LF, CR and CR LF are four breaks, so six bytes shrink to four LF characters in
        // front of the x.
        QTest::newRow("empty-lines-last-without-break") << QByteArray("\r\n\n\r\r\nx") << "\n\n\n\nx";
        // Counted from 0, the first CR is byte 15 with its LF at 16, and a later pair starts at
        // byte 48, so pairs end one run and begin another. The CR at the very end has no byte
        // behind it to look at.
        QTest::newRow("cr-at-run-ends") << QByteArray("0123456789abcde\r\n0123456789abcdef\r0123456789abcd\r\n\r")
                                        << "0123456789abcde\n0123456789abcdef\n0123456789abcd\n\n";
        // Exactly 32 bytes, with the pair split between the two runs of sixteen. It must still
        // give one LF, not two.
        QTest::newRow("cr-last-of-a-run-lf-first-of-next")
                << QByteArray("0123456789abcde\r\n0123456789abcde") << "0123456789abcde\n0123456789abcde";
        // The NUL is byte 19, behind the first run. The length of 23 counts what follows it, so
        // there is text to cut off.
        QTest::newRow("nul-ends-text") << QByteArray("0123456789abcdef\r\nb\0c\r\n", 23) << "0123456789abcdef\nb";
        QTest::newRow("utf8-mark") << QByteArray("\xEF\xBB\xBF\xC3\xBC\r\n\r") << u"\u00FC\n\n"_qs;
        QTest::newRow("cp1252") << QByteArray("\xFC\r\n\x80\r") << u"\u00FC\n\u20AC\n"_qs;
        // CR LF CR in two-byte units: the pair is one break and the lone CR a second.
        QTest::newRow("utf16le") << QByteArray("\xFF\xFE"
                                               "a\0\r\0\n\0\r\0b\0",
                                               12)
                                 << "a\n\nb";
        QTest::newRow("empty") << QByteArray() << "";
    }

    void decodeToLf()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, text);
        QCOMPARE(DecodeLineListToLf(file), text);
    }

    // Texts longer than one block of the writer: the choice between
    // Windows-1252 and UTF-8 takes all blocks into account, whether the text
    // goes into an array or into a file (which is then begun anew).
    void encodeAcrossBlocks_data()
    {
        QTest::addColumn<qsizetype>("pad"); // "a" characters in front of tail
        QTest::addColumn<QString>("tail");
        QTest::addColumn<int>("separator"); // 0: none
        QTest::addColumn<QByteArray>("mark");
        QTest::addColumn<QByteArray>("tailBytes");
        // One character can become two bytes in Windows-1252 when it is a separator, and one
        // UTF-16 unit up to three bytes in UTF-8. This matches the two divisors; the rows place
        // their tail against these limits.
        const qsizetype block = EncodeBlockBytes / 2; // characters of a Windows-1252 block
        const qsizetype utf8Block = EncodeBlockBytes / 3;
        // Ã is the last character of one block and © the first of the next. Their bytes C3 A9
        // together are valid UTF-8 for é, so a check that forgot the lead byte at the block's end
        // would leave out the mark.
        QTest::newRow("utf8-look-alike-across-blocks")
                << block - 1 << u"\u00C3\u00A9"_qs << 0 << QByteArray("\xEF\xBB\xBF") << QByteArray("\xC3\x83\xC2\xA9");
        // The x cannot continue the lead byte C3, so the text cannot be taken for UTF-8 and stays
        // Windows-1252.
        QTest::newRow("lead-byte-then-ascii-in-next-block")
                << block - 1 << u"\u00C3x"_qs << 0 << QByteArray() << QByteArray("\xC3x");
        // A lead byte with nothing behind it is not valid UTF-8, so no mark is needed.
        QTest::newRow("lead-byte-at-the-end") << 2 * block << u"\u00C3"_qs << 0 << QByteArray() << QByteArray("\xC3");
        // ED A0 80 has the shape of a three-byte sequence but would stand for a surrogate, which
        // UTF-8 forbids. A reader rejects it, so these bytes are not ambiguous.
        QTest::newRow("surrogate-look-alike-stays-cp1252")
                << block << u"\u00ED\u00A0\u20AC"_qs << 0 << QByteArray() << QByteArray("\xED\xA0\x80");
        // The three blocks before it fit Windows-1252; the last character then turns the whole
        // output to UTF-8, including a mark in front of what came first.
        QTest::newRow("beyond-windows-1252-after-three-blocks")
                << 3 * block << u"\u0142"_qs << 0 << QByteArray("\xEF\xBB\xBF") << QByteArray("\xC5\x82");
        QTest::newRow("separator-ends-a-block")
                << block - 1 << u"\u2029b"_qs << 0x2029 << QByteArray() << QByteArray("\r\nb");
        QTest::newRow("lf-separator") << block - 1 << u"\nb\n"_qs << int('\n') << QByteArray()
                                      << QByteArray("\r\nb\r\n");
        // The high surrogate is the last unit of one UTF-8 block and the low one the first of the
        // next. They have to be joined into one sequence of four bytes.
        QTest::newRow("surrogate-pair-across-utf8-blocks")
                << utf8Block - 1 << u"\U0001F600\u2029"_qs << 0x2029 << QByteArray("\xEF\xBB\xBF")
                << QByteArray("\xF0\x9F\x98\x80\r\n");
        // A high surrogate without its partner has no UTF-8 form and becomes a question mark.
        QTest::newRow("half-a-pair") << qsizetype(1) << QString(QChar(0xD800)) + u"\u0142"_qs << 0
                                     << QByteArray("\xEF\xBB\xBF") << QByteArray("?\xC5\x82");
    }

    void encodeAcrossBlocks()
    {
        QFETCH(qsizetype, pad);
        QFETCH(QString, tail);
        QFETCH(int, separator);
        QFETCH(QByteArray, mark);
        QFETCH(QByteArray, tailBytes);
        const QString text = QString(pad, u'a') + tail;
        // The padding is ASCII and has the same bytes in both encodings, so the expected result
        // can be put together from mark, padding and tail.
        const QByteArray bytes = mark + QByteArray(pad, 'a') + tailBytes;
        if (separator == 0) {
            QCOMPARE(EncodeLineListText(text), bytes);
            SaveLineListFile(path("out.txt"), text);
        } else {
            QCOMPARE(EncodeLineListText(QStringView(text), char16_t(separator)), bytes);
            SaveLineListFile(path("out.txt"), QStringView(text), char16_t(separator));
        }
        QCOMPARE(readRaw("out.txt"), bytes);
    }

    // The scratch file ("tmp.txt") is written like any other: the bytes,
    // the mode of the file it replaces, nothing left beside it.
    void scratchFile()
    {
        // A folder of its own, because the listing at the end must name exactly the files made
        // here; the shared folder holds files of other tests.
        const TestFolder scratch;
        SaveScratchLineListFile(scratch.path("new.txt"), "a\r\nb\u00FC\r\n");
        QCOMPARE(scratch.readRaw("new.txt"), QByteArray("a\r\nb\xFC\r\n"));
        // The mode of a new file depends on the process's umask, so it is compared with that of an
        // ordinary save instead of a fixed value.
        const QFile::Permissions fresh = QFile::permissions(scratch.path("new.txt"));
        SaveLineListFile(scratch.path("saved.txt"), QString("x"));
        QCOMPARE(fresh, QFile::permissions(scratch.path("saved.txt")));

        scratch.writeRaw("old.txt", "old\r\n");
        // QFile reports the current user's rights beside the owner's, so both sets are named for
        // the exact comparison below.
        const QFile::Permissions own = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser;
        QVERIFY(QFile::setPermissions(scratch.path("old.txt"), own));
        SaveScratchLineListFile(scratch.path("old.txt"), "neu\r\n");
        QCOMPARE(scratch.readRaw("old.txt"), QByteArray("neu\r\n"));
        QCOMPARE(QFile::permissions(scratch.path("old.txt")), own);
        // A link stays; the file it names is written.
        QVERIFY(QFile::link("old.txt", scratch.path("link.txt")));
        SaveScratchLineListFile(scratch.path("link.txt"), "verlinkt\r\n");
        // Replacing the link itself would leave a plain file here and the old bytes in old.txt;
        // this line and the next rule out both.
        QCOMPARE(QFileInfo(scratch.path("link.txt")).symLinkTarget(), scratch.path("old.txt"));
        QCOMPARE(scratch.readRaw("old.txt"), QByteArray("verlinkt\r\n"));
        QCOMPARE(QDir(scratch.root()).entryList(QDir::Files | QDir::Hidden, QDir::Name),
                 QStringList({"link.txt", "new.txt", "old.txt", "saved.txt"}));
    }

    void createError_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("scratch");
        QTest::newRow("folder-missing") << QStringLiteral("nofolder/x.txt") << false;
        QTest::newRow("target-is-folder") << QStringLiteral("afolder") << false;
        QTest::newRow("parent-is-file") << QStringLiteral("afile/x.txt") << false;
        QTest::newRow("scratch/folder-missing") << QStringLiteral("nofolder/x.txt") << true;
        QTest::newRow("scratch/target-is-folder") << QStringLiteral("afolder") << true;
        QTest::newRow("scratch/parent-is-file") << QStringLiteral("afile/x.txt") << true;
    }

    void createError()
    {
        QFETCH(QString, target);
        QFETCH(bool, scratch);
        // Runs again for each row in the same folder; mkpath also succeeds when the folder is
        // already there.
        QDir(root()).mkpath("afolder");
        writeRaw("afile", "keep");
        try {
            if (scratch)
                SaveScratchLineListFile(path(target), "x");
            else
                SaveLineListFile(path(target), QStringList{"x"});
            QFAIL("no error");
        } catch (const AppError &e) {
            const QString expected
                    = u"Datei \""_qs + QDir::cleanPath(path(target)) + u"\" kann nicht erstellt werden. "_qs;
            QVERIFY2(e.message().startsWith(expected), qPrintable(e.message()));
            QVERIFY(e.message().size() > expected.size());
        }
        // One target leads through this plain file as if it were a folder, and the failed save
        // must leave its content alone.
        QCOMPARE(readRaw("afile"), QByteArray("keep"));
    }

    // A write that stops short (disk full) names the system's reason and
    // keeps the previous file whole, for every writer of line-list files. A
    // file-size limit makes the write fail the way a filling disk does: the
    // part that fits is taken, the rest refused.
    void failedWriteKeepsOldFile_data()
    {
        QTest::addColumn<QString>("writer");
        QTest::addColumn<int>("roomBytes");
        QTest::newRow("item list, part fits") << "items" << 16;
        QTest::newRow("text list, part fits") << "text" << 16;
        QTest::newRow("text box's separated lines, part fits") << "separated" << 16;
        QTest::newRow("scratch file, part fits") << "scratch" << 16;
        QTest::newRow("text list, nothing fits") << "text" << 0;
        QTest::newRow("scratch file, nothing fits") << "scratch" << 0;
    }

    void failedWriteKeepsOldFile()
    {
        QFETCH(QString, writer);
        QFETCH(int, roomBytes);
        // The system's reason is compared word for word below, so its language is fixed first.
        std::setlocale(LC_MESSAGES, "C");
        writeRaw("keep.txt", "old\r\n");
        // Two such lines make more than 1000 bytes, far beyond the 16 bytes of room, so no writer
        // can finish.
        const QString line(500, u'x');
        QString message;
        {
            // The limit object lives just for the writes and is gone before the results are
            // compared. Unless it is active the saves could succeed, which is why that is checked
            // first.
            FileSizeLimit limit(roomBytes);
            QVERIFY(limit.active());
            try {
                if (writer == "items")
                    SaveLineListFile(path("keep.txt"), QStringList{line, line});
                else if (writer == "text")
                    SaveLineListFile(path("keep.txt"), line + "\r\n" + line);
                else if (writer == "separated")
                    SaveLineListFile(path("keep.txt"), line + u'\u2029' + line, u'\u2029');
                else
                    SaveScratchLineListFile(path("keep.txt"), line + "\r\n" + line);
            } catch (const AppError &e) {
                // The message is kept for the comparison behind the block; if nothing was thrown
                // it stays empty and that comparison fails.
                message = e.message();
            }
        }
        QCOMPARE(message, QStringLiteral("Stream-Schreibfehler \u2013 File too large"));
        QCOMPARE(readRaw("keep.txt"), QByteArray("old\r\n"));
        // No temporary file is left beside it.
        QCOMPARE(QDir(root()).entryList({"keep.txt*"}, QDir::Files | QDir::Hidden), QStringList{"keep.txt"});
    }

    // EnsureFolder reports no failure, so its outcome is read from the disk with the two queries,
    // which must also tell files and folders apart.
    void ensureFolderOneLevelOnly()
    {
        EnsureFolder(path("one"));
        QVERIFY(IsExistingFolder(path("one")));
        EnsureFolder(path("two/three")); // parent missing: silently nothing
        QVERIFY(!IsExistingFolder(path("two")));
        writeRaw("plain", "x");
        EnsureFolder(path("plain")); // a file of that name: silently nothing
        QVERIFY(IsExistingFile(path("plain")));
        QVERIFY(!IsExistingFolder(path("plain")));
        QVERIFY(!IsExistingFile(path("one")));
    }
};

QTEST_APPLESS_MAIN(tst_LineListFile)
#include "tst_linelistfile.moc"
