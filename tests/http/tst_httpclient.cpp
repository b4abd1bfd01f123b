#include "common/apperror.h"
#include "http/httpclient.h"
#include "http/requesttarget.h"
#include "ping/pingrequest.h"
#include "ping/pingtemplate.h"
#include "support/rawserver.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QSslSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace http;
using namespace ping;

namespace {

using After = ScriptedReply::After;

constexpr int ShortConnectMs = 2000;
constexpr int ShortReadMs = 300;

HttpClientOptions shortTimes()
{
    HttpClientOptions options;
    options.connectTimeoutMs = ShortConnectMs;
    options.readTimeoutMs = ShortReadMs;
    return options;
}

const QByteArray Agent = "User-Agent: Mozilla/3.0 (compatible; Indy Library)\r\n";

QByteArray headOf(const QByteArray &request)
{
    return request.left(request.indexOf("\r\n\r\n") + 4);
}

QByteArray withPort(QByteArray text, const RawServer &server)
{
    return text.replace("{port}", QByteArray::number(server.serverPort()));
}

// The message of the AppError that `call` throws; empty when it succeeds.
QString errorOf(const std::function<void()> &call)
{
    try {
        call();
    } catch (const AppError &e) {
        return e.message().isEmpty() ? QStringLiteral("(empty message)") : e.message();
    }
    return QString();
}

struct Download
{
    QString error;
    QByteArray file;
};

Download download(HttpClient &client, const QString &address)
{
    QBuffer target;
    target.open(QIODevice::WriteOnly);
    Download d;
    d.error = errorOf([&] { client.Get(address, target); });
    d.file = target.data();
    return d;
}

QByteArray pingBody(const QString &pageUrl)
{
    QByteArray body;
    WriteTextToStream(BuildPingText(BuiltinPingTemplate(), pageUrl), body);
    return body;
}

ScriptedReply reply(const QByteArray &bytes, After after = After::Close, int trickleMs = 0)
{
    ScriptedReply r;
    (trickleMs > 0 ? r.trickle : r.bytes) = bytes;
    r.after = after;
    r.trickleMs = trickleMs;
    return r;
}

// A port on 127.0.0.1 held by a socket that is bound but never listens, so
// that a connection to it is refused for as long as the test needs it.
class BoundPort
{
public:
    BoundPort() = default;
    BoundPort(const BoundPort &) = delete;
    BoundPort &operator=(const BoundPort &) = delete;
    ~BoundPort()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    bool bind()
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        return m_fd >= 0 && ::bind(m_fd, reinterpret_cast<sockaddr *>(&address), size) == 0
                && ::getsockname(m_fd, reinterpret_cast<sockaddr *>(&address), &size) == 0
                && (m_port = ntohs(address.sin_port)) > 0;
    }
    int port() const { return m_port; }

private:
    int m_fd = -1;
    int m_port = 0;
};

bool runOpenssl(const QString &folder, const QStringList &arguments)
{
    QProcess p;
    p.setWorkingDirectory(folder);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("openssl"), arguments);
    if (!p.waitForFinished(30000) || p.exitCode() != 0) {
        qWarning() << "openssl" << arguments << p.readAll();
        return false;
    }
    return true;
}

} // namespace

class TestHttpClient : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void requestTarget_data();
    void requestTarget();
    void requestHeads_data();
    void requestHeads();
    void replies_data();
    void replies();
    void connectionReuse_data();
    void connectionReuse();
    void cookies_data();
    void cookies();
    void redirects_data();
    void redirects();
    void failures_data();
    void failures();
    void unwritableTarget_data();
    void unwritableTarget();
    void xmlRpcService_data();
    void xmlRpcService();
    void https_data();
    void https();
    // Ends the application's event loops: must stay last.
    void programEndsDuringRequest();

private:
    QTemporaryDir m_pki;
    QSslCertificate m_authority;
    QSslKey m_serverKey;
    QSslCertificate m_serverCertificate;
};

