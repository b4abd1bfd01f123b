// The client's own rules against servers in the test process: the request
// heads it sends, how it judges and decodes replies, kept connections,
// cookies, redirects and a target that cannot be written.

#include "http/httpclient.h"
#include "ping/pingrequest.h"
#include "support/clientcalls.h"
#include "support/rawserver.h"

#include <QBuffer>
#include <QFile>
#include <QProcess>
#include <QTest>

using namespace http;
using namespace ping;

namespace {

using After = ScriptedReply::After;

// The last header line in both kinds of expected head, directly before the blank line.
const QByteArray Agent = "User-Agent: Mozilla/3.0 (compatible; Indy Library)\r\n";

} // namespace

// Holds no state of its own. Whatever a row needs the client to remember, such as an earlier ping,
// a cookie or a kept connection, is set up inside the test function by a first request.
class TestHttpClient : public QObject
{
    Q_OBJECT

private slots:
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
    void unwritableTarget_data();
    void unwritableTarget();
    void xmlRpcService_data();
    void xmlRpcService();
};

// The expected heads are complete, so the order of the header lines is tested along with their
// content. The client's first ping changes the headers of the downloads that follow it, hence the
// two sets of lines below.
void TestHttpClient::requestHeads_data()
{
    QTest::addColumn<QString>("before"); // "", "ping" or "get": one request to the server first
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("address"); // a leading "/" is a path on the server
    // The port placeholder is filled in by withPort(), since the port belongs to the server that
    // the test function starts.
    QTest::addColumn<QByteArray>("head");

    const QByteArray host = "Host: 127.0.0.1:{port}\r\n";
    // The tail of a download from a client that has sent no ping yet. The extra line break at its
    // end is the blank line that closes the head.
    const QByteArray getTail = "Accept: text/html, */*\r\nAccept-Encoding: identity\r\n" + Agent + "\r\n";
    // These lines belong to a ping but stay in the client, and a later download sends them as
    // well, ahead of Host.
    const QByteArray afterPing = "Connection: Keep-Alive\r\nContent-Type: text/xml\r\n";
    // After a ping the Accept line has also lost its text/html entry, for downloads too.
    const QByteArray afterPingTail = "Accept: */*\r\nAccept-Encoding: identity\r\n" + Agent + "\r\n";

    QTest::newRow("GET before the first ping") << ""
                                               << "GET"
                                               << "/sitemap.xml"
                                               << "GET /sitemap.xml HTTP/1.1\r\n" + host + getTail;
    QTest::newRow("GET with a query") << ""
                                      << "GET"
                                      << "/map.php?page=2&x=y"
                                      << "GET /map.php?page=2&x=y HTTP/1.1\r\n" + host + getTail;
    // Carries over the ping's Connection, Content-Type and Accept lines but not its
    // Content-Length, and it still goes out as HTTP/1.1.
    QTest::newRow("GET after a ping") << "ping"
                                      << "GET"
                                      << "/sitemap.xml"
                                      << "GET /sitemap.xml HTTP/1.1\r\n" + afterPing + host + afterPingTail;
    // The letter U+00E4 is C3 A4 in UTF-8, and each of the two bytes is percent-encoded.
    QTest::newRow("GET of a non-ASCII path")
            << ""
            << "GET" << QString::fromUtf8("/karte-\u00E4.xml") << "GET /karte-%C3%A4.xml HTTP/1.1\r\n" + host + getTail;
    // The request before went to /dir/a.xml, so the bare name replaces a.xml and becomes
    // /dir/Sitemap on the same host and port. It works only because the client remembers its last
    // address.
    QTest::newRow("GET completed from the previous address") << "get"
                                                             << "GET"
                                                             << "Sitemap"
                                                             << "GET /dir/Sitemap HTTP/1.1\r\n" + host + getTail;
    // The backslash is turned into a slash while the address is completed, so sub becomes a folder
    // below /dir.
    QTest::newRow("GET completion with a backslash") << "get"
                                                     << "GET"
                                                     << "sub\\x.xml"
                                                     << "GET /dir/sub/x.xml HTTP/1.1\r\n" + host + getTail;
    // Pings go out as HTTP/1.0. The body has 11 characters, but its two non-ASCII letters take two
    // bytes each, which makes the Content-Length 13.
    QTest::newRow("POST of a ping") << ""
                                    << "POST"
                                    << "/RPC2"
                                    << QByteArray("POST /RPC2 HTTP/1.0\r\n") + afterPing + "Content-Length: 13\r\n"
                    + host + afterPingTail;
    // The download sent first leaves no trace: the head has the same lines as that of a client
    // whose first request is a ping.
    QTest::newRow("POST to a query target") << "get"
                                            << "POST"
                                            << "/ping?key=1"
                                            << QByteArray("POST /ping?key=1 HTTP/1.0\r\n") + afterPing
                    + "Content-Length: 13\r\n" + host + afterPingTail;
}

