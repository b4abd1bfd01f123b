// The IndexNow batch POST and the key-file check against a raw server in the
// test process.

#include "support/clientcalls.h"
#include "support/closedport.h"
#include "support/rawserver.h"

#include "common/apperror.h"
#include "ping/indexnowrequest.h"

#include <QFile>
#include <QProcess>
#include <QSslKey>
#include <QSslSocket>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using After = ScriptedReply::After;

namespace {

// 76 bytes for 75 characters, as ß takes two bytes in UTF-8; a length counted in characters would
// fail in requestBytes(). The literal is split after \x9F because the e would otherwise continue
// the hex escape.
const QByteArray Body = "{\"host\":\"127.0.0.1\",\"key\":\"abcdefgh\",\"urlList\":[\"http://127.0.0.1/stra\xC3\x9F"
                        "e\"]}";

// Close is the default, so a test that wants a second request on the same connection has to pass
// KeepOpen. Some tests call their result reply as well, which hides this function from there on,
// so the script has to be set up before that.
ScriptedReply reply(const QByteArray &bytes, After after = After::Close)
{
    ScriptedReply r;
    r.bytes = bytes;
    r.after = after;
    return r;
}

} // namespace

// Tests that need an answer fill server.replies first, then call the ping function through an
// HttpClient, then look at what the server recorded: requests holds the raw bytes in order,
// requestConnections the connection each one came over. Client and server are local to the slot,
// so each row starts with new ones.
class tst_IndexNowRequest : public QObject
{
    Q_OBJECT

private slots:
    void requestBytes()
    {
        RawServer server;
        QVERIFY(server.start());
        server.replies = {reply("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n")};
        http::HttpClient client;
        const http::HttpClient::PostStatus reply = ping::PostIndexNowBatch(client, server.url(u"/indexnow"_s), Body);
        QCOMPARE(reply.code, 200);
        QCOMPARE(reply.statusLine, u"HTTP/1.1 200 OK"_s);
        QCOMPARE(server.requests.size(), 1);
        // The whole request is compared, so the order of the headers is fixed and an additional
        // one fails the test. The {port} mark stands where the port of the running server has to
        // appear.
        QCOMPARE(server.requests.at(0),
                 withPort("POST /indexnow HTTP/1.1\r\n"
                          "Host: 127.0.0.1:{port}\r\n"
                          "Content-Type: application/json; charset=utf-8\r\n"
                          "Content-Length: 76\r\n"
                          "Accept-Encoding: identity\r\n"
                          "User-Agent: Mozilla/3.0 (compatible; Indy Library)\r\n"
                          "\r\n",
                          server)
                         + Body);
    }

    // Every status comes back as it is; bodies are dropped, redirects not
    // followed.
    void status_data()
    {
        QTest::addColumn<QByteArray>("replyBytes");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("statusLine");

        QTest::newRow("202") << QByteArray("HTTP/1.1 202 Accepted\r\nContent-Length: 0\r\n\r\n") << 202
                             << u"HTTP/1.1 202 Accepted"_s;
        // With neither a length nor chunks, the body ends when the server closes the connection,
        // which is the default of reply().
        QTest::newRow("200-close-delimited-body")
                << QByteArray("HTTP/1.1 200 OK\r\n\r\nthanks") << 200 << u"HTTP/1.1 200 OK"_s;
        QTest::newRow("403-with-body") << QByteArray("HTTP/1.1 403 Forbidden\r\nContent-Length: 9\r\n\r\nforbidden")
                                       << 403 << u"HTTP/1.1 403 Forbidden"_s;
        // One chunk of 4 bytes and the closing zero chunk; the coding of the body must not disturb
        // the status.
        QTest::newRow("422-chunked") << QByteArray(
                "HTTP/1.1 422 Unprocessable Entity\r\nTransfer-Encoding: chunked\r\n\r\n"
                "4\r\nnope\r\n0\r\n\r\n")
                                     << 422 << u"HTTP/1.1 422 Unprocessable Entity"_s;
        QTest::newRow("429") << QByteArray("HTTP/1.1 429 Too Many Requests\r\nContent-Length: 0\r\n\r\n") << 429
                             << u"HTTP/1.1 429 Too Many Requests"_s;
        // Following the redirect would take a second request, which status() rules out by counting
        // just one.
        QTest::newRow("301-not-followed")
                << QByteArray("HTTP/1.1 301 Moved Permanently\r\nLocation: /elsewhere\r\nContent-Length: 0\r\n\r\n")
                << 301 << u"HTTP/1.1 301 Moved Permanently"_s;
        // The status line keeps the version the server sent, here HTTP/1.0.
        QTest::newRow("500-http-1.0") << QByteArray("HTTP/1.0 500 Internal Server Error\r\n\r\n") << 500
                                      << u"HTTP/1.0 500 Internal Server Error"_s;
    }