// A throw-away authority and a server certificate for 127.0.0.1 it signed.
void TestHttpClient::initTestCase()
{
    QVERIFY(QSslSocket::supportsSsl());
    QVERIFY(m_pki.isValid());
    const QString dir = m_pki.path();
    QFile ext(dir + "/server.ext");
    QVERIFY(ext.open(QIODevice::WriteOnly));
    ext.write("basicConstraints=CA:FALSE\nsubjectAltName=IP:127.0.0.1\n");
    ext.close();
    const QStringList ec = {"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"};
    QVERIFY(runOpenssl(
            dir,
            QStringList{"req", "-x509"} + ec
                    + QStringList{"-keyout", "ca.key", "-out", "ca.crt", "-days", "2", "-subj", "/CN=Test Authority"}));
    QVERIFY(runOpenssl(dir,
                       QStringList{"req"} + ec
                               + QStringList{"-keyout", "server.key", "-out", "server.csr", "-subj", "/CN=127.0.0.1"}));
    QVERIFY(runOpenssl(dir,
                       {"x509", "-req", "-in", "server.csr", "-CA", "ca.crt", "-CAkey", "ca.key", "-CAcreateserial",
                        "-out", "server.crt", "-days", "2", "-extfile", "server.ext"}));
    const auto load = [&](const QString &name) {
        QFile f(dir + '/' + name);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    m_authority = QSslCertificate(load("ca.crt"));
    m_serverCertificate = QSslCertificate(load("server.crt"));
    m_serverKey = QSslKey(load("server.key"), QSsl::Ec);
    QVERIFY(!m_authority.isNull() && !m_serverCertificate.isNull() && !m_serverKey.isNull());
}

void TestHttpClient::requestTarget_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("tls");
    QTest::addColumn<QString>("host"); // connected to
    QTest::addColumn<int>("port");
    QTest::addColumn<QByteArray>("target");
    QTest::addColumn<QByteArray>("hostHeader");
    QTest::addColumn<QString>("error");

    const QString ex = QStringLiteral("example.org");
    const QString notFound = QStringLiteral("Socket Error # 11001\r\nHost not found.");
    QTest::newRow("port 80 written out") << "http://example.org:80/a" << false << ex << 80 << QByteArray("/a")
                                         << QByteArray("example.org") << "";
    QTest::newRow("port 8080") << "http://example.org:8080/a" << false << ex << 8080 << QByteArray("/a")
                               << QByteArray("example.org:8080") << "";
    QTest::newRow("no path, host as written") << "HTTP://Example.org" << false << "Example.org" << 80 << QByteArray("/")
                                              << QByteArray("Example.org") << "";
    QTest::newRow("query without path") << "http://example.org?a=1" << false << ex << 80 << QByteArray("/?a=1")
                                        << QByteArray("example.org") << "";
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
    QTest::newRow("https port 80 is named")
            << "https://example.org:80/" << true << ex << 80 << QByteArray("/") << QByteArray("example.org:80") << "";
    QTest::newRow("non-ASCII path and query as UTF-8")
            << QString::fromUtf8("http://example.org/sitemap-\u00FC.xml?q=\u00E4 b") << false << ex << 80
            << QByteArray("/sitemap-%C3%BC.xml?q=%C3%A4%20b") << QByteArray("example.org") << "";
    QTest::newRow("IDNA host") << QString::fromUtf8("http://b\u00FCcher.example/") << false << "xn--bcher-kva.example"
                               << 80 << QByteArray("/") << QByteArray("xn--bcher-kva.example") << "";
    QTest::newRow("IPv6 literal") << "http://[::1]:8080/" << false << "::1" << 8080 << QByteArray("/")
                                  << QByteArray("[::1]:8080") << "";
    QTest::newRow("other scheme") << "ftp://example.org/" << false << "" << 0 << QByteArray() << QByteArray()
                                  << "Unknown Protocol";
    QTest::newRow("no scheme") << "example.org/x" << false << "" << 0 << QByteArray() << QByteArray()
                               << "Unknown Protocol";
    QTest::newRow("no host") << "http:///path" << false << "" << 0 << QByteArray() << QByteArray() << notFound;
    QTest::newRow("escaped blank in the host")
            << "http://a%20b/" << false << "" << 0 << QByteArray() << QByteArray() << notFound;
    QTest::newRow("port not a number") << "http://example.org:8o/" << false << "" << 0 << QByteArray() << QByteArray()
                                       << notFound;
    QTest::newRow("port out of range") << "http://example.org:65536/" << false << "" << 0 << QByteArray()
                                       << QByteArray() << notFound;
}

void TestHttpClient::requestTarget()
{
    QFETCH(QString, url);
    QFETCH(bool, tls);
    QFETCH(QString, host);
    QFETCH(int, port);
    QFETCH(QByteArray, target);
    QFETCH(QByteArray, hostHeader);
    QFETCH(QString, error);

    RequestTarget t;
    QCOMPARE(errorOf([&] { t = RequestTarget::of(url); }), error);
    if (!error.isEmpty())
        return;
    QCOMPARE(t.tls, tls);
    QCOMPARE(t.host, host);
    QCOMPARE(t.port, port);
    QCOMPARE(t.target, target);
    QCOMPARE(t.hostHeader, hostHeader);
}

void TestHttpClient::requestHeads_data()
{
    QTest::addColumn<QString>("before"); // "", "ping" or "get": one request to the server first
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("address"); // a leading "/" is a path on the server
    QTest::addColumn<QByteArray>("head");

    const QByteArray host = "Host: 127.0.0.1:{port}\r\n";
    const QByteArray getTail = "Accept: text/html, */*\r\nAccept-Encoding: identity\r\n" + Agent + "\r\n";
    const QByteArray afterPing = "Connection: Keep-Alive\r\nContent-Type: text/xml\r\n";
    const QByteArray afterPingTail = "Accept: */*\r\nAccept-Encoding: identity\r\n" + Agent + "\r\n";

    QTest::newRow("GET before the first ping") << ""
                                               << "GET"
                                               << "/sitemap.xml"
                                               << "GET /sitemap.xml HTTP/1.1\r\n" + host + getTail;
    QTest::newRow("GET with a query") << ""
                                      << "GET"
                                      << "/map.php?page=2&x=y"
                                      << "GET /map.php?page=2&x=y HTTP/1.1\r\n" + host + getTail;
    QTest::newRow("GET after a ping") << "ping"
                                      << "GET"
                                      << "/sitemap.xml"
                                      << "GET /sitemap.xml HTTP/1.1\r\n" + afterPing + host + afterPingTail;
    QTest::newRow("GET of a non-ASCII path")
            << ""
            << "GET" << QString::fromUtf8("/karte-\u00E4.xml") << "GET /karte-%C3%A4.xml HTTP/1.1\r\n" + host + getTail;
    QTest::newRow("GET completed from the previous address") << "get"
                                                             << "GET"
                                                             << "Sitemap"
                                                             << "GET /dir/Sitemap HTTP/1.1\r\n" + host + getTail;
    QTest::newRow("GET completion with a backslash") << "get"
                                                     << "GET"
                                                     << "sub\\x.xml"
                                                     << "GET /dir/sub/x.xml HTTP/1.1\r\n" + host + getTail;
    QTest::newRow("POST of a ping") << ""
                                    << "POST"
                                    << "/RPC2"
                                    << QByteArray("POST /RPC2 HTTP/1.0\r\n") + afterPing
                    + "Content-Length: {length}\r\n" + host + afterPingTail;
    QTest::newRow("POST to a query target") << "get"
                                            << "POST"
                                            << "/ping?key=1"
                                            << QByteArray("POST /ping?key=1 HTTP/1.0\r\n") + afterPing
                    + "Content-Length: {length}\r\n" + host + afterPingTail;
}