// Sends the optional first request and then the one under test through the same client, and
// compares what the server received byte for byte.
void TestHttpClient::requestHeads()
{
    QFETCH(QString, before);
    QFETCH(QString, method);
    QFETCH(QString, address);
    QFETCH(QByteArray, head);

    // No reply is scripted, so these requests are answered by the server's default, which has to
    // be a success for the checks below to pass.
    RawServer server;
    QVERIFY(server.start());
    HttpClient client;
    if (before == QLatin1String("ping"))
        QCOMPARE(errorOf([&] { ping::PostPing(client, server.url("/RPC2"), "x"); }), QString());
    else if (before == QLatin1String("get"))
        QCOMPARE(download(client, server.url("/dir/a.xml")).error, QString());
    // Only a leading slash is completed here. Anything else goes to the client as it stands,
    // because completing it is what those rows test.
    const QString full = address.startsWith(u'/') ? server.url(address) : address;

    // The body goes out behind the head as given; its length is counted in bytes.
    const QByteArray body = method == QLatin1String("POST") ? QByteArray("<x>gr\xC3\xBC\xC3\x9F</x>") : QByteArray();
    if (method == QLatin1String("POST"))
        QCOMPARE(errorOf([&] { ping::PostPing(client, full, body); }), QString());
    else
        QCOMPARE(download(client, full).error, QString());
    const QByteArray expected = withPort(head, server) + body;
    // The last request is the one under test; with before set, the first in the list is only the
    // preparation.
    QCOMPARE(server.requests.last(), expected);
}