    void status()
    {
        QFETCH(QByteArray, replyBytes);
        RawServer server;
        QVERIFY(server.start());
        server.replies = {reply(replyBytes)};
        http::HttpClient client;
        const http::HttpClient::PostStatus reply = ping::PostIndexNowBatch(client, server.url(u"/indexnow"_s), Body);
        QTEST(reply.code, "code");
        QTEST(reply.statusLine, "statusLine");
        QCOMPARE(server.requests.size(), 1);
    }

    // The status line decides: a body past the read limit, or past what is
    // worth draining, or cut by a reset, is dropped with the connection, and
    // the next batch goes over a new one.
    void statusDecidesWhateverTheBody_data()
    {
        QTest::addColumn<QByteArray>("replyBytes");
        QTest::addColumn<int>("after");

        // 8388609 is 8 MiB plus one byte. Just 6 bytes follow and the connection stays open, so
        // the announced length has to decide: waiting for the rest would bring nothing more.
        QTest::newRow("declared length past the read limit")
                << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 8388609\r\n\r\nthanks") << int(After::KeepOpen);
        // No length is announced here, so the size shows only while reading: 9 MiB arrive before
        // the server closes.
        QTest::newRow("close-delimited body past the read limit")
                << "HTTP/1.1 200 OK\r\n\r\n" + QByteArray(qsizetype(9) * 1024 * 1024, 'x') << int(After::Close);
        // Chunk size 10000 is hexadecimal for 65536 bytes, and 20 chunks make 1310720 bytes, or
        // 1.25 MiB. The body is complete and the server keeps the connection open, yet the client
        // has to give it up.
        QTest::newRow("chunked body past the drain limit") << "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                        + QByteArray("10000\r\n" + QByteArray(65536, 'x') + "\r\n").repeated(20)
                        + "0\r\n\r\n" << int(After::KeepOpen);
        // The head is complete, but just 4 of the 100 announced bytes arrive before the reset.
        QTest::newRow("reset in the body")
                << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\npart") << int(After::Reset);
    }

    void statusDecidesWhateverTheBody()
    {
        QFETCH(QByteArray, replyBytes);
        QFETCH(int, after);
        RawServer server;
        QVERIFY(server.start());
        // The table stores After as an int, so it is cast back here. The second reply is for the
        // batch that follows the broken one.
        server.replies = {reply(replyBytes, After(after)),
                          reply("HTTP/1.1 202 Accepted\r\nContent-Length: 0\r\n\r\n", After::KeepOpen)};
        http::HttpClient client;
        http::HttpClient::PostStatus first;
        // No error text is expected: once the status line is there, trouble with the body must not
        // surface as an exception.
        QCOMPARE(errorOf([&] { first = ping::PostIndexNowBatch(client, server.url(u"/indexnow"_s), Body); }),
                 QString());
        QCOMPARE(first.code, 200);
        QCOMPARE(first.statusLine, u"HTTP/1.1 200 OK"_s);
        // This has to be asked before the second POST, which opens a connection of its own. On a
        // kept connection, unread bytes of the old body would be taken for the start of the next
        // reply.
        QVERIFY(!client.hasOpenConnection());
        QCOMPARE(ping::PostIndexNowBatch(client, server.url(u"/indexnow"_s), Body).code, 202);
        // The first request came over connection 1 and the second over 2; {1, 1} would mean that
        // the old connection was used again.
        QCOMPARE(server.requestConnections, (QList<int>{1, 2}));
    }

