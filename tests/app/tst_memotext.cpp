/*
 * Checks a plain text edit used as a list of lines: text goes in through SetMemoText, AddMemoLine,
 * key events or the clipboard and is read back with MemoText, MemoLines, MemoLine and
 * MemoLineCount. Text read back has CR LF breaks whatever kind of break went in, while Unicode
 * separators have to come back as characters of their line. Tests that type, paste or copy
 * separators, or press Shift+Return, call UsePlainLineBreaks on the box before the first input.
 * Each test builds its own widget, so the clipboard is the one thing they share, and the tests
 * that read it fill it first.
 */
#include "app/memobox.h"
#include "app/memotext.h"
#include "support/rawfile.h"
#include "workspace/linelistfile.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>

// Qt Test runs each private slot as a test. A slot ending in "_data" fills the table for the slot
// it is named after, which then runs once per row; QFETCH finds a column by the variable's name
// and type, so both must match addColumn.
class tst_MemoText : public QObject
{
    Q_OBJECT

private slots:
    // Text set -> text read back (CR LF form) and the lines seen.
    void setAndRead_data()
    {
        QTest::addColumn<QString>("set");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("lines");

        // An empty text has no lines at all, while a text of one break has one empty line. This
        // row and "only-break" hold the two apart.
        QTest::newRow("empty") << ""
                               << "" << QStringList{};
        QTest::newRow("crlf-final-break") << "a\r\nb\r\n"
                                          << "a\r\nb\r\n"
                                          << QStringList{"a", "b"};
        QTest::newRow("lf") << "a\nb"
                            << "a\r\nb" << QStringList{"a", "b"};
        QTest::newRow("lone-cr") << "a\rb\r"
                                 << "a\r\nb\r\n"
                                 << QStringList{"a", "b"};
        // CR LF counts as one break, then the LF and the later CR count as one each: "a", an empty
        // line, "b", "c". Taking CR and LF apart would give a second empty line.
        QTest::newRow("mixed") << "a\r\n\nb\rc"
                               << "a\r\n\r\nb\r\nc" << QStringList{"a", "", "b", "c"};
        QTest::newRow("only-break") << "\r\n"
                                    << "\r\n"
                                    << QStringList{""};
        // A final break ends the last line and does not open another, so two breaks after "a" give
        // "a" and one empty line, not two.
        QTest::newRow("two-final-breaks") << "a\r\n\r\n"
                                          << "a\r\n\r\n"
                                          << QStringList{"a", ""};
        // QTextDocument::toPlainText() turns U+00A0 into a plain space, so a read that went that
        // way would fail this row.
        QTest::newRow("no-break-space-kept")
                << QString("a\u00A0b") << QString("a\u00A0b") << QStringList{QString("a\u00A0b")};
        QTest::newRow("line-separator-is-a-character")
                << QString("a\u2028b\r\nc") << QString("a\u2028b\r\nc") << QStringList{QString("a\u2028b"), "c"};
        QTest::newRow("paragraph-separator-is-a-character")
                << QString("a\u2029b\u2029") << QString("a\u2029b\u2029") << QStringList{QString("a\u2029b\u2029")};
        // Qt's text documents use U+FDD0 and U+FDD1 internally to mark frames and would start a
        // new block at them, so they need the same care as the separators.
        QTest::newRow("frame-marks-are-characters")
                << QString("\uFDD0a\uFDD1\n") << QString("\uFDD0a\uFDD1\r\n") << QStringList{QString("\uFDD0a\uFDD1")};
        QTest::newRow("object-character-beside-stand-ins")
                << QString("\uFFFC\u2029\uFFFC\r\n\uFFFC") << QString("\uFFFC\u2029\uFFFC\r\n\uFFFC")
                << QStringList{QString("\uFFFC\u2029\uFFFC"), QString("\uFFFC")};
    }
    void setAndRead()
    {
        QFETCH(QString, set);
        QFETCH(QString, text);
        QFETCH(QStringList, lines);
        QPlainTextEdit memo;
        SetMemoText(&memo, set);
        QCOMPARE(MemoText(&memo), text);
        QCOMPARE(MemoLines(&memo), lines);
        QCOMPARE(MemoLineCount(&memo), lines.size());
        for (int i = 0; i < lines.size(); ++i)
            QCOMPARE(MemoLine(&memo, i), lines[i]);
        // One past the last index and -1 both read as empty text. For the "empty" row index 0 is
        // already past the end. QCOMPARE treats a null and an empty QString as equal, so the test
        // does not say which of the two comes back.
        QCOMPARE(MemoLine(&memo, int(lines.size())), QString());
        QCOMPARE(MemoLine(&memo, -1), QString());
    }

