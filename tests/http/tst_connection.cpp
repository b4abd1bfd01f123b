// The transport under the client, against servers in the test process: a
// connection refused, cut, reset or silent, TLS trusted and not, and what
// each failure leaves behind.

#include "http/httpclient.h"
#include "ping/pingrequest.h"
#include "support/clientcalls.h"
#include "support/closedport.h"
#include "support/rawserver.h"

#include <QFile>
#include <QHash>
#include <QProcess>
#include <QSslKey>
#include <QSslSocket>
#include <QTemporaryDir>
#include <QTest>

using namespace http;
using namespace ping;

namespace {

using After = ScriptedReply::After;

// Runs the openssl tool inside folder, so the bare file names in arguments resolve there. False
// means it failed to start, ran past 30 seconds or exited with a non-zero code; what it printed
// then goes to the test log.
bool runOpenssl(const QString &folder, const QStringList &arguments)
{
    QProcess p;
    p.setWorkingDirectory(folder);
    // Puts openssl's stderr into the same stream as stdout, so readAll() below has its error text.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("openssl"), arguments);
    if (!p.waitForFinished(30000) || p.exitCode() != 0) {
        qWarning() << "openssl" << arguments << p.readAll();
        return false;
    }
    return true;
}

} // namespace

// The certificates are made once and shared by all rows; servers and clients are built afresh in
// each test function, so no connection or cookie passes from one row to the next.
class TestConnection : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this before the first test and runs none of them if a check in it fails, so
    // the tests below can use the key and certificates without looking at them again.
    void initTestCase();

    void failures_data();
    void failures();
    void https_data();
    void https();
    void httpsReset_data();
    void httpsReset();

private:
    // Holds the files openssl writes and deletes them when the test object goes. The tests
    // themselves work from the objects loaded below, not from these files.
    QTemporaryDir m_pki;
    // Trusted only by a client that gets it through extraAuthorities. Leaving it out is how the
    // untrusted rows are made.
    QSslCertificate m_authority;
    QSslKey m_serverKey;
    QSslCertificate m_serverCertificate;
};