// Pings and downloads judge the same reply differently, so several situations appear once for
// each. On a bad status the error is the status line as the server sent it.
void TestHttpClient::replies_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<QByteArray>("bytes");
    // With 0 the reply goes out in one piece, otherwise in small steps this many milliseconds
    // apart.
    QTest::addColumn<int>("trickleMs");
    QTest::addColumn<QByteArray>("result"); // the file, or the reply text as UTF-8
    QTest::addColumn<QString>("error");

    const QByteArray ok = "HTTP/1.1 200 OK\r\n";
    const QByteArray umlaut = "gr\xC3\xBC\xC3\x9F";
    // The interim reply is skipped and the final one read from the same stream.
    QTest::newRow("100 then 200") << "POST"
                                  << "HTTP/1.1 100 Continue\r\n\r\n" + ok + "Content-Length: 4\r\n\r\ndone" << 0
                                  << QByteArray("done") << "";
    // For a ping a Location header makes even a 200 a failure. A download follows it instead, as
    // redirects_data() shows.
    QTest::newRow("200 with Location, ping") << "POST" << ok + "Location: http://x/\r\nContent-Length: 0\r\n\r\n"
                                             << 0 << QByteArray() << "HTTP/1.1 200 OK";
    QTest::newRow("301 not followed by a ping")
            << "POST" << QByteArray("HTTP/1.1 301 Moved Permanently\r\nLocation: /x\r\n\r\n") << 0 << QByteArray()
            << "HTTP/1.1 301 Moved Permanently";
    // There is nowhere to go, so the redirect itself becomes the error, and its body stays out of
    // the file.
    QTest::newRow("302 without Location") << "GET" << QByteArray("HTTP/1.1 302 Found\r\nContent-Length: 3\r\n\r\nabc")
                                          << 0 << QByteArray() << "HTTP/1.1 302 Found";
    QTest::newRow("304") << "GET" << QByteArray("HTTP/1.1 304 Not Modified\r\n\r\n") << 0 << QByteArray()
                         << "HTTP/1.1 304 Not Modified";
    QTest::newRow("404 body kept out of the file")
            << "GET" << QByteArray("HTTP/1.1 404 Not Found\r\nContent-Length: 9\r\n\r\nnot there") << 0 << QByteArray()
            << "HTTP/1.1 404 Not Found";
    QTest::newRow("500 to a ping") << "POST" << QByteArray("HTTP/1.0 500 Internal Server Error\r\n\r\noops") << 0
                                   << QByteArray() << "HTTP/1.0 500 Internal Server Error";
    // Two chunks of 4 and 3 bytes are joined, and the sizes between them must not reach the file.
    QTest::newRow("chunked") << "GET" << ok + "Transfer-Encoding: chunked\r\n\r\n4\r\n<url\r\n3\r\nset\r\n0\r\n\r\n"
                             << 0 << QByteArray("<urlset") << "";
    // A download that ends early is an error, though the bytes received stay in the file. The next
    // row has the same reply to a ping, where the short text is accepted without an error.
    QTest::newRow("download shorter than its Content-Length")
            << "GET" << ok + "Content-Length: 100\r\n\r\npartial" << 0 << QByteArray("partial")
            << "Der Server hat die Verbindung mitten in der Antwort geschlossen.";
    QTest::newRow("ping reply shorter than its Content-Length")
            << "POST" << ok + "Content-Length: 100\r\n\r\npartial" << 0 << QByteArray("partial") << "";
    QTest::newRow("close-delimited") << "GET" << ok + "Content-Type: text/xml\r\n\r\nup to the close" << 0
                                     << QByteArray("up to the close") << "";
    // The encoded bytes are stored as they came. The length of 4 has to be given because the last
    // byte is zero, and a C string would end before it.
    QTest::newRow("gzip stays encoded") << "GET"
                                        << ok + "Content-Encoding: gzip\r\nContent-Length: 4\r\n\r\n"
                    + QByteArray("\x1f\x8b\x08\x00", 4)
                                        << 0 << QByteArray("\x1f\x8b\x08\x00", 4) << "";
    QTest::newRow("204 to a download") << "GET" << QByteArray("HTTP/1.1 204 No Content\r\n\r\n") << 0 << QByteArray()
                                       << "";
    // The reply announces and sends 3 bytes, but a 204 has no content by definition, so the result
    // must stay empty.
    QTest::newRow("204 to a download drops its body")
            << "GET" << QByteArray("HTTP/1.1 204 No Content\r\nContent-Length: 3\r\n\r\nabc") << 0 << QByteArray()
            << "";
    QTest::newRow("204 to a ping drops its body")
            << "POST" << QByteArray("HTTP/1.1 204 No Content\r\nContent-Length: 3\r\n\r\nabc") << 0 << QByteArray()
            << "";
    QTest::newRow("charset utf-8") << "POST" << ok + "Content-Type: text/xml; charset=utf-8\r\n\r\n" + umlaut << 0
                                   << umlaut << "";
    // The charset name is accepted in quotes and without its hyphen.
    QTest::newRow("charset \"UTF8\"") << "POST" << ok + "Content-Type: text/xml; charset=\"UTF8\"\r\n\r\n" + umlaut << 0
                                      << umlaut << "";
    // Read as Latin-1, each byte is a character of its own: C3 BC becomes two characters instead
    // of one. The expected result is that longer text, written as UTF-8.
    QTest::newRow("charset ISO-8859-1") << "POST" << ok + "Content-Type: text/xml; charset=ISO-8859-1\r\n\r\n" + umlaut
                                        << 0 << QString::fromLatin1(umlaut).toUtf8() << "";
    QTest::newRow("XML without a charset, as UTF-8")
            << "POST" << ok + "Content-Type: text/xml\r\n\r\n" + umlaut << 0 << umlaut << "";
    // Same bytes and again no charset, but outside XML they are read as Latin-1. Together with the
    // row above this shows that the content type picks the default.
    QTest::newRow("plain text without a charset") << "POST" << ok + "Content-Type: text/plain\r\n\r\n" + umlaut << 0
                                                  << QString::fromLatin1(umlaut).toUtf8() << "";
    // The five bytes come one after another, so the read time-out must start again with each piece
    // that arrives.
    QTest::newRow("trickle within the read time-out")
            << "GET" << ok + "Content-Length: 5\r\n\r\nslow!" << 5 << QByteArray("slow!") << "";
}

