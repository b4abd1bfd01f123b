#include "app/errorbox.h"

#include <QTest>

class tst_ErrorBox : public QObject
{
    Q_OBJECT

private slots:
    void caption_data()
    {
        QTest::addColumn<QString>("programFile");
        QTest::addColumn<QString>("caption");

        QTest::newRow("upper-with-extension") << "C:\\Programme\\TOOL.EXE" << "Tool";
        QTest::newRow("cut-at-first-dot") << "/opt/bin/my.app.exe" << "my";
        QTest::newRow("no-extension") << "/usr/local/bin/skervan" << "skervan";
        QTest::newRow("first-char-kept") << "/x/sKERVAN" << "skervan";
        QTest::newRow("first-upper-kept") << "/x/Skervan.bin" << "Skervan";
        QTest::newRow("non-ascii-lowered") << "/x/ÄÖÜ.exe" << "Äöü";
        QTest::newRow("dot-file") << "/x/.hidden" << "";
        QTest::newRow("dot-in-folder-only") << "/a.b/Prog" << "Prog";
    }
    void caption()
    {
        QFETCH(QString, programFile);
        QFETCH(QString, caption);
        QCOMPARE(ErrorBoxCaption(programFile), caption);
    }

    void periodRule_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("shown");

        QTest::newRow("letter") << "Stream-Schreibfehler" << "Stream-Schreibfehler.";
        QTest::newRow("digit") << "Socket Error # 10061" << "Socket Error # 10061.";
        QTest::newRow("period") << "Fertig." << "Fertig.";
        QTest::newRow("exclamation") << "Halt!" << "Halt!";
        QTest::newRow("question") << "Wirklich?" << "Wirklich?.";
        QTest::newRow("colon") << "Grund:" << "Grund:.";
        QTest::newRow("closing-paren") << "(intern)" << "(intern)";
        QTest::newRow("comma") << "a," << "a,";
        QTest::newRow("blank") << "Ende " << "Ende ";
        QTest::newRow("slash-after-dot") << "http://a/" << "http://a/.";
        QTest::newRow("line-break") << "Host\r\n" << "Host\r\n";
        QTest::newRow("umlaut") << "geöffnet werden. Zugriff verweigert" << "geöffnet werden. Zugriff verweigert.";
        QTest::newRow("empty") << "" << "";
    }
    void periodRule()
    {
        QFETCH(QString, message);
        QFETCH(QString, shown);
        QCOMPARE(ErrorBoxText(message), shown);
    }
};

QTEST_APPLESS_MAIN(tst_ErrorBox)
#include "tst_errorbox.moc"