    // Reading a line by index gives at most its first 4096 characters.
    void lineReadIsCut_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<int>("read");
        QTest::newRow("one under") << 4095 << 4095;
        QTest::newRow("at the limit") << 4096 << 4096;
        QTest::newRow("one over") << 4097 << 4096;
        QTest::newRow("far over") << 10000 << 4096;
    }
    void lineReadIsCut()
    {
        QFETCH(int, length);
        QFETCH(int, read);
        QPlainTextEdit memo;
        QString longLine(length, u'x');
        longLine[0] = u'a'; // the cut keeps the start
        // The short first line puts the long one at index 1, which shows that the limit counts
        // from the start of the line and not from the start of the text.
        SetMemoText(&memo, "kurz\r\n" + longLine + "\r\n");
        QCOMPARE(MemoLine(&memo, 1), longLine.left(read));
        QCOMPARE(MemoLines(&memo).at(1), longLine); // the list itself keeps the whole line
    }

    // The final break keeps its style: a text that is empty or ends in a break gets the line plus
    // a break, while "a" without one becomes "a\r\nx", with the break put before the new line and
    // none after it.
    void addLine_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("after");

        QTest::newRow("empty-text") << ""
                                    << "x"
                                    << "x\r\n";
        QTest::newRow("after-final-break") << "a\r\n"
                                           << "x"
                                           << "a\r\nx\r\n";
        QTest::newRow("no-final-break") << "a"
                                        << "x"
                                        << "a\r\nx";
        // Adding an empty line is not a no-op: the text goes from no lines to one empty line.
        QTest::newRow("empty-line-to-empty") << ""
                                             << ""
                                             << "\r\n";
        QTest::newRow("line-with-breaks") << "a\r\n"
                                          << "x\ny"
                                          << "a\r\nx\r\ny\r\n";
        QTest::newRow("line-with-separators") << "a" << QString("x\u2029y\u2028") << QString("a\r\nx\u2029y\u2028");
    }
    void addLine()
    {
        QFETCH(QString, before);
        QFETCH(QString, line);
        QFETCH(QString, after);
        QPlainTextEdit memo;
        SetMemoText(&memo, before);
        AddMemoLine(&memo, line);
        QCOMPARE(MemoText(&memo), after);
    }

    void typedTextIsPartOfTheList()
    {
        // The keys go to the widget without any of the helpers, so the lines must be read from the
        // document itself. "c" has no break behind it and still counts as the second line.
        QPlainTextEdit memo;
        QTest::keyClicks(&memo, "ab");
        QTest::keyClick(&memo, Qt::Key_Return);
        QTest::keyClicks(&memo, "c");
        QCOMPARE(MemoText(&memo), QString("ab\r\nc"));
        QCOMPARE(MemoLineCount(&memo), 2);
    }

    // Characters the box would take as breaks, typed or pasted, stay
    // characters of their line.
    void typedSeparatorsStayInTheLine_data()
    {
        // The value 0 sends one key event per character, 1 presses the paste shortcut and 2 calls
        // paste() directly.
        QTest::addColumn<int>("way");
        QTest::addColumn<QString>("text");
        QTest::newRow("typed-paragraph-separator") << 0 << QString("a\u2029b");
        QTest::newRow("typed-line-separator") << 0 << QString("a\u2028b");
        QTest::newRow("pasted-both") << 1 << QString("a\u2028b\u2029c");
        QTest::newRow("pasted-from-the-menu") << 2 << QString("a\u2029b\r\nc");
    }
    void typedSeparatorsStayInTheLine()
    {
        QFETCH(int, way);
        QFETCH(QString, text);
        MemoBox memo;
        UsePlainLineBreaks(&memo);
        QTest::keyClicks(&memo, "x");
        QTest::keyClick(&memo, Qt::Key_Return);
        if (way == 0) {
            // Characters a keyboard layout or input method gives, one key each.
            for (const QChar ch : text)
                QTest::sendKeyEvent(QTest::Click, &memo, Qt::Key_unknown, QString(ch), Qt::NoModifier);
        } else {
            QGuiApplication::clipboard()->setText(text);
            if (way == 1)
                QTest::keySequence(&memo, QKeySequence::Paste);
            else
                memo.paste();
        }
        QTest::keyClicks(&memo, "z");
        QCOMPARE(MemoText(&memo), "x\r\n" + text + "z");
    }

    // Copying or cutting a selection gives the characters the stand-ins hold.
    void copyGivesTheSeparators_data()
    {
        // The columns "from" and "to" are document positions, where a break counts as one: a 0,
        // U+2029 1, b 2, break 3, c 4, U+2028 5, U+FFFC 6, break 7. Position 8 is the end, so 1 to
        // 5 covers U+2029, "b", the break and "c".
        QTest::addColumn<bool>("cut");
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<QString>("copied");
        QTest::addColumn<QString>("left");
        QTest::addColumn<QString>("pastedAtEnd");
        QTest::newRow("copy-all") << false << 0 << 8 << QString("a\u2029b\nc\u2028\uFFFC\n")
                                  << QString("a\u2029b\r\nc\u2028\uFFFC\r\n")
                                  << QString("a\u2029b\r\nc\u2028\uFFFC\r\na\u2029b\r\nc\u2028\uFFFC\r\n");
        QTest::newRow("copy-part") << false << 1 << 5 << QString("\u2029b\nc")
                                   << QString("a\u2029b\r\nc\u2028\uFFFC\r\n")
                                   << QString("a\u2029b\r\nc\u2028\uFFFC\r\n\u2029b\r\nc");
        QTest::newRow("cut-part") << true << 1 << 6 << QString("\u2029b\nc\u2028") << QString("a\uFFFC\r\n")
                                  << QString("a\uFFFC\r\n\u2029b\r\nc\u2028");
        QTest::newRow("copy-without-stand-ins")
                << false << 6 << 8 << QString("\uFFFC\n") << QString("a\u2029b\r\nc\u2028\uFFFC\r\n")
                << QString("a\u2029b\r\nc\u2028\uFFFC\r\n\uFFFC\r\n");
    }
    void copyGivesTheSeparators()
    {
        QFETCH(bool, cut);
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(QString, copied);
        QFETCH(QString, left);
        QFETCH(QString, pastedAtEnd);
        MemoBox memo;
        UsePlainLineBreaks(&memo);
        SetMemoText(&memo, QString("a\u2029b\r\nc\u2028\uFFFC\r\n"));
        QTextCursor cursor(memo.document());
        cursor.setPosition(from);
        cursor.setPosition(to, QTextCursor::KeepAnchor);
        memo.setTextCursor(cursor);
        QTest::keySequence(&memo, cut ? QKeySequence::Cut : QKeySequence::Copy);
        // The clipboard text has LF breaks, whereas MemoText gives CR LF; the expected columns
        // differ in this on purpose.
        QCOMPARE(QGuiApplication::clipboard()->text(), copied);
        QCOMPARE(MemoText(&memo), left);

        // What was copied goes back in as it was.
        QTextCursor end(memo.document());
        end.movePosition(QTextCursor::End);
        memo.setTextCursor(end);
        memo.paste();
        QCOMPARE(MemoText(&memo), pastedAtEnd);
    }

    // A file holding the separators, loaded into a box and saved from it,
    // is the same file.
    void separatorsRoundTripThroughAFile_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<int>("lines");
        // The literals are split after \xA8 and \xA9 because a hex escape takes in every hex digit
        // that follows, and "b" and "d" are such digits. Two lines are expected, as the separators
        // do not count as breaks.
        QTest::newRow("utf8-both") << QByteArray("\xEF\xBB\xBF"
                                                 "a\xE2\x80\xA8"
                                                 "b\r\nc\xE2\x80\xA9"
                                                 "d\r\n")
                                   << 2;
        // The second line has no final break, and the saved file must not gain one.
        QTest::newRow("utf8-all-four-and-fffc")
                << QByteArray("\xEF\xBB\xBF\xE2\x80\xA9\xE2\x80\xA8\r\n\xEF\xB7\x90x\xEF\xB7\x91\xEF\xBF\xBC") << 2;
    }
    void separatorsRoundTripThroughAFile()
    {
        QFETCH(QByteArray, file);
        QFETCH(int, lines);
        QTemporaryDir dir;
        const QString in = dir.filePath("in.txt");
        const QString out = dir.filePath("out.txt");
        writeRaw(in, file);
        QPlainTextEdit memo;
        SetMemoText(&memo, workspace::LoadLineListFile(in));
        QCOMPARE(MemoLineCount(&memo), lines);
        workspace::SaveLineListFile(out, MemoText(&memo));
        QCOMPARE(readRaw(out), file);
    }

    // The separators show as a stand-in on their line, not as a break.
    void separatorsShowOnTheirLine()
    {
        QPlainTextEdit memo;
        // Without wrapping, a second layout line in the first block could come only from a
        // separator acting as a break, so the count of 1 below says something about separators and
        // not about the width.
        memo.setLineWrapMode(QPlainTextEdit::NoWrap);
        SetMemoText(&memo, QString("a\u2028b\u2029c\r\nd"));
        memo.show();
        QVERIFY(QTest::qWaitForWindowExposed(&memo));
        const QTextBlock first = memo.document()->firstBlock();
        QCOMPARE(first.layout()->lineCount(), 1);
        QVERIFY(first.layout()->lineAt(0).naturalTextWidth() > 0);
        QCOMPARE(memo.document()->blockCount(), 2);
    }

    // A box shown at its end follows each added line; scrolled up, it stays.
    void addedLinesScrollTheEnd()
    {
        QPlainTextEdit memo;
        memo.resize(200, 60);
        memo.show();
        QVERIFY(QTest::qWaitForWindowExposed(&memo));
        for (int i = 0; i < 40; ++i)
            AddMemoLine(&memo, "zeile");
        QScrollBar *bar = memo.verticalScrollBar();
        // The box must be too small for 40 lines. With nothing to scroll, value and maximum would
        // both be 0 and the next comparison would prove nothing.
        QVERIFY(bar->maximum() > 0);
        QCOMPARE(bar->value(), bar->maximum());

        bar->setValue(3);
        AddMemoLine(&memo, "weiter");
        QCOMPARE(bar->value(), 3);

        bar->setValue(bar->maximum());
        AddMemoLine(&memo, "wieder unten");
        QCOMPARE(bar->value(), bar->maximum());
        // 40 lines plus "weiter" and this one make 42, so the last has index 41.
        QCOMPARE(MemoLine(&memo, 41), QString("wieder unten"));
    }

    void shiftReturnIsALineBreak()
    {
        QPlainTextEdit memo;
        // By default Shift+Return puts U+2028 into the text, which counts here as a character of
        // its line. Without this call the two addresses would be read as one line.
        UsePlainLineBreaks(&memo);
        QTest::keyClicks(&memo, "http://a/");
        QTest::keyClick(&memo, Qt::Key_Return, Qt::ShiftModifier);
        QTest::keyClicks(&memo, "http://b/");
        QCOMPARE(MemoLines(&memo), (QStringList{"http://a/", "http://b/"}));
        QCOMPARE(MemoText(&memo), QString("http://a/\r\nhttp://b/"));
    }
};

// The macro supplies main() with an application object, which widgets need. The moc output is
// included below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(tst_MemoText)
#include "tst_memotext.moc"