void TestHttpClient::requestHeads()
{
    QFETCH(QString, before);
    QFETCH(QString, method);
    QFETCH(QString, address);
    QFETCH(QByteArray, head);

    RawServer server;
    QVERIFY(server.start());
    HttpClient client;
    if (before == QLatin1String("ping"))
        QCOMPARE(errorOf([&] { ping::PostPing(client, server.url("/RPC2"), "x"); }), QString());
    else if (before == QLatin1String("get"))
        QCOMPARE(download(client, server.url("/dir/a.xml")).error, QString());
    const QString full = address.startsWith(u'/') ? server.url(address) : address;

    // Content-Length of the built-in template is 201 + the page URL's UTF-8 bytes.
    const QString pageUrl = QString::fromUtf8("http://www.example.org/seite-\u00FC.html");
    QByteArray body;
    if (method == QLatin1String("POST")) {
        body = pingBody(pageUrl);
        QCOMPARE(body.size(), 201 + pageUrl.toUtf8().size());
        QCOMPARE(errorOf([&] { ping::PostPing(client, full, body); }), QString());
    } else {
        QCOMPARE(download(client, full).error, QString());
    }
    const QByteArray expected = withPort(head, server).replace("{length}", QByteArray::number(body.size())) + body;
    QCOMPARE(server.requests.last(), expected);
}

void TestHttpClient::replies_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("trickleMs");
    QTest::addColumn<QByteArray>("result"); // the file, or the reply text as UTF-8
    QTest::addColumn<QString>("error");

    const QByteArray ok = "HTTP/1.1 200 OK\r\n";
    const QByteArray umlaut = "gr\xC3\xBC\xC3\x9F";
    QTest::newRow("100 then 200") << "POST"
                                  << "HTTP/1.1 100 Continue\r\n\r\n" + ok + "Content-Length: 4\r\n\r\ndone" << 0
                                  << QByteArray("done") << "";
    QTest::newRow("200 with Location, ping") << "POST" << ok + "Location: http://x/\r\nContent-Length: 0\r\n\r\n"
                                             << 0 << QByteArray() << "HTTP/1.1 200 OK";
    QTest::newRow("301 not followed by a ping")
            << "POST" << QByteArray("HTTP/1.1 301 Moved Permanently\r\nLocation: /x\r\n\r\n") << 0 << QByteArray()
            << "HTTP/1.1 301 Moved Permanently";
    QTest::newRow("302 without Location") << "GET" << QByteArray("HTTP/1.1 302 Found\r\nContent-Length: 3\r\n\r\nabc")
                                          << 0 << QByteArray() << "HTTP/1.1 302 Found";
    QTest::newRow("304") << "GET" << QByteArray("HTTP/1.1 304 Not Modified\r\n\r\n") << 0 << QByteArray()
                         << "HTTP/1.1 304 Not Modified";
    QTest::newRow("404 body kept out of the file")
            << "GET" << QByteArray("HTTP/1.1 404 Not Found\r\nContent-Length: 9\r\n\r\nnot there") << 0 << QByteArray()
            << "HTTP/1.1 404 Not Found";
    QTest::newRow("500 to a ping") << "POST" << QByteArray("HTTP/1.0 500 Internal Server Error\r\n\r\noops") << 0
                                   << QByteArray() << "HTTP/1.0 500 Internal Server Error";
    QTest::newRow("chunked") << "GET" << ok + "Transfer-Encoding: chunked\r\n\r\n4\r\n<url\r\n3\r\nset\r\n0\r\n\r\n"
                             << 0 << QByteArray("<urlset") << "";
    QTest::newRow("download shorter than its Content-Length")
            << "GET" << ok + "Content-Length: 100\r\n\r\npartial" << 0 << QByteArray("partial")
            << "Der Server hat die Verbindung mitten in der Antwort geschlossen.";
    QTest::newRow("ping reply shorter than its Content-Length")
            << "POST" << ok + "Content-Length: 100\r\n\r\npartial" << 0 << QByteArray("partial") << "";
    QTest::newRow("close-delimited") << "GET" << ok + "Content-Type: text/xml\r\n\r\nup to the close" << 0
                                     << QByteArray("up to the close") << "";
    QTest::newRow("gzip stays encoded") << "GET"
                                        << ok + "Content-Encoding: gzip\r\nContent-Length: 4\r\n\r\n"
                    + QByteArray("\x1f\x8b\x08\x00", 4)
                                        << 0 << QByteArray("\x1f\x8b\x08\x00", 4) << "";
    QTest::newRow("204 to a download") << "GET" << QByteArray("HTTP/1.1 204 No Content\r\n\r\n") << 0 << QByteArray()
                                       << "";
    QTest::newRow("204 to a download drops its body")
            << "GET" << QByteArray("HTTP/1.1 204 No Content\r\nContent-Length: 3\r\n\r\nabc") << 0 << QByteArray()
            << "";
    QTest::newRow("204 to a ping drops its body")
            << "POST" << QByteArray("HTTP/1.1 204 No Content\r\nContent-Length: 3\r\n\r\nabc") << 0 << QByteArray()
            << "";
    QTest::newRow("charset utf-8") << "POST" << ok + "Content-Type: text/xml; charset=utf-8\r\n\r\n" + umlaut << 0
                                   << umlaut << "";
    QTest::newRow("charset \"UTF8\"") << "POST" << ok + "Content-Type: text/xml; charset=\"UTF8\"\r\n\r\n" + umlaut << 0
                                      << umlaut << "";
    QTest::newRow("charset ISO-8859-1") << "POST" << ok + "Content-Type: text/xml; charset=ISO-8859-1\r\n\r\n" + umlaut
                                        << 0 << QString::fromLatin1(umlaut).toUtf8() << "";
    QTest::newRow("no charset") << "POST" << ok + "Content-Type: text/xml\r\n\r\n" + umlaut << 0
                                << QString::fromLatin1(umlaut).toUtf8() << "";
    QTest::newRow("trickle within the read time-out")
            << "GET" << ok + "Content-Length: 5\r\n\r\nslow!" << 5 << QByteArray("slow!") << "";
}