// A throw-away authority and a server certificate for 127.0.0.1 it signed.
void TestConnection::initTestCase()
{
    QVERIFY(QSslSocket::supportsSsl());
    QVERIFY(m_pki.isValid());
    const QString dir = m_pki.path();
    // The extensions go in through a file because openssl x509 does not take them over from a
    // signing request by default. The address is an IP entry, the form in which a certificate
    // names an address instead of a host name.
    QFile ext(dir + "/server.ext");
    QVERIFY(ext.open(QIODevice::WriteOnly));
    ext.write("basicConstraints=CA:FALSE\nsubjectAltName=IP:127.0.0.1\n");
    // Flushes the text to disk before openssl, a separate process, reads it.
    ext.close();
    // Shared by both key pairs. With -nodes the private keys are written unencrypted, so openssl
    // asks for no passphrase and QSslKey needs none.
    const QStringList ec = {"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"};
    // With -x509 the request becomes a self-signed certificate, which serves as the authority. The
    // order of the three calls matters: the last one needs the files of the first two.
    QVERIFY(runOpenssl(
            dir,
            QStringList{"req", "-x509"} + ec
                    + QStringList{"-keyout", "ca.key", "-out", "ca.crt", "-days", "2", "-subj", "/CN=Test Authority"}));
    // Without -x509 this leaves only a key and a signing request, which is no certificate until
    // the authority signs it.
    QVERIFY(runOpenssl(dir,
                       QStringList{"req"} + ec
                               + QStringList{"-keyout", "server.key", "-out", "server.csr", "-subj", "/CN=127.0.0.1"}));
    QVERIFY(runOpenssl(dir,
                       {"x509", "-req", "-in", "server.csr", "-CA", "ca.crt", "-CAkey", "ca.key", "-CAcreateserial",
                        "-out", "server.crt", "-days", "2", "-extfile", "server.ext"}));
    // A file that cannot be opened gives empty bytes, which turn into a null key or certificate
    // and fail the check at the end.
    const auto load = [&](const QString &name) {
        QFile f(dir + '/' + name);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    m_authority = QSslCertificate(load("ca.crt"));
    m_serverCertificate = QSslCertificate(load("server.crt"));
    // QSslKey has to be told the algorithm; it must match the ec key type asked of openssl above.
    m_serverKey = QSslKey(load("server.key"), QSsl::Ec);
    QVERIFY(!m_authority.isNull() && !m_serverCertificate.isNull() && !m_serverKey.isNull());
}

// Each row pairs a situation with the exact error text the client must report. Texts that end in a
// blank are only the beginning of the message, because the rest comes from the TLS library.
void TestConnection::failures_data()
{
    QTest::addColumn<QString>("method");
    // Either a name that failures() turns into a server script or, when no branch there knows it,
    // the address itself. A misspelt name would therefore be requested as an address.
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QByteArray>("file"); // what a download leaves in its target

    // One text for four different waits: for a first answer, for the TLS handshake, for the next
    // byte, and for the end of the whole exchange.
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
    // The 64 KB come from maxDownloadBytes, which failures() sets. The server sends 100 KB, and
    // exactly the first 65536 bytes stay in the target.
    QTest::newRow("oversize download") << "GET"
                                       << "oversize-download"
                                       << "Die Antwort des Servers ist größer als 64 KB."
                                       << QByteArray(qsizetype(64) * 1024, 'x');
    // The two bytes that came before the silence stay in the target; an error does not empty it.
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
    // A reset has to be reported as a reset wherever it falls. The rows with an orderly close in
    // the head or in a chunk expect other texts, so the client must tell the two endings apart.
    const QString reset = QStringLiteral("Socket Error # 10054\r\nConnection reset by peer.");
    QTest::newRow("reset alone, before the head") << "GET"
                                                  << "reset-alone" << reset << QByteArray();
    QTest::newRow("reset behind part of the head") << "GET"
                                                   << "reset-mid-head" << reset << QByteArray();
    QTest::newRow("reset after a pause in the body") << "GET"
                                                     << "reset-after-pause-mid-body" << reset << QByteArray(2500, 'b');
    // Without a Content-Length the end of the connection is the end of the body. The whole text
    // has arrived here, yet the reset still makes it a failure.
    QTest::newRow("reset behind a close-delimited body")
            << "GET"
            << "reset-behind-close-delimited" << reset << QByteArray("all of it");
    QTest::newRow("reset after a pause behind a close-delimited body")
            << "GET"
            << "reset-after-pause-close-delimited" << reset << QByteArray("all of it");
    // The chunk announces hexadecimal 10, which is 16 bytes, and 3 of them arrive before the
    // reset.
    QTest::newRow("reset after a pause in a chunk") << "GET"
                                                    << "reset-after-pause-mid-chunk" << reset << QByteArray("abc");
    QTest::newRow("reset after a pause in a ping reply") << "POST"
                                                         << "reset-after-pause-ping" << reset << QByteArray();
    QTest::newRow("closed mid-chunk") << "GET"
                                      << "close-mid-chunk"
                                      << "Der Server hat die Verbindung mitten in der Antwort geschlossen."
                                      << QByteArray("abc");
}

// Builds the situation that setup names, sends one request into it, checks the error, the target
// and the dropped connection, then uses the same client once more against a good server.
void TestConnection::failures()
{
    QFETCH(QString, method);
    QFETCH(QString, setup);
    QFETCH(QString, error);
    QFETCH(QByteArray, file);

    // Stays unstarted in the rows that need no server, such as a refused connection or an address
    // without a scheme.
    RawServer bad;
    const ClosedPort refusing;
    QString address = setup;
    const QByteArray ok = "HTTP/1.1 200 OK\r\n";
    // Starts the server with a single reply and points address at it. Branches that need another
    // address replace it after this call.
    const auto script = [&](const ScriptedReply &r) {
        QVERIFY(bad.start());
        bad.replies = {r};
        address = bad.url("/RPC2");
    };
    // The top-level name invalid is reserved and never resolves, so the lookup fails whatever
    // network the test runs in.
    if (setup == QLatin1String("unresolvable")) {
        address = QStringLiteral("http://no-such-host.invalid/sitemap.xml");
    } else if (setup == QLatin1String("refused")) {
        QVERIFY(refusing.port() != 0);
        address = refusing.url(QStringLiteral("/"));
    } else if (setup == QLatin1String("silent")) {
        ScriptedReply r;
        r.silent = true;
        script(r);
    } else if (setup == QLatin1String("silent-tls")) {
        ScriptedReply r;
        r.silent = true;
        script(r);
        // The server speaks plain TCP and says nothing. Only the scheme changes, so the client
        // opens a TLS handshake that is never answered.
        address = bad.url("/").replace("http:", "https:");
    } else if (setup == QLatin1String("close-mid-head")) {
        script(scripted(ok + "Content-Le"));
    } else if (setup == QLatin1String("untrusted-tls")) {
        // The server presents a proper certificate, but the client built below is not given its
        // authority.
        QVERIFY(bad.startTls(m_serverKey, m_serverCertificate));
        bad.replies = {ScriptedReply::ok("secret")};
        address = bad.url("/");
    } else if (setup == QLatin1String("oversize-ping")) {
        script(scripted(ok + "Content-Type: text/xml\r\n\r\n" + QByteArray(qsizetype(9) * 1024 * 1024, 'x')));
    } else if (setup == QLatin1String("oversize-download")) {
        script(scripted(ok + "\r\n" + QByteArray(qsizetype(100) * 1024, 'x')));
    } else if (setup == QLatin1String("trickle")) {
        // The server promises 4 bytes, sends 2 at once and holds back the rest for three read
        // time-outs. It keeps the connection open, so silence and not a close ends the exchange.
        ScriptedReply r = scripted("cd", After::KeepOpen, ShortReadMs * 3);
        r.bytes = ok + "Content-Length: 4\r\n\r\nab"; // at once, then the slow rest
        script(r);
    } else if (setup == QLatin1String("steady-trickle")) {
        // Every byte comes well inside the read time-out; only the limit on
        // the whole exchange ends it.
        ScriptedReply r = scripted(QByteArray(400, 'y'), After::KeepOpen, ShortReadMs / 5);
        // At a fifth of the read time-out per byte, 400 bytes would take about 80 time-outs. The
        // limit set below is 3, so it strikes after roughly 15 bytes.
        r.bytes = ok + "Content-Length: 400\r\n\r\n";
        script(r);
    } else if (setup == QLatin1String("endless-head")) {
        // Each filler line is 112 bytes, so 640 of them bring the head from 17 to 71697 bytes,
        // past 64 KB. No blank line ends it, and the open connection leaves the size as the only
        // reason to stop.
        QByteArray head = ok;
        while (head.size() < qsizetype(70) * 1024)
            head += "X-Filler: " + QByteArray(100, 'f') + "\r\n";
        script(scripted(head, After::KeepOpen));
    } else if (setup == QLatin1String("not-http")) {
        // The connection stays open, so the client has to judge the first line itself and cannot
        // wait for a close to tell it that something is wrong.
        script(scripted("SSH-2.0-OpenSSH_9.2p1\r\n", After::KeepOpen));
    } else if (setup == QLatin1String("reset-mid-body")) {
        script(scripted(ok + "Content-Length: 100\r\n\r\nfirst part ", After::Reset));
    } else if (setup == QLatin1String("reset-alone")) {
        script(scripted(QByteArray(), After::Reset));
    } else if (setup == QLatin1String("reset-mid-head")) {
        // This and the two branches above must stay ahead of the general reset- test below, which
        // would catch their names too and find no bytes for them in its table.
        script(scripted(ok + "Content-Le", After::Reset));
    } else if (setup.startsWith(QLatin1String("reset-"))) {
        // A name missing from this table yields empty bytes, and the row would then test a reset
        // without any reply.
        const QHash<QString, QByteArray> bytes{
                {"reset-after-pause-mid-body", ok + "Content-Length: 60000\r\n\r\n" + QByteArray(2500, 'b')},
                {"reset-behind-close-delimited", ok + "\r\nall of it"},
                {"reset-after-pause-close-delimited", ok + "\r\nall of it"},
                {"reset-after-pause-mid-chunk", ok + "Transfer-Encoding: chunked\r\n\r\n10\r\nabc"},
                {"reset-after-pause-ping", ok + "Content-Type: text/xml\r\n\r\n<ok/>"}};
        ScriptedReply r = scripted(bytes.value(setup), After::Reset);
        // The pause lets the client read everything sent so far, so the reset meets it while it
        // waits for more. Without the pause the reset follows right behind the data.
        if (setup.contains(QLatin1String("after-pause")))
            r.resetDelayMs = 200;
        script(r);
    } else if (setup == QLatin1String("close-mid-chunk")) {
        script(scripted(ok + "Transfer-Encoding: chunked\r\n\r\n10\r\nabc"));
    }

    HttpClientOptions options = shortTimes();
    // This client gets stuck while the secure connection is being set up, before any reply is
    // read, so it is the connect time-out that has to be short.
    if (setup == QLatin1String("silent-tls"))
        options.connectTimeoutMs = ShortReadMs;
    options.maxDownloadBytes = qint64(64) * 1024;
    // Pings and downloads have separate total limits. Both are set, so the row works with either
    // method.
    if (setup == QLatin1String("steady-trickle"))
        options.maxPostMs = options.maxDownloadMs = ShortReadMs * 3;
    HttpClient client(options);
    QString message;
    // Stays empty for a ping, which has no target; the POST rows therefore all expect an empty
    // file.
    QByteArray left;
    if (method == QLatin1String("POST")) {
        message = errorOf([&] { ping::PostPing(client, address, pingBody("http://www.example.org/")); });
    } else {
        const Download d = download(client, address);
        message = d.error;
        left = d.file;
    }
    // The size check makes sure that a reason follows the fixed beginning of the message.
    if (error.endsWith(u' '))
        QVERIFY2(message.startsWith(error) && message.size() > error.size(), qPrintable(message));
    else
        QCOMPARE(message, error);
    QCOMPARE(left, file);
    // Required after every failure: what is left of a broken reply could otherwise be read as the
    // answer to the next request.
    QVERIFY(!client.hasOpenConnection());

    // The client goes on: the next request to a good server succeeds.
    RawServer good;
    QVERIFY(good.start());
    good.replies = {ScriptedReply::ok("fine")};
    const Download after = download(client, good.url("/sitemap.xml"));
    QCOMPARE(after.error, QString());
    QCOMPARE(after.file, QByteArray("fine"));
}

void TestConnection::https_data()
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

// Checks both sides of trust: with the authority the exchange succeeds and a secure cookie comes
// back, without it the request never reaches the server.
void TestConnection::https()
{
    QFETCH(QString, method);
    QFETCH(bool, trusted);
    QFETCH(bool, viaHttp);

    RawServer secure;
    QVERIFY(secure.startTls(m_serverKey, m_serverCertificate));
    // The first reply sets the cookie and the second answers the request that must return it, so
    // their order counts.
    secure.replies = {
            scripted("HTTP/1.1 200 OK\r\nSet-Cookie: s=1; Secure\r\nContent-Length: 6\r\n\r\nsecret", After::KeepOpen),
            ScriptedReply::ok("again")};
    // Started in each row but asked only when viaHttp is set.
    RawServer plain;
    QVERIFY(plain.start());
    plain.replies
            = {scripted("HTTP/1.1 301 Moved Permanently\r\nLocation: " + secure.url("/s.xml").toLatin1() + "\r\n\r\n")};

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
        // viaHttp has an effect on downloads only; the ping rows leave it false.
        const Download d = download(client, viaHttp ? plain.url("/s.xml") : secure.url("/s.xml"));
        error = d.error;
        result = d.file;
    }
    if (!trusted) {
        QVERIFY2(error.startsWith(QStringLiteral("Die sichere Verbindung zu 127.0.0.1 ist gescheitert: ")),
                 qPrintable(error));
        // TLS libraries word the reason differently, so either a missing issuer or a self-signed
        // certificate is accepted.
        QVERIFY2(error.contains(QLatin1String("issuer"))
                         || error.contains(QLatin1String("self signed"), Qt::CaseInsensitive),
                 qPrintable(error));
        // The handshake must fail before the request goes out, so the unverified server gets to
        // see neither the address nor the headers.
        QVERIFY(secure.requests.isEmpty());
        return;
    }
    QCOMPARE(error, QString());
    QCOMPARE(result, QByteArray("secret"));
    QCOMPARE(secure.requests.size(), 1);
    // After the redirect the Host line must carry the port of the TLS server, not that of the
    // plain one.
    QVERIFY(headOf(secure.requests.first()).contains(withPort("\r\nHost: 127.0.0.1:{port}\r\n", secure)));
    // A secure cookie goes back over TLS.
    QCOMPARE(download(client, secure.url("/next")).error, QString());
    QVERIFY(headOf(secure.requests.last()).contains("\r\nCookie: s=1\r\n"));
}