// Plays one reply to one request and compares the error as well as whatever text or file came out.
void TestHttpClient::replies()
{
    QFETCH(QString, method);
    QFETCH(QByteArray, bytes);
    QFETCH(int, trickleMs);
    QFETCH(QByteArray, result);
    QFETCH(QString, error);

    RawServer server;
    QVERIFY(server.start());
    // The server closes after the reply. Rows without a Content-Length need that as the end of
    // their body, and the short ones as the point where the body breaks off.
    server.replies = {scripted(bytes, After::Close, trickleMs)};
    HttpClient client(shortTimes());
    if (method == QLatin1String("POST")) {
        // Assigned inside the call, so it stays empty when PostPing throws. That is why failing
        // ping rows expect an empty result.
        QString text;
        QCOMPARE(errorOf([&] { text = ping::PostPing(client, server.url("/RPC2"), "<x/>"); }), error);
        QCOMPARE(text.toUtf8(), result);
    } else {
        const Download d = download(client, server.url("/sitemap.xml"));
        QCOMPARE(d.error, error);
        QCOMPARE(d.file, result);
    }
    // One request only: the client neither repeated a failed one nor followed a redirect it should
    // have reported.
    QCOMPARE(server.requests.size(), 1);
}

// Each row sends two requests and states whether a connection is left open after the first and
// whether the second travels over it. Downloads reuse a connection; a ping opens a new one.
void TestHttpClient::connectionReuse_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QByteArray>("firstReply");
    QTest::addColumn<bool>("closedByServer"); // right after the first reply, without saying so
    // What the client believes after the first reply. In the last row it still holds true although
    // the server has already closed.
    QTest::addColumn<bool>("openAfterFirst");
    QTest::addColumn<QString>("second");
    QTest::addColumn<bool>("sameConnection");

    // Plain HTTP/1.1 without a Connection line. That is enough to keep the connection after a
    // download but not after a ping, which is sent as HTTP/1.0.
    const QByteArray kept = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok";
    // The extra blanks around the value check that it is trimmed before it is compared.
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
    // Twice the limit. Dropping the connection costs less than reading on, and the next request
    // has to open a new one.
    QTest::newRow("404 body past 1 MB not drained, connection dropped")
            << "GET"
            << "HTTP/1.1 404 Not Found\r\nContent-Length: 2097152\r\n\r\n" + QByteArray(2097152, 'n') << false << false
            << "GET" << false;
    // Close is written with a capital letter, so the value has to be compared without regard to
    // case.
    QTest::newRow("Connection: close") << "GET"
                                       << QByteArray(
                                                  "HTTP/1.1 200 OK\r\nConnection: Close\r\nContent-Length: 2\r\n\r\nok")
                                       << false << false << "GET" << false;
    // Four bytes follow the announced two. On a kept connection they would be taken for the start
    // of the next reply.
    QTest::newRow("bytes behind the reply") << "GET" << kept + "junk" << false << false << "GET" << false;
    QTest::newRow("ping closes a kept download") << "GET" << kept << false << true << "POST" << false;
    // The connection is kept after the first ping, but a second ping does not use it. The next row
    // shows that a download does.
    QTest::newRow("ping reply keep-alive, closed by the next ping")
            << "POST" << keepAlive << false << true << "POST" << false;
    QTest::newRow("ping reply keep-alive serves a download") << "POST" << keepAlive << false << true << "GET" << true;
    QTest::newRow("ping reply without keep-alive") << "POST" << kept << false << false << "GET" << false;
    // Accepted in place of the Connection line, here even in an HTTP/1.0 reply.
    QTest::newRow("Proxy-Connection keep-alive") << "POST"
                                                 << QByteArray("HTTP/1.0 200 OK\r\nProxy-Connection: keep-alive\r\n"
                                                               "Content-Length: 2\r\n\r\nok")
                                                 << false << true << "POST" << false;
    // The kept connection is found dead when reused; the request goes again over a new one.
    QTest::newRow("kept connection closed by the server") << "GET" << kept << true << true << "GET" << false;
}