void TestHttpClient::replies()
{
    QFETCH(QString, method);
    QFETCH(QByteArray, bytes);
    QFETCH(int, trickleMs);
    QFETCH(QByteArray, result);
    QFETCH(QString, error);

    RawServer server;
    QVERIFY(server.start());
    server.replies = {reply(bytes, After::Close, trickleMs)};
    HttpClient client(shortTimes());
    if (method == QLatin1String("POST")) {
        QString text;
        QCOMPARE(errorOf([&] { text = ping::PostPing(client, server.url("/RPC2"), "<x/>"); }), error);
        QCOMPARE(text.toUtf8(), result);
    } else {
        const Download d = download(client, server.url("/sitemap.xml"));
        QCOMPARE(d.error, error);
        QCOMPARE(d.file, result);
    }
    QCOMPARE(server.requests.size(), 1);
}

void TestHttpClient::connectionReuse_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QByteArray>("firstReply");
    QTest::addColumn<bool>("closedByServer"); // right after the first reply, without saying so
    QTest::addColumn<bool>("openAfterFirst");
    QTest::addColumn<QString>("second");
    QTest::addColumn<bool>("sameConnection");

    const QByteArray kept = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok";
    const QByteArray keepAlive = "HTTP/1.1 200 OK\r\nConnection:  Keep-Alive \r\nContent-Length: 2\r\n\r\nok";
    QTest::newRow("download kept for the next download") << "GET" << kept << false << true << "GET" << true;
    QTest::newRow("404 body drained, connection kept")
            << "GET" << QByteArray("HTTP/1.1 404 Not Found\r\nContent-Length: 1\r\n\r\nx") << false << true << "GET"
            << true;
    // A body nobody wants is read to keep the connection, up to 1 MB.
    QTest::newRow("404 body of 1 MB drained, connection kept")
            << "GET"
            << "HTTP/1.1 404 Not Found\r\nContent-Length: 1048576\r\n\r\n" + QByteArray(1048576, 'n') << false << true
            << "GET" << true;
    QTest::newRow("404 body past 1 MB not drained, connection dropped")
            << "GET"
            << "HTTP/1.1 404 Not Found\r\nContent-Length: 2097152\r\n\r\n" + QByteArray(2097152, 'n') << false << false
            << "GET" << false;
    QTest::newRow("Connection: close") << "GET"
                                       << QByteArray(
                                                  "HTTP/1.1 200 OK\r\nConnection: Close\r\nContent-Length: 2\r\n\r\nok")
                                       << false << false << "GET" << false;
    QTest::newRow("bytes behind the reply") << "GET" << kept + "junk" << false << false << "GET" << false;
    QTest::newRow("ping closes a kept download") << "GET" << kept << false << true << "POST" << false;
    QTest::newRow("ping reply keep-alive, closed by the next ping")
            << "POST" << keepAlive << false << true << "POST" << false;
    QTest::newRow("ping reply keep-alive serves a download") << "POST" << keepAlive << false << true << "GET" << true;
    QTest::newRow("ping reply without keep-alive") << "POST" << kept << false << false << "GET" << false;
    QTest::newRow("Proxy-Connection keep-alive") << "POST"
                                                 << QByteArray("HTTP/1.0 200 OK\r\nProxy-Connection: keep-alive\r\n"
                                                               "Content-Length: 2\r\n\r\nok")
                                                 << false << true << "POST" << false;
    // The kept connection is found dead when reused; the request goes again over a new one.
    QTest::newRow("kept connection closed by the server") << "GET" << kept << true << true << "GET" << false;
}

void TestHttpClient::connectionReuse()
{
    QFETCH(QString, first);
    QFETCH(QByteArray, firstReply);
    QFETCH(bool, closedByServer);
    QFETCH(bool, openAfterFirst);
    QFETCH(QString, second);
    QFETCH(bool, sameConnection);

    RawServer server;
    QVERIFY(server.start());
    server.replies = {reply(firstReply, closedByServer ? After::Close : After::KeepOpen),
                      ScriptedReply::ok("second", After::KeepOpen)};
    HttpClient client;
    const auto request = [&](const QString &method) {
        if (method == QLatin1String("POST"))
            return errorOf([&] { ping::PostPing(client, server.url("/RPC2"), "x"); });
        return download(client, server.url("/a.xml")).error;
    };
    request(first);
    QCOMPARE(client.hasOpenConnection(), openAfterFirst);
    QCOMPARE(request(second), QString());
    QCOMPARE(server.requests.size(), 2);
    QCOMPARE(server.requestConnections.at(1) == server.requestConnections.at(0), sameConnection);
}

