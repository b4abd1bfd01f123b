#include "ping/pingtemplate.h"
#include "workspace/linelistfile.h"

#include <QTest>

using namespace ping;

class tst_PingTemplate : public QObject
{
    Q_OBJECT

private slots:
    void builtinTemplate()
    {
        const QStringList lines = workspace::TextListLines(BuiltinPingTemplate());
        QCOMPARE(lines.size(), 12);
        QVERIFY(BuiltinPingTemplate().endsWith(u"</methodCall>\r\n"));
        // Twelve breaks for twelve lines: the last line is ended too, and TextListLines adds no
        // empty thirteenth line for that.
        QCOMPARE(BuiltinPingTemplate().count(u"\r\n"_qs), 12);
        QCOMPARE(lines.at(5), u"<value>Mein Blog</value>"_qs);
        QCOMPARE(lines.at(8), u"<value>"_qs + UrlPlaceholder + u"</value>"_qs);
        QVERIFY(UrlPlaceholder.startsWith(u"http://") && UrlPlaceholder.endsWith(u'/'));
    }

    void buildPingText_data()
    {
        QTest::addColumn<QString>("templ");
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("expected");

        const QString u = UrlPlaceholder;
        QTest::newRow("both") << "<v>Mein Blog</v><v>" + u + "</v>"
                              << "http://a.b/c"
                              << "<v>Meine Seite</v><v>http://a.b/c</v>";
        QTest::newRow("name-in-capitals") << "MEIN BLOG|mein blog|MeIn BlOg"
                                          << "x"
                                          << "Meine Seite|Meine Seite|Meine Seite";
        QTest::newRow("url-placeholder-any-case") << u.toUpper() << "http://p/"
                                                  << "http://p/";
        QTest::newRow("no-url-placeholder") << "<v>Mein Blog</v>"
                                            << "http://p/"
                                            << "<v>Meine Seite</v>";
        // The name inside the address has to survive. Putting the address in first and replacing
        // the name afterwards would turn it into Meine Seite.
        QTest::newRow("url-containing-name-not-replaced") << u << "http://x/Mein Blog"
                                                          << "http://x/Mein Blog";
        // The address is escaped on its way in; the angle brackets of the template itself, as in
        // the first row, stay markup.
        QTest::newRow("xml-escaped") << u << "http://x/?a=1&b=<2>"
                                     << "http://x/?a=1&amp;b=&lt;2&gt;";
        QTest::newRow("empty-url") << "<value>" + u + "</value>"
                                   << ""
                                   << "<value></value>";
        QTest::newRow("empty-template") << ""
                                        << "http://p/"
                                        << "";
        // With nothing between the two names, the search must go on directly behind the first
        // match to find the second.
        QTest::newRow("repeated-no-overlap") << "Mein BlogMein Blog"
                                             << ""
                                             << "Meine SeiteMeine Seite";
        // The inserted text is not searched again.
        QTest::newRow("replacement-not-rescanned") << u + u << u << u + u;
    }

    void buildPingText()
    {
        QFETCH(QString, templ);
        QFETCH(QString, url);
        QFETCH(QString, expected);
        QCOMPARE(BuildPingText(templ, url), expected);
    }

    void builtinPingBody()
    {
        const QString url = QStringLiteral("http://example.org/seite.html");
        const QString text = BuildPingText(BuiltinPingTemplate(), url);
        const QStringList lines = workspace::TextListLines(text);
        QCOMPARE(lines.size(), 12);
        QCOMPARE(lines.at(5), u"<value>Meine Seite</value>"_qs);
        QCOMPARE(lines.at(8), u"<value>"_qs + url + u"</value>"_qs);

        QByteArray body;
        WriteTextToStream(text, body);
        // Everything but the address takes 201 bytes, so changing the length of the built-in
        // template fails here. Characters of url may be counted as bytes because this address is
        // plain ASCII.
        QCOMPARE(body.size(), 201 + url.size());
        QVERIFY(body.startsWith("<?xml"));
        QVERIFY(body.endsWith("\r\n"));

        QByteArray umlaut;
        // One character gives the two bytes of its UTF-8 form, with no byte order mark before
        // them.
        WriteTextToStream(u"ä"_qs, umlaut);
        QCOMPARE(umlaut, QByteArray("\xC3\xA4"));
        QByteArray empty;
        WriteTextToStream(QString(), empty);
        QVERIFY(empty.isEmpty());
    }
};

QTEST_APPLESS_MAIN(tst_PingTemplate)
#include "tst_pingtemplate.moc"
