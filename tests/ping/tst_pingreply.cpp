/*
 * Feeds whole reply texts to ReadPingReply and checks the result and message it returns, without
 * any network. The reply shapes form a data table in which each row pairs a reply with its
 * expected outcome; two further cases cover expanding entities and deep nesting. Many rows build
 * their reply from the helpers structReply and member, the others spell out the XML so that the
 * frame itself can differ. A text that cannot be read as an XML-RPC response has to come back as
 * Refused with one fixed German message.
 */
#include "ping/pingreply.h"

#include <QTest>

using namespace ping;

namespace {

// A reply in the usual weblogs shape around one struct's members.
QString structReply(const QString &members)
{
    // The members go in unescaped, so a row can pass broken XML on purpose, as the one with the
    // bare ampersand does. The declaration and its line break take 23 characters; the row with the
    // harmless DOCTYPE cuts off exactly those, so a change here means a change there.
    return QStringLiteral(
                   "<?xml version=\"1.0\"?>\r\n<methodResponse>\r\n<params>\r\n<param>\r\n<value>\r\n<struct>\r\n")
            + members + QStringLiteral("</struct>\r\n</value>\r\n</param>\r\n</params>\r\n</methodResponse>\r\n");
}

QString member(const QString &name, const QString &value)
{
    // The two-argument arg fills both places in one pass, so a %1 inside a value would stay as it
    // is. The value may be bare text or bring its own type element; the rows use both.
    return QStringLiteral("<member><name>%1</name><value>%2</value></member>\r\n").arg(name, value);
}

} // namespace

class tst_PingReply : public QObject
{
    Q_OBJECT

private slots:
    // Each row has to stream its values in the order and with the types of these columns, and
    // replyShapes fetches them by the same names.
    void replyShapes_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<int>("result"); // PingResult
        QTest::addColumn<QString>("message");
        const int ok = int(PingResult::Accepted);
        const int no = int(PingResult::Refused);
        const QString thanks = member("message", "<string>Thanks for the ping.</string>");