void TestHttpClient::cookies_data()
{
    QTest::addColumn<QString>("setBy");
    QTest::addColumn<QByteArray>("setCookies"); // status and header lines of the first reply
    QTest::addColumn<QString>("sentBy");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("cookieLine"); // expected in the second request, empty: none

    const QByteArray ok = "HTTP/1.1 200 OK\r\n";
    QTest::newRow("set by a ping, sent by a download") << "POST" << ok + "Set-Cookie: sid=1\r\n"
                                                       << "GET"
                                                       << "/map.xml" << QByteArray("Cookie: sid=1\r\n");
    QTest::newRow("set by a download, sent by a ping") << "GET" << ok + "Set-Cookie: a=1; Path=/\r\nset-cookie: b=2\r\n"
                                                       << "POST"
                                                       << "/RPC2" << QByteArray("Cookie: a=1; b=2\r\n");
    QTest::newRow("set by a failing reply")
            << "GET" << QByteArray("HTTP/1.1 404 Not Found\r\nSet-Cookie: f=1\r\n") << "GET"
            << "/x" << QByteArray("Cookie: f=1\r\n");
    QTest::newRow("Set-Cookie2") << "GET" << ok + "Set-Cookie2: v=2; Version=1\r\n"
                                 << "GET"
                                 << "/x" << QByteArray("Cookie: v=2\r\n");
    QTest::newRow("path prefix matches") << "GET" << ok + "Set-Cookie: p=1; Path=/shop\r\n"
                                         << "GET"
                                         << "/shop/cart" << QByteArray("Cookie: p=1\r\n");
    QTest::newRow("other path") << "GET" << ok + "Set-Cookie: p=1; Path=/shop\r\n"
                                << "GET"
                                << "/blog" << QByteArray();
    QTest::newRow("secure cookie not over http") << "GET" << ok + "Set-Cookie: s=1; Secure\r\n"
                                                 << "GET"
                                                 << "/x" << QByteArray();
    QTest::newRow("expired") << "GET" << ok + "Set-Cookie: e=1; Expires=Thu, 01 Jan 2015 00:00:00 GMT\r\n"
                             << "GET"
                             << "/x" << QByteArray();
    QTest::newRow("CR inside a value dropped") << "GET" << ok + "Set-Cookie: x=a\rInjected: 1\r\n"
                                               << "GET"
                                               << "/x" << QByteArray();
    QTest::newRow("other domain dropped") << "GET" << ok + "Set-Cookie: d=1; Domain=example.org\r\n"
                                          << "GET"
                                          << "/x" << QByteArray();
    QTest::newRow("oversize cookie dropped") << "GET" << ok + "Set-Cookie: big=" + QByteArray(4100, 'v') + "\r\n"
                                             << "GET"
                                             << "/x" << QByteArray();
    QByteArray many = ok;
    QByteArrayList kept;
    for (int i = 0; i < 60; ++i) {
        many += "Set-Cookie: c" + QByteArray::number(i) + "=1\r\n";
        if (i >= 10)
            kept += "c" + QByteArray::number(i) + "=1";
    }
    QTest::newRow("at most 50 a domain, oldest dropped") << "GET" << many << "GET"
                                                         << "/x"
                                                         << "Cookie: " + kept.join("; ") + "\r\n";
}

void TestHttpClient::cookies()
{
    QFETCH(QString, setBy);
    QFETCH(QByteArray, setCookies);
    QFETCH(QString, sentBy);
    QFETCH(QString, path);
    QFETCH(QByteArray, cookieLine);

    RawServer server;
    QVERIFY(server.start());
    server.replies = {reply(setCookies + "Content-Length: 0\r\n\r\n")};
    HttpClient client;
    if (setBy == QLatin1String("POST"))
        errorOf([&] { ping::PostPing(client, server.url("/RPC2"), "x"); });
    else
        download(client, server.url("/first"));
    if (sentBy == QLatin1String("POST"))
        QCOMPARE(errorOf([&] { ping::PostPing(client, server.url(path), "x"); }), QString());
    else
        QCOMPARE(download(client, server.url(path)).error, QString());
    QCOMPARE(server.requests.size(), 2);
    const QByteArray head = headOf(server.requests.at(1));
    if (cookieLine.isEmpty())
        QVERIFY2(!head.contains("Cookie:"), head);
    else
        QVERIFY2(head.contains("\r\n" + cookieLine), head);
}

void TestHttpClient::redirects_data()
{
    QTest::addColumn<QList<QByteArray>>("chain"); // replies in order; "{other}" is the other server's address
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QByteArray>("lastTarget");

    const QByteArray done = "HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\ndone";
    for (const QByteArray status :
         {"301 Moved Permanently", "302 Found", "303 See Other", "307 Temporary Redirect", "308 Permanent Redirect"}) {
        QTest::addRow("%s", status.constData())
                << QList<QByteArray>{"HTTP/1.1 " + status + "\r\nLocation: /new.xml\r\nContent-Length: 5\r\n\r\nmoved",
                                     done}
                << QByteArray("done") << "" << QByteArray("/new.xml");
    }
    QTest::newRow("Location on a 200")
            << QList<QByteArray>{"HTTP/1.1 200 OK\r\nLocation: b.xml\r\nContent-Length: 0\r\n\r\n", done}
            << QByteArray("done") << "" << QByteArray("/b.xml");
    QTest::newRow("to another server") << QList<QByteArray>{"HTTP/1.1 302 Found\r\nLocation: {other}/there?x=1\r\n\r\n"}
                                       << QByteArray("other") << "" << QByteArray();
    QList<QByteArray> six(5, "HTTP/1.1 302 Found\r\nLocation: /again\r\nContent-Length: 0\r\n\r\n");
    six.append("HTTP/1.1 302 Sixth\r\nLocation: /again\r\nContent-Length: 0\r\n\r\n");
    QTest::newRow("five hops followed, the sixth fails")
            << six << QByteArray() << "HTTP/1.1 302 Sixth" << QByteArray("/again");
    QList<QByteArray> five(5, "HTTP/1.1 302 Found\r\nLocation: /again\r\nContent-Length: 0\r\n\r\n");
    five.append(done);
    QTest::newRow("five hops then success") << five << QByteArray("done") << "" << QByteArray("/again");
    QTest::newRow("Location that cannot be used")
            << QList<QByteArray>{"HTTP/1.1 301 Gone Elsewhere\r\nLocation: ftp://example.org/\r\n\r\n"} << QByteArray()
            << "HTTP/1.1 301 Gone Elsewhere" << QByteArray("/start.xml");
}

