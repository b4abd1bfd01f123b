/*
 * Checks the caption and text of the error box and the settings of the box itself, without showing
 * a window. Qt Test runs each function ending in "_data" first and then calls its partner once per
 * row, so a row is an input with the exact string expected for it. The caption rows go to
 * ErrorBoxCaption. The periodRule and outsideText rows both go to ErrorBoxText, so the expected
 * texts of the second table follow the period rule of the first as well. The last test builds a
 * box with CreateErrorBox and reads its properties back.
 */
#include "app/errorbox.h"

#include <QMessageBox>
#include <QTest>

#include <memory>

class tst_ErrorBox : public QObject
{
    Q_OBJECT

private slots:
    // The rows expect the last path component, cut at its first dot, with its first character kept
    // and the others lowered. Both "\" and "/" separate folders, whatever the platform of the test
    // run.
    void caption_data()
    {
        QTest::addColumn<QString>("programFile");
        QTest::addColumn<QString>("caption");

        QTest::newRow("upper-with-extension") << "C:\\Programme\\TOOL.EXE"
                                              << "Tool";
        // A cut at the last dot would leave "my.app".
        QTest::newRow("cut-at-first-dot") << "/opt/bin/my.app.exe"
                                          << "my";
        QTest::newRow("no-extension") << "/usr/local/bin/skervan"
                                      << "skervan";
        QTest::newRow("first-char-kept") << "/x/sKERVAN"
                                         << "skervan";
        QTest::newRow("first-upper-kept") << "/x/Skervan.bin"
                                          << "Skervan";
        // Lowering only ASCII letters would leave "ÄÖÜ" as it is.
        QTest::newRow("non-ascii-lowered") << "/x/ÄÖÜ.exe"
                                           << "Äöü";
        // The first dot is at position 0, so nothing is left for the caption.
        QTest::newRow("dot-file") << "/x/.hidden"
                                  << "";
        // The folder has to go before the cut at the dot; the other way round the result would
        // come from "/a".
        QTest::newRow("dot-in-folder-only") << "/a.b/Prog"
                                            << "Prog";
    }
    void caption()
    {
        QFETCH(QString, programFile);
        QFETCH(QString, caption);
        QCOMPARE(ErrorBoxCaption(programFile), caption);
    }

    // In these rows the last character decides by its code: up to "." (46) nothing is added, from
    // "/" (47) on a period follows. So "!" (33), ")" (41), "," (44) and the line feed stay bare,
    // while ":" (58) and "?" (63) get one. The "…" is the exception: its code is higher, yet it
    // gets none.
    void periodRule_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("shown");