        QTest::newRow("flerror boolean 0")
                << structReply(member("flerror", "<boolean>0</boolean>") + thanks) << ok << "Thanks for the ping.";
        QTest::newRow("flerror boolean 1")
                << structReply(member("flerror", "<boolean>1</boolean>")
                               + member("message", "<string>Too many pings, slow down</string>"))
                << no << "Too many pings, slow down";
        QTest::newRow("flerror int 0") << structReply(member("flerror", "<int>0</int>") + thanks) << ok
                                       << "Thanks for the ping.";
        QTest::newRow("flerror i4 1") << structReply(member("flerror", "<i4>1</i4>") + thanks) << no
                                      << "Thanks for the ping.";
        // Any integer but 0 is true, as in C.
        QTest::newRow("flerror int 2") << structReply(member("flerror", "<int>2</int>") + thanks) << no
                                       << "Thanks for the ping.";
        QTest::newRow("flerror int -1") << structReply(member("flerror", "<int>-1</int>") + thanks) << no
                                        << "Thanks for the ping.";
        // In XML-RPC a value without a type element is a string, so the word false has to be
        // understood as text too.
        QTest::newRow("flerror untyped false")
                << structReply(member("flerror", "false") + thanks) << ok << "Thanks for the ping.";
        QTest::newRow("flerror string true")
                << structReply(member("flerror", "<string>true</string>") + thanks) << no << "Thanks for the ping.";
        // An flerror that is neither true nor false spoils the whole reply: the thanks are dropped
        // for the fixed message.
        QTest::newRow("flerror that is no truth value")
                << structReply(member("flerror", "<string>vielleicht</string>") + thanks) << no
                << "Antwort ist keine XML-RPC-Antwort";
        // A reply without flerror counts as accepted. The nesting case relies on this, as its only
        // member is x.
        QTest::newRow("without flerror") << structReply(thanks) << ok << "Thanks for the ping.";
        QTest::newRow("without message") << structReply(member("flerror", "<boolean>0</boolean>")) << ok << "";
        QTest::newRow("members in the other order, extra members") << structReply(
                member("legal", "<string>x</string>") + thanks + member("flerror", "<boolean>1</boolean>")
                + member("extra", "<array><data><value><int>1</int></value></data></array>"))
                                                                   << no << "Thanks for the ping.";
        QTest::newRow("CDATA in the message")
                << structReply(member("flerror", "<boolean>0</boolean>")
                               + member("message", "<string><![CDATA[Danke <b>&</b>]]></string>"))
                << ok << "Danke <b>&</b>";
        // The message has to arrive decoded: the numeric reference 252 becomes U+00FC. The CDATA
        // row above is the opposite case, where the markup is kept as plain characters.
        QTest::newRow("entities in the message")
                << structReply(member("message", "<string>a &amp; b &lt;c&gt; &#252;</string>")) << ok
                << "a & b <c> \u00fc";
        QTest::newRow("UTF-8 message, read as text already")
                << structReply(member("message", "<string>Gr\u00fc\u00dfe, \u65e5\u672c</string>")) << ok
                << "Gr\u00fc\u00dfe, \u65e5\u672c";
        QTest::newRow("compact, no declaration")
                << "<methodResponse><params><param><value><struct><member><name>flerror</name><value><boolean>0</"
                   "boolean></value></member></struct></value></param></params></methodResponse>"
                << ok << "";
        // XML allows nothing ahead of the declaration, so a strict parser would reject this text
        // unless the mark and the empty line are dealt with first.
        QTest::newRow("blank line and mark before the declaration")
                << "\uFEFF\r\n" + structReply(thanks) << ok << "Thanks for the ping.";
        // A fault is a refusal with a readable reason: the code follows the string in brackets.
        // Without a code, as in the next row, the brackets are left out too.
        QTest::newRow("fault with code and string")
                << "<?xml version=\"1.0\"?><methodResponse><fault><value><struct>"
                   "<member><name>faultCode</name><value><int>4</int></value></member>"
                   "<member><name>faultString</name><value><string>Too many parameters.</string></value></member>"
                   "</struct></value></fault></methodResponse>"
                << no << "Too many parameters. (4)";
        QTest::newRow("fault without code")
                << "<methodResponse><fault><value><struct><member><name>faultString</name>"
                   "<value>Nicht erlaubt</value></member></struct></value></fault></methodResponse>"
                << no << "Nicht erlaubt";
        // The DOCTYPE has to stand between the declaration and the root, so mid(23) removes the
        // declaration of structReply and a new one goes in front.
        QTest::newRow("harmless DOCTYPE")
                << "<?xml version=\"1.0\"?><!DOCTYPE methodResponse>" + structReply(thanks).mid(23) << ok
                << "Thanks for the ping.";
        QTest::newRow("entity in a DOCTYPE is not expanded")
                << "<?xml version=\"1.0\"?><!DOCTYPE m [<!ENTITY e \"Hallo\">]>"
                   "<methodResponse><params><param><value><struct><member><name>message</name>"
                   "<value>&e;</value></member></struct></value></param></params></methodResponse>"
                << no << "Antwort ist keine XML-RPC-Antwort";
        QTest::newRow("HTML error page with status 200")
                << "<!DOCTYPE html>\r\n<html><head><title>503</title></head><body>Service Unavailable</body></html>"
                << no << "Antwort ist keine XML-RPC-Antwort";
        QTest::newRow("empty body") << "" << no << "Antwort ist keine XML-RPC-Antwort";
        QTest::newRow("plain text") << "OK" << no << "Antwort ist keine XML-RPC-Antwort";
        // 120 characters end inside the opening string tag of the message: the frame takes 79, and
        // 35 more lead up to that tag.
        QTest::newRow("truncated XML") << structReply(thanks).left(120) << no << "Antwort ist keine XML-RPC-Antwort";
        QTest::newRow("broken XML") << structReply(member("message", "<string>a & b</string>")) << no
                                    << "Antwort ist keine XML-RPC-Antwort";
        // XML allows one root element, so the reply must be read to its end; a reader that stopped
        // after the first root would accept this.
        QTest::newRow("a second root") << structReply(thanks) + "<methodResponse/>" << no
                                       << "Antwort ist keine XML-RPC-Antwort";
        QTest::newRow("no parameter") << "<methodResponse><params></params></methodResponse>" << no
                                      << "Antwort ist keine XML-RPC-Antwort";
        QTest::newRow("first parameter not a struct")
                << "<methodResponse><params><param><value><boolean>1</boolean></value></param></params>"
                   "</methodResponse>"
                << no << "Antwort ist keine XML-RPC-Antwort";
        QTest::newRow("a method call, not a response") << "<methodCall><methodName>x</methodName><params/></methodCall>"
                                                       << no << "Antwort ist keine XML-RPC-Antwort";
        QTest::newRow("text beside a typed value")
                << structReply(member("message", "x<string>y</string>")) << no << "Antwort ist keine XML-RPC-Antwort";
    }
    void replyShapes()
    {
        QFETCH(QString, reply);
        QFETCH(int, result);
        QFETCH(QString, message);
        const PingOutcome outcome = ReadPingReply(reply);
        QCOMPARE(int(outcome.result), result);
        QCOMPARE(outcome.message, message);
    }

    // Nine levels of ten references each would expand to a billion copies;
    // nothing is expanded and the reply is refused.
    void entityBombCostsNothing()
    {
        // Level 0 holds the three characters of the text, and each further level refers ten times
        // to the one below. Level 1 thus stands for 30 characters and level 9 for three billion.
        QString dtd = QStringLiteral("<!ENTITY a0 \"lol\">");
        for (int i = 1; i <= 9; ++i) {
            QString refs;
            for (int j = 0; j < 10; ++j)
                refs += QStringLiteral("&a%1;").arg(i - 1);
            dtd += QStringLiteral("<!ENTITY a%1 \"%2\">").arg(i).arg(refs);
        }
        const QString bomb = "<?xml version=\"1.0\"?><!DOCTYPE methodResponse [" + dtd
                + "]><methodResponse><params><param><value><struct><member><name>message</name><value>&a9;"
                  "</value></member></struct></value></param></params></methodResponse>";
        const PingOutcome outcome = ReadPingReply(bomb);
        // The extra brackets keep the comma inside the braces from splitting the macro's
        // arguments.
        QCOMPARE(outcome, (PingOutcome{PingResult::Refused, "Antwort ist keine XML-RPC-Antwort"}));
    }

    // Values nested deeper than any reply has are refused, not recursed into.
    void nesting_data()
    {
        // The rows leave room for the limit to lie anywhere from 20 to 39 levels. The last one
        // makes a text of 4.3 million characters, enough levels to exhaust the stack if each cost
        // a recursive call.
        QTest::addColumn<int>("levels");
        QTest::addColumn<int>("result");
        QTest::newRow("20 levels") << 20 << int(PingResult::Accepted);
        QTest::newRow("40 levels") << 40 << int(PingResult::Refused);
        QTest::newRow("100000 levels") << 100000 << int(PingResult::Refused);
    }
    void nesting()
    {
        QFETCH(int, levels);
        QFETCH(int, result);
        // One level is three elements, array, data and value, so 20 levels already nest 60
        // elements. The closing tags are repeated in the same number, which keeps the XML
        // well-formed: a refusal comes from the depth alone.
        const QString nested = QString("<array><data><value>").repeated(levels) + "1"
                + QString("</value></data></array>").repeated(levels);
        QCOMPARE(int(ReadPingReply(structReply(member("x", nested))).result), result);
    }
};

// The main made here creates a QCoreApplication, so the test runs without a display. The moc file
// is included because the class with Q_OBJECT is defined in this source file.
QTEST_GUILESS_MAIN(tst_PingReply)
#include "tst_pingreply.moc"