void TestHttpClient::redirects()
{
    QFETCH(QList<QByteArray>, chain);
    QFETCH(QByteArray, file);
    QFETCH(QString, error);
    QFETCH(QByteArray, lastTarget);

    RawServer server;
    RawServer other;
    QVERIFY(server.start());
    QVERIFY(other.start());
    other.replies = {ScriptedReply::ok("other")};
    for (QByteArray bytes : chain)
        server.replies.append(reply(bytes.replace("{other}", other.url(QString()).toLatin1()), After::KeepOpen));
    HttpClient client;
    const Download d = download(client, server.url("/start.xml"));
    QCOMPARE(d.error, error);
    QCOMPARE(d.file, file);
    if (!lastTarget.isEmpty()) {
        QCOMPARE(server.requests.size(), chain.size());
        QVERIFY(server.requests.last().startsWith("GET " + lastTarget + " HTTP/1.1\r\n"));
    } else {
        QCOMPARE(other.requests.size(), 1);
        QVERIFY(other.requests.first().startsWith("GET /there?x=1 HTTP/1.1\r\n"));
        QVERIFY(other.requests.first().contains(withPort("\r\nHost: 127.0.0.1:{port}\r\n", other)));
    }
}

void TestHttpClient::failures_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QByteArray>("file"); // what a download leaves in its target

    const QString timedOut = QStringLiteral("Socket Error # 10060\r\nConnection timed out.");
    QTest::newRow("no address before any request") << "GET"
                                                   << "Sitemap"
                                                   << "Unknown Protocol" << QByteArray();
    QTest::newRow("ping without a scheme") << "POST"
                                           << "www.example.org/RPC2"
                                           << "Unknown Protocol" << QByteArray();
    QTest::newRow("unresolvable host") << "GET"
                                       << "unresolvable"
                                       << "Socket Error # 11001\r\nHost not found." << QByteArray();
    QTest::newRow("refused, ping") << "POST"
                                   << "refused"
                                   << "Socket Error # 10061\r\nConnection refused." << QByteArray();
    QTest::newRow("refused, download") << "GET"
                                       << "refused"
                                       << "Socket Error # 10061\r\nConnection refused." << QByteArray();
    QTest::newRow("never answers") << "POST"
                                   << "silent" << timedOut << QByteArray();
    QTest::newRow("closes mid-head")
            << "GET"
            << "close-mid-head"
            << "Der Server hat die Verbindung geschlossen, bevor der Antwortkopf vollständig war." << QByteArray();
    QTest::newRow("TLS handshake never answered") << "GET"
                                                  << "silent-tls" << timedOut << QByteArray();
    QTest::newRow("untrusted certificate") << "GET"
                                           << "untrusted-tls"
                                           << "Die sichere Verbindung zu 127.0.0.1 ist gescheitert: " << QByteArray();
    QTest::newRow("oversize ping reply") << "POST"
                                         << "oversize-ping"
                                         << "Die Antwort des Servers ist größer als 8 MB." << QByteArray();
    QTest::newRow("oversize download") << "GET"
                                       << "oversize-download"
                                       << "Die Antwort des Servers ist größer als 64 KB."
                                       << QByteArray(qsizetype(64) * 1024, 'x');
    QTest::newRow("trickle slower than the read time-out") << "GET"
                                                           << "trickle" << timedOut << QByteArray("ab");
    QTest::newRow("steady trickle past the total limit") << "POST"
                                                         << "steady-trickle" << timedOut << QByteArray();
    QTest::newRow("endless head") << "GET"
                                  << "endless-head"
                                  << "Der Antwortkopf des Servers ist länger als 64 KB." << QByteArray();
    QTest::newRow("not HTTP") << "POST"
                              << "not-http"
                              << "Der Server hat keine HTTP-Antwort gesendet." << QByteArray();
    QTest::newRow("reset mid-body") << "GET"
                                    << "reset-mid-body"
                                    << "Socket Error # 10054\r\nConnection reset by peer." << QByteArray("first part ");
    const QString reset = QStringLiteral("Socket Error # 10054\r\nConnection reset by peer.");
    QTest::newRow("reset alone, before the head") << "GET"
                                                  << "reset-alone" << reset << QByteArray();
    QTest::newRow("reset behind part of the head") << "GET"
                                                   << "reset-mid-head" << reset << QByteArray();
    QTest::newRow("reset after a pause in the body") << "GET"
                                                     << "reset-after-pause-mid-body" << reset << QByteArray(2500, 'b');
    QTest::newRow("reset behind a close-delimited body")
            << "GET"
            << "reset-behind-close-delimited" << reset << QByteArray("all of it");
    QTest::newRow("reset after a pause behind a close-delimited body")
            << "GET"
            << "reset-after-pause-close-delimited" << reset << QByteArray("all of it");
    QTest::newRow("reset after a pause in a chunk") << "GET"
                                                    << "reset-after-pause-mid-chunk" << reset << QByteArray("abc");
    QTest::newRow("reset after a pause in a ping reply") << "POST"
                                                         << "reset-after-pause-ping" << reset << QByteArray();
    QTest::newRow("closed mid-chunk") << "GET"
                                      << "close-mid-chunk"
                                      << "Der Server hat die Verbindung mitten in der Antwort geschlossen."
                                      << QByteArray("abc");
}