// The same bytes are ended in different ways, so the rows differ in how the client takes the
// ending and not in what it has read.
void TestConnection::httpsReset_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("resetDelayMs"); // -1: an orderly close
    QTest::addColumn<QByteArray>("file");

    // Promises 100 bytes and sends 4, so any ending is too early.
    const QByteArray cut = "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\npart";
    // Gives no length, so only the way the connection ends can tell a complete body from a broken
    // one.
    const QByteArray open = "HTTP/1.1 200 OK\r\n\r\nall of it";
    QTest::newRow("right behind part of the body") << cut << 0 << QByteArray("part");
    QTest::newRow("after a pause in the body") << cut << 200 << QByteArray("part");
    QTest::newRow("after a pause behind a close-delimited body") << open << 200 << QByteArray("all of it");
    QTest::newRow("orderly close behind a close-delimited body: a success") << open << -1 << QByteArray("all of it");
}

// Over TLS too a reset is an error, never the end of a body.
void TestConnection::httpsReset()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, resetDelayMs);
    QFETCH(QByteArray, file);

    RawServer secure;
    QVERIFY(secure.startTls(m_serverKey, m_serverCertificate));
    // The -1 row closes in order; 0 and 200 both reset, at once or after that many milliseconds.
    ScriptedReply r = scripted(bytes, resetDelayMs < 0 ? After::Close : After::Reset);
    r.resetDelayMs = std::max(resetDelayMs, 0);
    secure.replies = {r};
    HttpClientOptions options = shortTimes();
    options.extraAuthorities = {m_authority};
    HttpClient client(options);
    const Download d = download(client, secure.url("/s.xml"));
    // The file is compared in both cases, because the bytes received before a reset stay in the
    // target.
    QCOMPARE(d.error,
             resetDelayMs < 0 ? QString() : QStringLiteral("Socket Error # 10054\r\nConnection reset by peer."));
    QCOMPARE(d.file, file);
}

// Runs the tests on a QCoreApplication, so no display is needed. The moc file is included below
// because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestConnection)
#include "tst_connection.moc"