    // Batches go over one kept connection; a cookie of one reply goes back
    // with the next request.
    void keptConnectionAndCookies()
    {
        RawServer server;
        QVERIFY(server.start());
        // KeepOpen together with a length of 0 makes reuse possible, as the client knows where the
        // reply ends. Both batches have to go through the same client object, which carries the
        // connection and the cookie.
        server.replies
                = {reply("HTTP/1.1 202 Accepted\r\nSet-Cookie: s=1\r\nContent-Length: 0\r\n\r\n", After::KeepOpen),
                   reply("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n", After::KeepOpen)};
        http::HttpClient client;
        QCOMPARE(ping::PostIndexNowBatch(client, server.url(u"/indexnow"_s), Body).code, 202);
        QVERIFY(client.hasOpenConnection());
        QCOMPARE(ping::PostIndexNowBatch(client, server.url(u"/indexnow"_s), Body).code, 200);
        QCOMPARE(server.requestConnections, (QList<int>{1, 1}));
        QVERIFY(!server.requests.at(0).contains("Cookie:"));
        // The line breaks on both sides make this match a whole header line, so nothing may follow
        // s=1.
        QVERIFY2(server.requests.at(1).contains("\r\nCookie: s=1\r\n"), server.requests.at(1).constData());
    }

    void failures_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("error");

