/*
 * Checks which lines a RunList keeps, from a text or from a ready list, and how selected picks
 * among them. Each row of the table compares lines() and size(), so the two have to agree.
 */
#include "ping/runlist.h"

#include <QTest>

using namespace ping;

class tst_RunList : public QObject
{
    Q_OBJECT

private slots:
    // The pages of a list text: its non-blank lines, whatever breaks them.
    void pages_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("separator");
        QTest::addColumn<QStringList>("pages");
        QTest::newRow("CR LF, CR, LF") << "a\r\nb\rc\nd" << 0 << QStringList{"a", "b", "c", "d"};
        QTest::newRow("final break") << "a\r\nb\r\n" << 0 << QStringList{"a", "b"};
        QTest::newRow("blank lines") << "\r\na\r\n \t\r\n\r\nb\n\n" << 0 << QStringList{"a", "b"};
        QTest::newRow("only blanks") << " \r\n\r\n" << 0 << QStringList{};
        QTest::newRow("empty") << "" << 0 << QStringList{};
        // U+2029 breaks lines here because it is passed as the separator; with 0, as in the next
        // row, it stays inside the page.
        QTest::newRow("box separator") << "a\u2029\u2029b\u2029" << 0x2029 << QStringList{"a", "b"};
        QTest::newRow("separator is a character elsewhere") << "a\u2029b" << 0 << QStringList{"a\u2029b"};
        QTest::newRow("blanks around a page stay") << " a \r\n" << 0 << QStringList{" a "};
        // The 4 surplus characters are dropped, not carried into a second page.
        QTest::newRow("line cut to 4096") << QString(4100, u'x') << 0 << QStringList{QString(4096, u'x')};
    }
    void pages()
    {
        QFETCH(QString, text);
        QFETCH(int, separator);
        QFETCH(QStringList, pages);
        const RunList list(text, char16_t(separator));
        QCOMPARE(list.lines(), pages);
        QCOMPARE(list.size(), pages.size());
    }

    void selected()
    {
        const RunList list(QStringList{"a", "", "b", "c"});
        // Indexes count the kept lines: the empty string is gone, so c is 2, and the result
        // follows the order asked for.
        QCOMPARE(list.selected({2, 0}).lines(), (QStringList{"c", "a"}));
    }
};

QTEST_APPLESS_MAIN(tst_RunList)
#include "tst_runlist.moc"