        QTest::newRow("letter") << "Stream-Schreibfehler"
                                << "Stream-Schreibfehler.";
        QTest::newRow("digit") << "Socket Error # 10061"
                               << "Socket Error # 10061.";
        QTest::newRow("period") << "Fertig."
                                << "Fertig.";
        QTest::newRow("exclamation") << "Halt!"
                                     << "Halt!";
        QTest::newRow("question") << "Wirklich?"
                                  << "Wirklich?.";
        QTest::newRow("colon") << "Grund:"
                               << "Grund:.";
        QTest::newRow("closing-paren") << "(intern)"
                                       << "(intern)";
        QTest::newRow("comma") << "a,"
                               << "a,";
        QTest::newRow("blank") << "Ende "
                               << "Ende ";
        // "/" is the first code behind ".", so this row holds the border of the rule.
        QTest::newRow("slash-after-dot") << "http://a/"
                                         << "http://a/.";
        QTest::newRow("line-break") << "Host\r\n"
                                    << "Host\r\n";
        QTest::newRow("umlaut") << "geöffnet werden. Zugriff verweigert"
                                << "geöffnet werden. Zugriff verweigert.";
        // There is no last character to look at, and the text must not turn into a lone period.
        QTest::newRow("empty") << ""
                               << "";
        // The list of failed sitemaps ends in a line "…" when it is longer.
        QTest::newRow("ellipsis") << "11 von 12 Sitemaps nicht geladen:\r\na\r\n\u2026"
                                  << "11 von 12 Sitemaps nicht geladen:\r\na\r\n\u2026";
        // Only a "…" at the very end holds the period back.
        QTest::newRow("ellipsis, then a letter") << "\u2026 mehr"
                                                 << "\u2026 mehr.";
    }
    void periodRule()
    {
        QFETCH(QString, message);
        QFETCH(QString, shown);
        QCOMPARE(ErrorBoxText(message), shown);
    }

    // Texts from outside (a server's status line, a file name) must not
    // decide the size of the box: a line of more than 300 characters keeps
    // its first 100 and its last 200 around "…" (its end holds the cause),
    // and control characters are shown as "?".
    void outsideText_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("shown");

        QTest::newRow("300 characters stay whole") << QString(300, u'a') << QString(300, u'a') + ".";
        // Of 301 characters exactly one is lost, the 101st. The last 200 are 49 "a", the "m" and
        // 150 "z".
        QTest::newRow("301 characters are cut in the middle")
                << QString(150, u'a') + "m" + QString(150, u'z')
                << QString(100, u'a') + "\u2026" + QString(49, u'a') + "m" + QString(150, u'z') + ".";
        // "HTTP/1.1 500 " has 13 characters, so 87 "x" fill the head up to 100.
        QTest::newRow("a reason of 60,000 characters")
                << "HTTP/1.1 500 " + QString(60000, u'x')
                << "HTTP/1.1 500 " + QString(87, u'x') + "\u2026" + QString(200, u'x') + ".";
        QTest::newRow("a cut message ending in a period")
                << QString(400, u'.') << QString(100, u'.') + "\u2026" + QString(200, u'.');
        QTest::newRow("characters, not bytes")
                << QString(301, u'\u00e4') << QString(100, u'\u00e4') + "\u2026" + QString(200, u'\u00e4') + ".";
        // The line break does not count towards the 300, and the period goes to the end of the
        // message, not of each line.
        QTest::newRow("each line is cut on its own")
                << QString(301, u'a') + "\r\nb" << QString(100, u'a') + "\u2026" + QString(200, u'a') + "\r\nb.";
        QTest::newRow("20 lines stay") << QString("a\r\n").repeated(19) + "a" << QString("a\r\n").repeated(19) + "a.";
        QTest::newRow("21 lines are cut")
                << QString("a\r\n").repeated(20) + "a" << QString("a\r\n").repeated(20) + "\u2026";
        // The emoji takes two UTF-16 units, the 100th and the 101st. A head of 100 would split it,
        // so the head ends after 99.
        QTest::newRow("the head keeps a surrogate pair whole") << QString(99, u'a') + "\U0001F600"
                        + QString(300, u'b') << QString(99, u'a') + "\u2026" + QString(200, u'b') + ".";
        // Here the last 200 units would begin with the second half of the emoji, so the end keeps
        // only 199.
        QTest::newRow("the end keeps a surrogate pair whole") << QString(300, u'a') + "\U0001F600"
                        + QString(199, u'b') << QString(100, u'a') + "\u2026" + QString(199, u'b') + ".";
        // A project name of 300 bytes: the box shows why the file cannot be made.
        QTest::newRow("a long path keeps the cause") << "Datei \"/home/anna/skervan/projekte/" + QString(300, u'n')
                        + "/urls.txt\" kann nicht erstellt werden. File name too long"
                                                     << "Datei \"/home/anna/skervan/projekte/" + QString(65, u'n')
                        + "\u2026" + QString(143, u'n') + "/urls.txt\" kann nicht erstellt werden. File name too long.";
        // The NUL is appended as a QChar because a plain string literal would end at it, and the
        // "d" behind it would be lost.
        QTest::newRow("tab, escape, NUL") << QString("HTTP/1.1 500 a\tb\x1b[2Jc") + QChar(0) + "d"
                                          << "HTTP/1.1 500 a?b?[2Jc?d.";
        QTest::newRow("lone CR and lone LF") << "a\rb\nc"
                                             << "a?b?c.";
        // Only CR followed by LF is a line break, so the reversed pair gives two "?".
        QTest::newRow("LF CR is no pair") << "a\n\rb"
                                          << "a??b.";
        QTest::newRow("CR LF of a two-line message stays") << "Socket Error # 10061\r\nConnection refused."
                                                           << "Socket Error # 10061\r\nConnection refused.";
        // The period depends on the character before its replacement: DEL has the code 127 and
        // gets one.
        QTest::newRow("DEL at the end") << "a\x7f"
                                        << "a?.";
        QTest::newRow("C1 control and line separator") << "a\u0085b\u2028c\u2029"
                                                       << "a?b?c?.";
        // The counterpart of the DEL row: U+0001 lies below "/", so no period follows although the
        // shown text ends in "?". Replacing before the period is decided would add one.
        QTest::newRow("control characters in a cut message")
                << QString(310, u'\x01') << QString(100, u'?') + "\u2026" + QString(200, u'?');
        QTest::newRow("umlauts and symbols are no controls") << "\u00c4rger \u20ac"
                                                             << "\u00c4rger \u20ac.";
    }
    void outsideText()
    {
        QFETCH(QString, message);
        QFETCH(QString, shown);
        QCOMPARE(ErrorBoxText(message), shown);
    }

    // A text that looks like HTML is shown as it stands, not laid out.
    void boxShowsPlainText()
    {
        // The box has no parent, so the unique_ptr is its only owner. The text has to come back
        // exactly as passed, with no period added. Under Qt's default format, which guesses, these
        // tags would be taken for rich text.
        const std::unique_ptr<QMessageBox> box = CreateErrorBox(nullptr, "Skervan", "<h1>500</h1><img src=\"x\">");
        QCOMPARE(box->textFormat(), Qt::PlainText);
        QCOMPARE(box->text(), QString("<h1>500</h1><img src=\"x\">"));
        QCOMPARE(box->windowTitle(), QString("Skervan"));
        QCOMPARE(box->icon(), QMessageBox::Critical);
        QCOMPARE(box->standardButtons(), QMessageBox::StandardButtons(QMessageBox::Ok));
    }
};

QTEST_MAIN(tst_ErrorBox)
#include "tst_errorbox.moc"