        // Failures without any status line are thrown as AppError, whereas HTTP error codes come
        // back as values, as in status().
        QTest::newRow("refused") << u"refused"_s << u"Socket Error # 10061\r\nConnection refused."_s;
        QTest::newRow("silent") << u"silent"_s << u"Socket Error # 10060\r\nConnection timed out."_s;
        QTest::newRow("no-scheme") << u"no-scheme"_s << u"Unknown Protocol"_s;
    }

    void failures()
    {
        QFETCH(QString, setup);
        RawServer server;
        QString address;
        // Declared outside the branches, like the server, so that both still exist when the POST
        // runs.
        const ClosedPort closed;
        if (setup == "refused"_L1) {
            QVERIFY(closed.port() != 0);
            address = closed.url(u"/indexnow"_s);
        } else if (setup == "silent"_L1) {
            QVERIFY(server.start());
            ScriptedReply r;
            // The server accepts the request but sends nothing, so the read timeout has to end the
            // wait.
            r.silent = true;
            server.replies = {r};
            address = server.url(u"/indexnow"_s);
        } else {
            // Without a scheme no protocol can be chosen, so the expected error is about the
            // protocol and not about a connection.
            address = u"api.indexnow.org/indexnow"_s;
        }
        // 300 ms keeps the silent row short, while connecting is allowed 2000 ms.
        http::HttpClient client(http::HttpClientOptions{.connectTimeoutMs = 2000, .readTimeoutMs = 300});
        QString error;
        try {
            ping::PostIndexNowBatch(client, address, Body);
        } catch (const AppError &e) {
            error = e.message();
        }
        QTEST(error, "error");
    }

    // The same POST over TLS, to a server whose self-signed certificate the
    // client is told to trust.
    void https()
    {
        QVERIFY(QSslSocket::supportsSsl());
        // Key and certificate are needed for this slot only; the folder is removed when it goes
        // out of scope.
        QTemporaryDir pki;
        QVERIFY(pki.isValid());
        QProcess openssl;
        openssl.setWorkingDirectory(pki.path());
        // openssl writes its errors to the error channel; merging brings them into the message of
        // the check below.
        openssl.setProcessChannelMode(QProcess::MergedChannels);
        // Needs the openssl command-line tool on the path. -nodes leaves the key without a
        // passphrase, so QSslKey can read it directly. The subjectAltName entry names the IP
        // address because the client connects to an address, not a host name, and the certificate
        // has to match it.
        openssl.start(u"openssl"_s,
                      {u"req"_s, u"-x509"_s, u"-newkey"_s, u"ec"_s, u"-pkeyopt"_s, u"ec_paramgen_curve:prime256v1"_s,
                       u"-nodes"_s, u"-keyout"_s, u"server.key"_s, u"-out"_s, u"server.crt"_s, u"-days"_s, u"2"_s,
                       u"-subj"_s, u"/CN=127.0.0.1"_s, u"-addext"_s, u"subjectAltName=IP:127.0.0.1"_s});
        QVERIFY2(openssl.waitForFinished(30000) && openssl.exitCode() == 0, openssl.readAll().constData());
        QFile keyPem(pki.filePath(u"server.key"_s));
        QFile certificateFile(pki.filePath(u"server.crt"_s));
        QVERIFY(keyPem.open(QIODevice::ReadOnly) && certificateFile.open(QIODevice::ReadOnly));
        // The algorithm has to fit "-newkey ec" above; a key that cannot be read is null, which is
        // caught below before the server gets it.
        const QSslKey key(&keyPem, QSsl::Ec);
        const QSslCertificate certificate(&certificateFile);
        QVERIFY(!key.isNull() && !certificate.isNull());

        RawServer server;
        QVERIFY(server.startTls(key, certificate));
        server.replies = {reply("HTTP/1.1 202 Accepted\r\nContent-Length: 0\r\n\r\n")};
        // A self-signed certificate is its own issuer, so the same certificate serves as the
        // authority the client accepts.
        http::HttpClient client(http::HttpClientOptions{.extraAuthorities = {certificate}});
        const http::HttpClient::PostStatus reply = ping::PostIndexNowBatch(client, server.url(u"/indexnow"_s), Body);
        QCOMPARE(reply.code, 202);
        QCOMPARE(server.requests.size(), 1);
        QVERIFY(server.requests.at(0).startsWith("POST /indexnow HTTP/1.1\r\n"));
        QVERIFY(server.requests.at(0).endsWith(Body));
    }

    void keyFile_data()
    {
        // One reply for each request expected: keyFile() also compares the number of requests with
        // the number of replies.
        QTest::addColumn<QList<QByteArray>>("replies");
        QTest::addColumn<bool>("served");

        QTest::newRow("holds-the-key") << QList<QByteArray>{"HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabcdefgh\r\n"}
                                       << true;
        // Unlike the POST, this GET follows a redirect, so it takes two requests and the second
        // reply is judged.
        QTest::newRow("redirected")
                << QList<QByteArray>{"HTTP/1.1 301 Moved\r\nLocation: /keys/k.txt\r\nContent-Length: 0\r\n\r\n",
                                     "HTTP/1.1 200 OK\r\nContent-Length: 8\r\n\r\nabcdefgh"}
                << true;
        QTest::newRow("missing") << QList<QByteArray>{"HTTP/1.1 404 Not Found\r\nContent-Length: 3\r\n\r\nnix"}
                                 << false;
        QTest::newRow("other-key") << QList<QByteArray>{"HTTP/1.1 200 OK\r\nContent-Length: 8\r\n\r\nabcdefgi"}
                                   << false;
        // The key and 69992 blanks make up the announced 70000 bytes. Trimmed, this content would
        // equal the key, so it is its length that has to make the answer false.
        QTest::newRow("too-long") << QList<QByteArray>{"HTTP/1.1 200 OK\r\nContent-Length: 70000\r\n\r\nabcdefgh"
                                                       + QByteArray(69'992, ' ')}
                                  << false;
    }

    void keyFile()
    {
        QFETCH(QList<QByteArray>, replies);
        RawServer server;
        QVERIFY(server.start());
        for (const QByteArray &bytes : std::as_const(replies))
            server.replies << reply(bytes, After::KeepOpen);
        http::HttpClient client;
        QTEST(ping::KeyFileServesKey(client, server.url(u"/abcdefgh.txt"_s), u"abcdefgh"_s), "served");
        QCOMPARE(server.requests.size(), replies.size());
        QVERIFY(server.requests.at(0).startsWith("GET /abcdefgh.txt HTTP/1.1\r\n"));
    }

    // No answer counts as not served: a refused connection, which PostIndexNowBatch reports as an
    // AppError, has to give false here. An exception would fail the test.
    void keyFileUnreachable()
    {
        const ClosedPort closed;
        QVERIFY(closed.port() != 0);
        http::HttpClient client;
        QVERIFY(!ping::KeyFileServesKey(client, closed.url(u"/abcdefgh.txt"_s), u"abcdefgh"_s));
    }
};

// A QCoreApplication is enough for the sockets and the openssl process, so the tests run without a
// display.
QTEST_GUILESS_MAIN(tst_IndexNowRequest)
#include "tst_indexnowrequest.moc"
