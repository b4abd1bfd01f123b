// One split of an address: the connect host and port, the Host value and
// the request target (bytes in, result out; no socket).

#include "http/requesttarget.h"
#include "support/clientcalls.h"

#include <QTest>

using namespace http;

// The table names an address and the six results expected of it; the test looks at the error first
// and compares the other five only when none is due.
class TestRequestTarget : public QObject
{
    Q_OBJECT

private slots:
    void requestTarget_data();
    void requestTarget();
};

void TestRequestTarget::requestTarget_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("tls");
    QTest::addColumn<QString>("host"); // connected to
    QTest::addColumn<int>("port");
    QTest::addColumn<QByteArray>("target");
    QTest::addColumn<QByteArray>("hostHeader");
    // Empty when the address can be split. In rows with an error the columns before it hold
    // fillers that are not compared.
    QTest::addColumn<QString>("error");

    const QString ex = QStringLiteral("example.org");
    // Shared by the rows with a missing or malformed host or port; compared in full, line break
    // included.
    const QString notFound = QStringLiteral("Socket Error # 11001\r\nHost not found.");
    // Port 80 is the default of http, so Host leaves it out although the address names it; 8080 in
    // the next row stays.
    QTest::newRow("port 80 written out") << "http://example.org:80/a" << false << ex << 80 << QByteArray("/a")
                                         << QByteArray("example.org") << "";
    QTest::newRow("port 8080") << "http://example.org:8080/a" << false << ex << 8080 << QByteArray("/a")
                               << QByteArray("example.org:8080") << "";
    // The scheme is recognised in capitals, the host keeps its own, and a missing path becomes a
    // slash.
    QTest::newRow("no path, host as written") << "HTTP://Example.org" << false << "Example.org" << 80 << QByteArray("/")
                                              << QByteArray("Example.org") << "";
    QTest::newRow("query without path") << "http://example.org?a=1" << false << ex << 80 << QByteArray("/?a=1")
                                        << QByteArray("example.org") << "";
    // Escapes are passed on as they are: %41 is not decoded to A, %7e keeps its small letter, and
    // the invalid %zz and the bare | go out unchanged.
    QTest::newRow("escapes left as typed") << "http://example.org/%41%7e/x?q=%zz|y" << false << ex << 80
                                           << QByteArray("/%41%7e/x?q=%zz|y") << QByteArray("example.org") << "";
    QTest::newRow("escape in the host: decoded for connect and Host alike")
            << "http://h%6fst/" << false << "host" << 80 << QByteArray("/") << QByteArray("host") << "";
    QTest::newRow("user info not in Host") << "http://u:p@example.org:8080/" << false << ex << 8080 << QByteArray("/")
                                           << QByteArray("example.org:8080") << "";
    QTest::newRow("query kept, fragment dropped") << "http://example.org/p/q.php?a=1&b=2#top" << false << ex << 80
                                                  << QByteArray("/p/q.php?a=1&b=2") << QByteArray("example.org") << "";
    QTest::newRow("https default port") << "https://example.org/s.xml" << true << ex << 443 << QByteArray("/s.xml")
                                        << QByteArray("example.org") << "";
    // The default depends on the scheme: for https it is 443, so 80 has to appear in Host.
    QTest::newRow("https port 80 is named")
            << "https://example.org:80/" << true << ex << 80 << QByteArray("/") << QByteArray("example.org:80") << "";
    // Here escaping does happen: U+00FC is C3 BC in UTF-8 and becomes %C3%BC, and the blank
    // becomes %20.
    QTest::newRow("non-ASCII path and query as UTF-8")
            << QString::fromUtf8("http://example.org/sitemap-\u00FC.xml?q=\u00E4 b") << false << ex << 80
            << QByteArray("/sitemap-%C3%BC.xml?q=%C3%A4%20b") << QByteArray("example.org") << "";
    QTest::newRow("IDNA host") << QString::fromUtf8("http://b\u00FCcher.example/") << false << "xn--bcher-kva.example"
                               << 80 << QByteArray("/") << QByteArray("xn--bcher-kva.example") << "";
    // The brackets go for connecting but stay in Host, where they keep the address's colons apart
    // from the one before the port.
    QTest::newRow("IPv6 literal") << "http://[::1]:8080/" << false << "::1" << 8080 << QByteArray("/")
                                  << QByteArray("[::1]:8080") << "";
    QTest::newRow("other scheme") << "ftp://example.org/" << false << "" << 0 << QByteArray() << QByteArray()
                                  << "Unknown Protocol";
    QTest::newRow("no scheme") << "example.org/x" << false << "" << 0 << QByteArray() << QByteArray()
                               << "Unknown Protocol";
    QTest::newRow("no host") << "http:///path" << false << "" << 0 << QByteArray() << QByteArray() << notFound;
    // The escape is decoded as in h%6fst above, and a host with a blank in it is refused.
    QTest::newRow("escaped blank in the host")
            << "http://a%20b/" << false << "" << 0 << QByteArray() << QByteArray() << notFound;
    QTest::newRow("port not a number") << "http://example.org:8o/" << false << "" << 0 << QByteArray() << QByteArray()
                                       << notFound;
    // Ports run from 1 to 65535; this row and the next stand just outside at either end.
    QTest::newRow("port 0") << "http://example.org:0/" << false << "" << 0 << QByteArray() << QByteArray() << notFound;
    QTest::newRow("port out of range") << "http://example.org:65536/" << false << "" << 0 << QByteArray()
                                       << QByteArray() << notFound;
}

void TestRequestTarget::requestTarget()
{
    QFETCH(QString, url);
    QFETCH(bool, tls);
    QFETCH(QString, host);
    QFETCH(int, port);
    QFETCH(QByteArray, target);
    QFETCH(QByteArray, hostHeader);
    QFETCH(QString, error);

    RequestTarget t;
    // The lambda writes to t by reference, so a split that succeeds is at hand for the comparisons
    // below.
    QCOMPARE(errorOf([&] { t = RequestTarget::of(url); }), error);
    if (!error.isEmpty())
        return;
    QCOMPARE(t.tls, tls);
    QCOMPARE(t.host, host);
    QCOMPARE(t.port, port);
    QCOMPARE(t.target, target);
    QCOMPARE(t.hostHeader, hostHeader);
}

QTEST_APPLESS_MAIN(TestRequestTarget)
#include "tst_requesttarget.moc"