// The server numbers its connections, so comparing the numbers of the two requests shows whether
// they shared one.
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
    // The first reply decides what happens to the connection; the second only has to succeed.
    server.replies = {scripted(firstReply, closedByServer ? After::Close : After::KeepOpen),
                      ScriptedReply::ok("second", After::KeepOpen)};
    HttpClient client;
    const auto request = [&](const QString &method) {
        if (method == QLatin1String("POST"))
            return errorOf([&] { ping::PostPing(client, server.url("/RPC2"), "x"); });
        return download(client, server.url("/a.xml")).error;
    };
    // The result is ignored on purpose: in the 404 rows this request fails, and only the state of
    // the connection afterwards matters.
    request(first);
    QCOMPARE(client.hasOpenConnection(), openAfterFirst);
    QCOMPARE(request(second), QString());
    // In the row with the dead connection the repeated request must reach the server only once, so
    // the count is still two.
    QCOMPARE(server.requests.size(), 2);
    QCOMPARE(server.requestConnections.at(1) == server.requestConnections.at(0), sameConnection);
}

// The first reply sets the cookies, and the second request shows what the client made of them.
// Pings and downloads share one store, so a cookie from either goes out with the other.
void TestHttpClient::cookies_data()
{
    QTest::addColumn<QString>("setBy");
    // Without a length and a blank line; cookies() adds both.
    QTest::addColumn<QByteArray>("setCookies"); // status and header lines of the first reply
    QTest::addColumn<QString>("sentBy");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("cookieLine"); // expected in the second request, empty: none

    const QByteArray ok = "HTTP/1.1 200 OK\r\n";
    QTest::newRow("set by a ping, sent by a download") << "POST" << ok + "Set-Cookie: sid=1\r\n"
                                                       << "GET"
                                                       << "/map.xml" << QByteArray("Cookie: sid=1\r\n");
    // The header name is matched without regard to case, and both cookies go back in one line, in
    // the order they were set and without their attributes.
    QTest::newRow("set by a download, sent by a ping") << "GET" << ok + "Set-Cookie: a=1; Path=/\r\nset-cookie: b=2\r\n"
                                                       << "POST"
                                                       << "/RPC2" << QByteArray("Cookie: a=1; b=2\r\n");
    // Cookies are taken from error replies too, before the status is turned into an error.
    QTest::newRow("set by a failing reply")
            << "GET" << QByteArray("HTTP/1.1 404 Not Found\r\nSet-Cookie: f=1\r\n") << "GET"
            << "/x" << QByteArray("Cookie: f=1\r\n");
    QTest::newRow("Set-Cookie2") << "GET" << ok + "Set-Cookie2: v=2; Version=1\r\n"
                                 << "GET"
                                 << "/x" << QByteArray("Cookie: v=2\r\n");
    // The cookie's path is the beginning of the requested one. The next row asks for /blog, which
    // it does not cover.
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
    // Sent back as it stands, the lone CR could start a header line of its own in the next
    // request. The whole cookie is dropped, not just the part behind the CR.
    QTest::newRow("CR inside a value dropped") << "GET" << ok + "Set-Cookie: x=a\rInjected: 1\r\n"
                                               << "GET"
                                               << "/x" << QByteArray();
    QTest::newRow("other domain dropped") << "GET" << ok + "Set-Cookie: d=1; Domain=example.org\r\n"
                                          << "GET"
                                          << "/x" << QByteArray();
    QTest::newRow("oversize cookie dropped") << "GET" << ok + "Set-Cookie: big=" + QByteArray(4100, 'v') + "\r\n"
                                             << "GET"
                                             << "/x" << QByteArray();
    // Sets c0 to c59. The limit is 50, so the ten oldest, c0 to c9, must be gone, and c10 to c59
    // go out in the order they were set.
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

// Sends two requests with one client and looks for the Cookie line in the second.
void TestHttpClient::cookies()
{
    QFETCH(QString, setBy);
    QFETCH(QByteArray, setCookies);
    QFETCH(QString, sentBy);
    QFETCH(QString, path);
    QFETCH(QByteArray, cookieLine);

    RawServer server;
    QVERIFY(server.start());
    // Only the first reply is scripted; the second request gets the server's default answer, which
    // has to be a success.
    server.replies = {scripted(setCookies + "Content-Length: 0\r\n\r\n")};
    HttpClient client;
    // The outcome is not checked, because one row sets its cookie with a 404.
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
    // An empty expectation means no Cookie line at all, so a cookie sent in a damaged form fails
    // as well.
    if (cookieLine.isEmpty())
        QVERIFY2(!head.contains("Cookie:"), head);
    else
        QVERIFY2(head.contains("\r\n" + cookieLine), head);
}

// Only downloads appear here; replies_data() shows that a ping reports a redirect as an error.
void TestHttpClient::redirects_data()
{
    QTest::addColumn<QList<QByteArray>>("chain"); // replies in order; "{other}" is the other server's address
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("error");
    // Empty when the chain leaves the first server; the test then looks at what the other one
    // received.
    QTest::addColumn<QByteArray>("lastTarget");

    const QByteArray done = "HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\ndone";
    // All five codes must lead to the new address, and the body of the redirect, moved, must not
    // end up in the file.
    for (const QByteArray status :
         {"301 Moved Permanently", "302 Found", "303 See Other", "307 Temporary Redirect", "308 Permanent Redirect"}) {
        QTest::addRow("%s", status.constData())
                << QList<QByteArray>{"HTTP/1.1 " + status + "\r\nLocation: /new.xml\r\nContent-Length: 5\r\n\r\nmoved",
                                     done}
                << QByteArray("done") << "" << QByteArray("/new.xml");
    }
    // The relative b.xml is resolved against /start.xml and gives /b.xml. A download follows a
    // Location even when the status is 200.
    QTest::newRow("Location on a 200")
            << QList<QByteArray>{"HTTP/1.1 200 OK\r\nLocation: b.xml\r\nContent-Length: 0\r\n\r\n", done}
            << QByteArray("done") << "" << QByteArray("/b.xml");
    // This redirect has no length and the connection stays open, so the client must move on
    // without waiting for the end of a body. The query has to survive the move.
    QTest::newRow("to another server") << QList<QByteArray>{"HTTP/1.1 302 Found\r\nLocation: {other}/there?x=1\r\n\r\n"}
                                       << QByteArray("other") << "" << QByteArray();
    QList<QByteArray> six(5, "HTTP/1.1 302 Found\r\nLocation: /again\r\nContent-Length: 0\r\n\r\n");
    // Worded differently from the five before it, so the error text proves that it was the sixth
    // reply that ended the chain.
    six.append("HTTP/1.1 302 Sixth\r\nLocation: /again\r\nContent-Length: 0\r\n\r\n");
    QTest::newRow("five hops followed, the sixth fails")
            << six << QByteArray() << "HTTP/1.1 302 Sixth" << QByteArray("/again");
    // The limit counts redirects, not requests: five hops make six requests, and the last one may
    // still succeed.
    QList<QByteArray> five(5, "HTTP/1.1 302 Found\r\nLocation: /again\r\nContent-Length: 0\r\n\r\n");
    five.append(done);
    QTest::newRow("five hops then success") << five << QByteArray("done") << "" << QByteArray("/again");
    // An ftp address cannot be followed, so the redirect is reported as the error and no second
    // request is made.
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
    // The loop copies each reply because replace() changes it in place. The placeholder is filled
    // in here, where the other server has been started and has an address.
    for (QByteArray bytes : chain)
        server.replies.append(scripted(bytes.replace("{other}", other.url(QString()).toLatin1()), After::KeepOpen));
    HttpClient client;
    const Download d = download(client, server.url("/start.xml"));
    QCOMPARE(d.error, error);
    QCOMPARE(d.file, file);
    if (!lastTarget.isEmpty()) {
        // As many requests as replies: none was skipped or asked for twice.
        QCOMPARE(server.requests.size(), chain.size());
        QVERIFY(server.requests.last().startsWith("GET " + lastTarget + " HTTP/1.1\r\n"));
    } else {
        QCOMPARE(other.requests.size(), 1);
        QVERIFY(other.requests.first().startsWith("GET /there?x=1 HTTP/1.1\r\n"));
        // The Host line must follow the redirect and name the port of the new server.
        QVERIFY(other.requests.first().contains(withPort("\r\nHost: 127.0.0.1:{port}\r\n", other)));
    }
}

// The target refuses the data in two ways: it was not opened for writing, or the device behind it
// is full.
void TestHttpClient::unwritableTarget_data()
{
    QTest::addColumn<QString>("target"); // "read-only" buffer, or a file opened with "buffered"/"unbuffered"
    QTest::addColumn<int>("bodyBytes");
    QTest::addColumn<QString>("error");

    // The client's own sentence is followed by the reason the system gives for the failed write.
    const QString full
            = QStringLiteral("Die empfangenen Daten können nicht gespeichert werden. No space left on device");
    QTest::newRow("read-only target")
            << "read-only" << 4
            << "Die empfangenen Daten können nicht gespeichert werden. Das Ziel ist nicht zum Schreiben geöffnet.";
    // Without a buffer even 10 bytes go straight to the device and fail at once.
    QTest::newRow("full disk, unbuffered") << "unbuffered" << 10 << full;
    // QFile collects small writes in memory and reports success for them, so the body must be
    // larger than that buffer for the failure to show during the request.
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
    // A Linux device that can be opened for writing but answers every write with the error for a
    // full disk.
    QFile disk(QStringLiteral("/dev/full"));
    QIODevice *device = &buffer;
    if (target == QLatin1String("read-only")) {
        QVERIFY(buffer.open(QIODevice::ReadOnly));
    } else {
        // NotOpen is zero and adds no flag, so the buffered row opens the file in the ordinary
        // way.
        QVERIFY(disk.open(QIODevice::WriteOnly
                          | (target == QLatin1String("unbuffered") ? QIODevice::Unbuffered : QIODevice::NotOpen)));
        device = &disk;
    }
    HttpClient client;
    // Get() is called directly so that the test can hand it a target of its own.
    QCOMPARE(errorOf([&] { client.Get(server.url("/s.xml"), *device); }), error);
    // The server would keep the connection, so it is the client that gives it up after the failed
    // write.
    QVERIFY(!client.hasOpenConnection());
}

void TestHttpClient::xmlRpcService_data()
{
    QTest::addColumn<QString>("pageUrl");
    // The ampersand has to be escaped in the XML of the ping, or the service could not parse it.
    QTest::newRow("ASCII address") << "http://www.example.org/seite.html?a=1&b=2";
    QTest::newRow("non-ASCII address") << QString::fromUtf8("http://www.example.org/\u00FCber-uns.html");
}

// Python's own XML-RPC server takes our ping; its reply comes back as text.
void TestHttpClient::xmlRpcService()
{
    QFETCH(QString, pageUrl);

    QProcess service;
    // The script picks the port and prints it as its first line, which is how the test learns
    // where to send the ping.
    service.start(QStringLiteral("python3"), {QStringLiteral(SKERVAN_TEST_DATA "/xmlrpc_server.py")});
    QVERIFY2(service.waitForStarted(5000), "python3 not found");
    QVERIFY(service.waitForReadyRead(10000));
    const int port = service.readLine().trimmed().toInt();
    QVERIFY(port > 0);

    HttpClient client;
    QString text;
    // The error is kept and compared only after the service has been stopped, since a failing
    // check leaves the function at once.
    const QString error = errorOf([&] {
        text = ping::PostPing(client, QStringLiteral("http://127.0.0.1:%1/RPC2").arg(port), pingBody(pageUrl));
    });
    service.kill();
    service.waitForFinished(5000);
    QCOMPARE(error, QString());
    QVERIFY2(text.contains(QLatin1String("<methodResponse>")), qPrintable(text));
    // XML-RPC reports a failed call inside an ordinary methodResponse, so neither HTTP success nor
    // the check above would reveal it.
    QVERIFY2(!text.contains(QLatin1String("<fault>")), qPrintable(text));
    // The service sends UTF-8 as text/xml without a charset, which XML's rule reads.
    const QString echoed
            = QStringLiteral("Danke f\u00FCrs Pingen [Meine Seite] [%1]").arg(QString(pageUrl).replace("&", "&amp;"));
    QVERIFY2(text.contains(echoed), qPrintable(text));
}

// Needs no display, as the tests use only the network, files and processes.
QTEST_GUILESS_MAIN(TestHttpClient)
#include "tst_httpclient.moc"