void TestHttpClient::failures()
{
    QFETCH(QString, method);
    QFETCH(QString, setup);
    QFETCH(QString, error);
    QFETCH(QByteArray, file);

    RawServer bad;
    BoundPort refusing;
    QString address = setup;
    const QByteArray ok = "HTTP/1.1 200 OK\r\n";
    const auto script = [&](const ScriptedReply &r) {
        QVERIFY(bad.start());
        bad.replies = {r};
        address = bad.url("/RPC2");
    };
    if (setup == QLatin1String("unresolvable")) {
        address = QStringLiteral("http://no-such-host.invalid/sitemap.xml");
    } else if (setup == QLatin1String("refused")) {
        QVERIFY(refusing.bind());
        address = QStringLiteral("http://127.0.0.1:%1/").arg(refusing.port());
    } else if (setup == QLatin1String("silent")) {
        ScriptedReply r;
        r.silent = true;
        script(r);
    } else if (setup == QLatin1String("silent-tls")) {
        ScriptedReply r;
        r.silent = true;
        script(r);
        address = bad.url("/").replace("http:", "https:");
    } else if (setup == QLatin1String("close-mid-head")) {
        script(reply(ok + "Content-Le"));
    } else if (setup == QLatin1String("untrusted-tls")) {
        QVERIFY(bad.startTls(m_serverKey, m_serverCertificate));
        bad.replies = {ScriptedReply::ok("secret")};
        address = bad.url("/");
    } else if (setup == QLatin1String("oversize-ping")) {
        script(reply(ok + "Content-Type: text/xml\r\n\r\n" + QByteArray(qsizetype(9) * 1024 * 1024, 'x')));
    } else if (setup == QLatin1String("oversize-download")) {
        script(reply(ok + "\r\n" + QByteArray(qsizetype(100) * 1024, 'x')));
    } else if (setup == QLatin1String("trickle")) {
        ScriptedReply r = reply("cd", After::KeepOpen, ShortReadMs * 3);
        r.bytes = ok + "Content-Length: 4\r\n\r\nab"; // at once, then the slow rest
        script(r);
    } else if (setup == QLatin1String("steady-trickle")) {
        // Every byte comes well inside the read time-out; only the limit on
        // the whole exchange ends it.
        ScriptedReply r = reply(QByteArray(400, 'y'), After::KeepOpen, ShortReadMs / 5);
        r.bytes = ok + "Content-Length: 400\r\n\r\n";
        script(r);
    } else if (setup == QLatin1String("endless-head")) {
        QByteArray head = ok;
        while (head.size() < qsizetype(70) * 1024)
            head += "X-Filler: " + QByteArray(100, 'f') + "\r\n";
        script(reply(head, After::KeepOpen));
    } else if (setup == QLatin1String("not-http")) {
        script(reply("SSH-2.0-OpenSSH_9.2p1\r\n", After::KeepOpen));
    } else if (setup == QLatin1String("reset-mid-body")) {
        script(reply(ok + "Content-Length: 100\r\n\r\nfirst part ", After::Reset));
    } else if (setup == QLatin1String("reset-alone")) {
        script(reply(QByteArray(), After::Reset));
    } else if (setup == QLatin1String("reset-mid-head")) {
        script(reply(ok + "Content-Le", After::Reset));
    } else if (setup.startsWith(QLatin1String("reset-"))) {
        const QHash<QString, QByteArray> bytes{
                {"reset-after-pause-mid-body", ok + "Content-Length: 60000\r\n\r\n" + QByteArray(2500, 'b')},
                {"reset-behind-close-delimited", ok + "\r\nall of it"},
                {"reset-after-pause-close-delimited", ok + "\r\nall of it"},
                {"reset-after-pause-mid-chunk", ok + "Transfer-Encoding: chunked\r\n\r\n10\r\nabc"},
                {"reset-after-pause-ping", ok + "Content-Type: text/xml\r\n\r\n<ok/>"}};
        ScriptedReply r = reply(bytes.value(setup), After::Reset);
        if (setup.contains(QLatin1String("after-pause")))
            r.resetDelayMs = 200;
        script(r);
    } else if (setup == QLatin1String("close-mid-chunk")) {
        script(reply(ok + "Transfer-Encoding: chunked\r\n\r\n10\r\nabc"));
    }

    HttpClientOptions options = shortTimes();
    if (setup == QLatin1String("silent-tls"))
        options.connectTimeoutMs = ShortReadMs;
    options.maxDownloadBytes = qint64(64) * 1024;
    if (setup == QLatin1String("steady-trickle"))
        options.maxPostMs = options.maxDownloadMs = ShortReadMs * 3;
    HttpClient client(options);
    QString message;
    QByteArray left;
    if (method == QLatin1String("POST")) {
        message = errorOf([&] { ping::PostPing(client, address, pingBody("http://www.example.org/")); });
    } else {
        const Download d = download(client, address);
        message = d.error;
        left = d.file;
    }
    if (error.endsWith(u' '))
        QVERIFY2(message.startsWith(error) && message.size() > error.size(), qPrintable(message));
    else
        QCOMPARE(message, error);
    QCOMPARE(left, file);
    QVERIFY(!client.hasOpenConnection());

    // The client goes on: the next request to a good server succeeds.
    RawServer good;
    QVERIFY(good.start());
    good.replies = {ScriptedReply::ok("fine")};
    const Download after = download(client, good.url("/sitemap.xml"));
    QCOMPARE(after.error, QString());
    QCOMPARE(after.file, QByteArray("fine"));
}

void TestHttpClient::unwritableTarget_data()
{
    QTest::addColumn<QString>("target"); // "read-only" buffer, or a file opened with "buffered"/"unbuffered"
    QTest::addColumn<int>("bodyBytes");
    QTest::addColumn<QString>("error");

    const QString full
            = QStringLiteral("Die empfangenen Daten können nicht gespeichert werden. No space left on device");
    QTest::newRow("read-only target")
            << "read-only" << 4
            << "Die empfangenen Daten können nicht gespeichert werden. Das Ziel ist nicht zum Schreiben geöffnet.";
    QTest::newRow("full disk, unbuffered") << "unbuffered" << 10 << full;
    QTest::newRow("full disk, body past the file's buffer") << "buffered" << 65536 << full;
}

