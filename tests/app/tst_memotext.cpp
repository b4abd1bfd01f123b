#include "app/memotext.h"

#include <QPlainTextEdit>
#include <QTest>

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

        QTest::newRow("empty") << "" << "" << QStringList{};
        QTest::newRow("crlf-final-break") << "a\r\nb\r\n" << "a\r\nb\r\n" << QStringList{"a", "b"};
        QTest::newRow("lf") << "a\nb" << "a\r\nb" << QStringList{"a", "b"};
        QTest::newRow("lone-cr") << "a\rb\r" << "a\r\nb\r\n" << QStringList{"a", "b"};
        QTest::newRow("mixed") << "a\r\n\nb\rc" << "a\r\n\r\nb\r\nc" << QStringList{"a", "", "b", "c"};
        QTest::newRow("only-break") << "\r\n" << "\r\n" << QStringList{""};
        QTest::newRow("two-final-breaks") << "a\r\n\r\n" << "a\r\n\r\n" << QStringList{"a", ""};
        QTest::newRow("no-break-space-kept") << QString("a\u00A0b") << QString("a\u00A0b")
                                             << QStringList{QString("a\u00A0b")};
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
        SetMemoText(&memo, "kurz\r\n" + longLine + "\r\n");
        QCOMPARE(MemoLine(&memo, 1), longLine.left(read));
        QCOMPARE(MemoLines(&memo).at(1), longLine); // the list itself keeps the whole line
    }

    void addLine_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("after");

        QTest::newRow("empty-text") << "" << "x" << "x\r\n";
        QTest::newRow("after-final-break") << "a\r\n" << "x" << "a\r\nx\r\n";
        QTest::newRow("no-final-break") << "a" << "x" << "a\r\nx";
        QTest::newRow("empty-line-to-empty") << "" << "" << "\r\n";
        QTest::newRow("line-with-breaks") << "a\r\n" << "x\ny" << "a\r\nx\r\ny\r\n";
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
        QPlainTextEdit memo;
        QTest::keyClicks(&memo, "ab");
        QTest::keyClick(&memo, Qt::Key_Return);
        QTest::keyClicks(&memo, "c");
        QCOMPARE(MemoText(&memo), QString("ab\r\nc"));
        QCOMPARE(MemoLineCount(&memo), 2);
    }

    void shiftReturnIsALineBreak()
    {
        QPlainTextEdit memo;
        UsePlainLineBreaks(&memo);
        QTest::keyClicks(&memo, "http://a/");
        QTest::keyClick(&memo, Qt::Key_Return, Qt::ShiftModifier);
        QTest::keyClicks(&memo, "http://b/");
        QCOMPARE(MemoLines(&memo), (QStringList{"http://a/", "http://b/"}));
        QCOMPARE(MemoText(&memo), QString("http://a/\r\nhttp://b/"));
    }
};

QTEST_MAIN(tst_MemoText)
#include "tst_memotext.moc"
