/*
 * Builds a RequestHead from each row's method, target, version and fields and compares what
 * toBytes gives with the whole head written out, line ends included.
 */
#include "http/requesthead.h"

#include <QTest>

using namespace http;

class TestRequestHead : public QObject
{
    Q_OBJECT

private slots:
    void bytes_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QByteArray>("target");
        QTest::addColumn<QByteArray>("version");
        QTest::addColumn<QList<RequestHead::Field>>("fields");
        QTest::addColumn<QByteArray>("bytes");

        QTest::newRow("no fields") << QByteArray("GET") << QByteArray("/") << QByteArray("HTTP/1.1")
                                   << QList<RequestHead::Field>{} << QByteArray("GET / HTTP/1.1\r\n\r\n");
        // The list is out of alphabetical order, so sorted fields would fail the comparison.
        QTest::newRow("fields in the order given")
                << QByteArray("POST") << QByteArray("/RPC2?a=1") << QByteArray("HTTP/1.0")
                << QList<RequestHead::Field>{{"Host", "h:8080"}, {"Content-Length", "0"}, {"Accept", "*/*"}}
                << QByteArray("POST /RPC2?a=1 HTTP/1.0\r\nHost: h:8080\r\nContent-Length: 0\r\nAccept: */*\r\n\r\n");
        // A field whose value is empty, be it "" or a null QByteArray, gives no line at all, not a
        // name with nothing behind the colon.
        QTest::newRow("empty values left out")
                << QByteArray("GET") << QByteArray("/x") << QByteArray("HTTP/1.1")
                << QList<RequestHead::Field>{{"Connection", ""}, {"Host", "h"}, {"Cookie", QByteArray()}}
                << QByteArray("GET /x HTTP/1.1\r\nHost: h\r\n\r\n");
    }
    void bytes()
    {
        QFETCH(QByteArray, method);
        QFETCH(QByteArray, target);
        QFETCH(QByteArray, version);
        QFETCH(QList<RequestHead::Field>, fields);
        QFETCH(QByteArray, bytes);
        // The extra parentheses keep the commas inside the braces from splitting the macro's
        // arguments.
        QCOMPARE((RequestHead{method, target, version, fields}.toBytes()), bytes);
    }
};

QTEST_APPLESS_MAIN(TestRequestHead)
#include "tst_requesthead.moc"