void TestHttpClient::unwritableTarget()
{
    QFETCH(QString, target);
    QFETCH(int, bodyBytes);
    QFETCH(QString, error);

    RawServer server;
    QVERIFY(server.start());
    server.replies = {ScriptedReply::ok(QByteArray(bodyBytes, 'b'), After::KeepOpen)};
    QBuffer buffer;
    QFile disk(QStringLiteral("/dev/full"));
    QIODevice *device = &buffer;
    if (target == QLatin1String("read-only")) {
        QVERIFY(buffer.open(QIODevice::ReadOnly));
    } else {
        QVERIFY(disk.open(QIODevice::WriteOnly
                          | (target == QLatin1String("unbuffered") ? QIODevice::Unbuffered : QIODevice::NotOpen)));
        device = &disk;
    }
    HttpClient client;
    QCOMPARE(errorOf([&] { client.Get(server.url("/s.xml"), *device); }), error);
    QVERIFY(!client.hasOpenConnection());
}

void TestHttpClient::xmlRpcService_data()
{
    QTest::addColumn<QString>("pageUrl");
    QTest::newRow("ASCII address") << "http://www.example.org/seite.html?a=1&b=2";
    QTest::newRow("non-ASCII address") << QString::fromUtf8("http://www.example.org/\u00FCber-uns.html");
}

// Python's own XML-RPC server takes our ping; its reply comes back as text.
void TestHttpClient::xmlRpcService()
{
    QFETCH(QString, pageUrl);

    QProcess service;
    service.start(QStringLiteral("python3"), {QStringLiteral(SKERVAN_TEST_DATA "/xmlrpc_server.py")});
    QVERIFY2(service.waitForStarted(5000), "python3 not found");
    QVERIFY(service.waitForReadyRead(10000));
    const int port = service.readLine().trimmed().toInt();
    QVERIFY(port > 0);

    HttpClient client;
    QString text;
    const QString error = errorOf([&] {
        text = ping::PostPing(client, QStringLiteral("http://127.0.0.1:%1/RPC2").arg(port), pingBody(pageUrl));
    });
    service.kill();
    service.waitForFinished(5000);
    QCOMPARE(error, QString());
    QVERIFY2(text.contains(QLatin1String("<methodResponse>")), qPrintable(text));
    QVERIFY2(!text.contains(QLatin1String("<fault>")), qPrintable(text));
    // The service sends UTF-8 without a charset, so the reply shows it byte for byte.
    const QString echoed
            = QStringLiteral("[Meine Seite] [%1]").arg(QString::fromLatin1(pageUrl.toUtf8()).replace("&", "&amp;"));
    QVERIFY2(text.contains(echoed), qPrintable(text));
}

void TestHttpClient::https_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<bool>("trusted");
    QTest::addColumn<bool>("viaHttp"); // start at a plain server that redirects to the TLS one

    QTest::newRow("download") << "GET" << true << false;
    QTest::newRow("ping") << "POST" << true << false;
    QTest::newRow("redirect from http") << "GET" << true << true;
    QTest::newRow("download, authority not trusted") << "GET" << false << false;
    QTest::newRow("ping, authority not trusted") << "POST" << false << false;
}

void TestHttpClient::https()
{
    QFETCH(QString, method);
    QFETCH(bool, trusted);
    QFETCH(bool, viaHttp);

    RawServer secure;
    QVERIFY(secure.startTls(m_serverKey, m_serverCertificate));
    secure.replies
            = {reply("HTTP/1.1 200 OK\r\nSet-Cookie: s=1; Secure\r\nContent-Length: 6\r\n\r\nsecret", After::KeepOpen),
               ScriptedReply::ok("again")};
    RawServer plain;
    QVERIFY(plain.start());
    plain.replies
            = {reply("HTTP/1.1 301 Moved Permanently\r\nLocation: " + secure.url("/s.xml").toLatin1() + "\r\n\r\n")};

    HttpClientOptions options = shortTimes();
    if (trusted)
        options.extraAuthorities = {m_authority};
    HttpClient client(options);
    QString error;
    QByteArray result;
    if (method == QLatin1String("POST")) {
        QString text;
        error = errorOf([&] { text = ping::PostPing(client, secure.url("/RPC2"), "<x/>"); });
        result = text.toUtf8();
    } else {
        const Download d = download(client, viaHttp ? plain.url("/s.xml") : secure.url("/s.xml"));
        error = d.error;
        result = d.file;
    }
    if (!trusted) {
        QVERIFY2(error.startsWith(QStringLiteral("Die sichere Verbindung zu 127.0.0.1 ist gescheitert: ")),
                 qPrintable(error));
        QVERIFY2(error.contains(QLatin1String("issuer"))
                         || error.contains(QLatin1String("self signed"), Qt::CaseInsensitive),
                 qPrintable(error));
        QVERIFY(secure.requests.isEmpty());
        return;
    }
    QCOMPARE(error, QString());
    QCOMPARE(result, QByteArray("secret"));
    QCOMPARE(secure.requests.size(), 1);
    QVERIFY(headOf(secure.requests.first()).contains(withPort("\r\nHost: 127.0.0.1:{port}\r\n", secure)));
    // A secure cookie goes back over TLS.
    QCOMPARE(download(client, secure.url("/next")).error, QString());
    QVERIFY(headOf(secure.requests.last()).contains("\r\nCookie: s=1\r\n"));
}

// Once the program is told to end, no event loop runs any more; a request
// under way then fails at once instead of spinning until its time-out.
void TestHttpClient::programEndsDuringRequest()
{
    RawServer server;
    QVERIFY(server.start());
    ScriptedReply silent;
    silent.silent = true;
    server.replies = {silent};
    HttpClientOptions options = shortTimes();
    options.readTimeoutMs = 60000;
    HttpClient client(options);
    QTimer::singleShot(100, [] { QCoreApplication::exit(0); });
    QElapsedTimer timer;
    timer.start();
    const QString error = errorOf([&] { ping::PostPing(client, server.url("/RPC2"), pingBody("http://a/")); });
    QCOMPARE(error, QStringLiteral("Socket Error # 10060\r\nConnection timed out."));
    QVERIFY(timer.elapsed() < 30000);
    QVERIFY(!client.hasOpenConnection());
}

QTEST_GUILESS_MAIN(TestHttpClient)
#include "tst_httpclient.moc"
