#include "http/httpclient.h"

#include "common/apperror.h"
#include "http/cookiestore.h"
#include "http/replyreader.h"
#include "http/requesttarget.h"
#include "http/socketerror.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QIODevice>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <functional>

#ifdef Q_OS_LINUX
#    include <netinet/in.h>
#    include <netinet/tcp.h>
#    include <sys/socket.h>
#endif

namespace {

constexpr qint64 ReadChunkBytes = qint64(64) * 1024;
constexpr qint64 SocketReadBufferBytes = qint64(256) * 1024;
// An unwanted body is only read to keep the connection; past this much it
// is cheaper to drop the connection than to wait for the rest.
constexpr qint64 MaxDrainBytes = qint64(1024) * 1024;

const QByteArray UserAgent = QByteArrayLiteral("Mozilla/3.0 (compatible; Indy Library)");

// A kept connection that the server has closed meanwhile: the request is
// sent once more over a new one (RFC 9112, 9.3.1).
struct StaleConnection
{ };

QString unknownProtocol()
{
    return QStringLiteral("Unknown Protocol");
}

bool hasLocation(const ReplyReader &reader)
{
    return !reader.header("Location").trimmed().isEmpty();
}

bool isSuccess(const ReplyReader &reader)
{
    return reader.statusCode() >= 200 && reader.statusCode() <= 299 && !hasLocation(reader);
}

bool isRedirect(const ReplyReader &reader)
{
    const int code = reader.statusCode();
    return (code >= 300 && code <= 399 && code != 304) || hasLocation(reader);
}

bool hasToken(const QByteArray &value, QByteArrayView token)
{
    for (const QByteArray &part : value.split(',')) {
        if (part.trimmed().compare(token, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

void addHeader(QByteArray &head, QByteArrayView name, const QByteArray &value)
{
    if (value.isEmpty())
        return;
    head += name;
    head += ": ";
    head += value;
    head += "\r\n";
}

int wsaNumberOf(QAbstractSocket::SocketError error)
{
    switch (error) {
    case QAbstractSocket::HostNotFoundError:
        return WsaHostNotFound;
    case QAbstractSocket::ConnectionRefusedError:
        return WsaConnectionRefused;
    case QAbstractSocket::SocketTimeoutError:
        return WsaTimedOut;
    case QAbstractSocket::RemoteHostClosedError:
        return WsaConnectionReset;
    case QAbstractSocket::SocketAccessError:
        return WsaAccessDenied;
    case QAbstractSocket::SocketResourceError:
        return WsaNoBufferSpace;
    case QAbstractSocket::NetworkError:
        return WsaNetworkUnreachable;
    default:
        return WsaConnectionAborted;
    }
}

} // namespace

struct HttpClient::Private
{
    // Request settings last set; a ping sets the first three.
    QByteArray accept = QByteArrayLiteral("text/html, */*");
    QByteArray contentType;
    QByteArray connection;
    QByteArray acceptEncoding;

    CookieStore cookies;
    QUrl previous;

    std::unique_ptr<QSslSocket> socket;
    QString connHost;
    int connPort = 0;
    bool connTls = false;
    bool hasError = false;
    QAbstractSocket::SocketError error = QAbstractSocket::UnknownSocketError;
    QList<QSslError> sslErrors;
    bool resetSeen = false;

    int connectMs = ConnectTimeoutMs;
    int readMs = ReadTimeoutMs;
    int pingTotalMs = MaxPingExchangeMs;
    int downloadTotalMs = MaxDownloadMs;
    QDeadlineTimer deadline{QDeadlineTimer::Forever}; // of the request under way
    qint64 downloadLimit = MaxDownloadBytes;
    QList<QSslCertificate> extraAuthorities;

    void closeConnection();
    bool connectionServes(const RequestTarget &t) const;
    void open(const RequestTarget &t);
    bool waitUntil(int ms, const std::function<bool()> &ready);
    [[noreturn]] void failWithSocketError();
    void exchange(const RequestTarget &t, const QByteArray &request, ReplyReader &reader, bool reused,
                  const std::function<void(const QByteArray &)> &sink, bool &wanted);
    void keepOrClose(bool keepAlive);
    QByteArray getRequest(const RequestTarget &t);
};

void HttpClient::Private::closeConnection()
{
    if (socket) {
        socket->disconnect();
        socket->abort();
        socket.reset();
    }
}

bool HttpClient::Private::connectionServes(const RequestTarget &t) const
{
    return socket && socket->state() == QAbstractSocket::ConnectedState && socket->bytesAvailable() == 0
            && connHost == t.host && connPort == t.port && connTls == t.tls;
}

bool HttpClient::Private::waitUntil(int ms, const std::function<bool()> &ready)
{
    if (ready())
        return true;
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    QSslSocket *s = socket.get();
    QObject::connect(s, &QIODevice::readyRead, &loop, &QEventLoop::quit);
    QObject::connect(s, &QAbstractSocket::stateChanged, &loop, &QEventLoop::quit);
    QObject::connect(s, &QAbstractSocket::errorOccurred, &loop, &QEventLoop::quit);
    QObject::connect(s, &QSslSocket::encrypted, &loop, &QEventLoop::quit);
    QObject::connect(s, &QIODevice::bytesWritten, &timer, [&timer, ms] { timer.start(ms); });
    timer.start(ms);
    // User input waits until the request is over; repainting goes on.
    while (!ready() && timer.isActive()) {
        // Once the program is ending no loop runs and no timer fires; the
        // wait then ends instead of spinning.
        if (loop.exec(QEventLoop::ExcludeUserInputEvents) < 0)
            break;
    }
    return ready();
}

void HttpClient::Private::failWithSocketError()
{
    const QString tlsReason = [this] {
        QStringList reasons;
        for (const QSslError &e : std::as_const(sslErrors))
            reasons << e.errorString();
        return reasons.join(QStringLiteral("; "));
    }();
    const bool tlsFailure = !sslErrors.isEmpty() || error == QAbstractSocket::SslHandshakeFailedError
            || error == QAbstractSocket::SslInternalError || error == QAbstractSocket::SslInvalidUserDataError;
    const QString socketText = socket ? socket->errorString() : QString();
    const QString host = connHost;
    const QAbstractSocket::SocketError kind = error;
    closeConnection();
    if (tlsFailure)
        throw AppError(QStringLiteral("Die sichere Verbindung zu %1 ist gescheitert: %2")
                               .arg(host, tlsReason.isEmpty() ? socketText : tlsReason));
    throw AppError(SocketErrorText(wsaNumberOf(kind)));
}

void HttpClient::Private::open(const RequestTarget &t)
{
    closeConnection();
    socket = std::make_unique<QSslSocket>();
    socket->setReadBufferSize(SocketReadBufferBytes);
    connHost = t.host;
    connPort = t.port;
    connTls = t.tls;
    hasError = false;
    resetSeen = false;
    sslErrors.clear();
    QSslSocket *s = socket.get();
    QObject::connect(s, &QAbstractSocket::errorOccurred, s, [this, s](QAbstractSocket::SocketError e) {
        if (!hasError) {
            hasError = true;
            error = e;
        }
    });
#ifdef Q_OS_LINUX
    // Qt reports a reset like an orderly close. When the RST has come with
    // the last data, the kernel's TCP state already tells them apart (CLOSE
    // after RST, CLOSE_WAIT after FIN) while those data are handed over.
    QObject::connect(s, &QIODevice::readyRead, s, [this, s] {
        tcp_info info{};
        socklen_t size = sizeof info;
        if (getsockopt(int(s->socketDescriptor()), IPPROTO_TCP, TCP_INFO, &info, &size) == 0
            && info.tcpi_state == TCP_CLOSE)
            resetSeen = true;
    });
#endif
    QObject::connect(s, &QSslSocket::sslErrors, s, [this](const QList<QSslError> &errors) { sslErrors += errors; });

    if (t.tls) {
        QSslConfiguration config = QSslConfiguration::defaultConfiguration();
        if (!extraAuthorities.isEmpty())
            config.setCaCertificates(QSslConfiguration::systemCaCertificates() + extraAuthorities);
        config.setPeerVerifyMode(QSslSocket::VerifyPeer);
        socket->setSslConfiguration(config);
        socket->connectToHostEncrypted(t.host, quint16(t.port), t.host);
    } else {
        socket->connectToHost(t.host, quint16(t.port));
    }
    const bool tls = t.tls;
    const bool ready = waitUntil(connectMs, [this, s, tls] {
        return hasError || (tls ? s->isEncrypted() : s->state() == QAbstractSocket::ConnectedState);
    });
    if (hasError)
        failWithSocketError();
    if (!ready) {
        closeConnection();
        throw AppError(SocketErrorText(WsaTimedOut));
    }
}

// Sends one request and reads its reply. At the head, `wanted` is set from
// the judgement; a wanted body goes to sink, any other is read and dropped.
// A failure while dropping a body only closes the connection: the caller
// then reports the status line.
void HttpClient::Private::exchange(const RequestTarget &t, const QByteArray &request, ReplyReader &reader, bool reused,
                                   const std::function<void(const QByteArray &)> &sink, bool &wanted)
{
    QSslSocket *s = socket.get();
    s->write(request);
    QByteArray buffer;
    bool eof = false;
    bool needInput = true;
    qint64 received = 0;
    wanted = false;
    for (;;) {
        if (needInput && buffer.isEmpty() && !eof) {
            const qint64 left = deadline.isForever() ? readMs : std::max<qint64>(deadline.remainingTime(), 0);
            const int waitMs = int(std::min<qint64>(readMs, left));
            const bool ready = waitUntil(waitMs, [this, s] {
                return s->bytesAvailable() > 0 || hasError || s->state() == QAbstractSocket::UnconnectedState;
            });
            if (s->bytesAvailable() > 0) {
                buffer = s->read(ReadChunkBytes);
                received += buffer.size();
            } else if (!ready) {
                if (reader.headComplete() && !wanted) {
                    closeConnection();
                    return;
                }
                closeConnection();
                throw AppError(SocketErrorText(WsaTimedOut));
            } else {
                if (reused && received == 0)
                    throw StaleConnection();
                if (resetSeen || (hasError && error != QAbstractSocket::RemoteHostClosedError)) {
                    if (reader.headComplete() && !wanted) {
                        closeConnection();
                        return;
                    }
                    if (resetSeen) {
                        closeConnection();
                        throw AppError(SocketErrorText(WsaConnectionReset));
                    }
                    failWithSocketError();
                }
                eof = true;
            }
        }
        const ReplyReader::Step step = buffer.isEmpty() && eof ? reader.finish() : reader.feed(buffer);
        buffer.remove(0, step.consumed);
        const QByteArray body = reader.takeBody();
        if (!body.isEmpty())
            sink(body);
        switch (step.status) {
        case ReplyReader::Status::Head:
            cookies.takeIn(t.url, reader.setCookieValues());
            wanted = isSuccess(reader);
            if (!wanted && reader.bodyIsCloseDelimited()) {
                closeConnection(); // nothing to keep the connection for
                return;
            }
            // A 204 has no content (RFC 9110, 15.3.5): whatever follows is dropped.
            reader.setDiscardBody(!wanted || reader.statusCode() == 204);
            needInput = false;
            break;
        case ReplyReader::Status::Done:
            if (!buffer.isEmpty() || eof)
                closeConnection(); // bytes behind the reply, or the server is gone
            return;
        case ReplyReader::Status::Failed:
            closeConnection();
            if (reader.headComplete() && !wanted)
                return;
            throw AppError(reader.errorText());
        case ReplyReader::Status::NeedMore:
            if (reader.headComplete() && !wanted && reader.bodyBytes() > MaxDrainBytes) {
                closeConnection();
                return;
            }
            needInput = true;
            break;
        }
    }
}

void HttpClient::Private::keepOrClose(bool keepAlive)
{
    if (socket && (!keepAlive || socket->state() != QAbstractSocket::ConnectedState))
        closeConnection();
}

QByteArray HttpClient::Private::getRequest(const RequestTarget &t)
{
    QByteArray head = "GET " + t.target + " HTTP/1.1\r\n";
    addHeader(head, "Connection", connection);
    addHeader(head, "Content-Type", contentType);
    addHeader(head, "Host", t.hostHeader);
    addHeader(head, "Accept", accept);
    addHeader(head, "Accept-Encoding", acceptEncoding);
    addHeader(head, "User-Agent", UserAgent);
    addHeader(head, "Cookie", cookies.cookieHeader(t.url));
    head += "\r\n";
    return head;
}

HttpClient::HttpClient(QObject *parent)
    : QObject(parent)
    , d(std::make_unique<Private>())
{ }

HttpClient::~HttpClient()
{
    d->closeConnection();
}

QString HttpClient::PostPing(const QString &serviceUrl, const QByteArray &body)
{
    d->accept = QByteArrayLiteral("*/*");
    d->contentType = QByteArrayLiteral("text/xml");
    d->connection = QByteArrayLiteral("Keep-Alive");
    d->acceptEncoding = QByteArrayLiteral("identity");
    d->closeConnection(); // every ping goes over a new connection
    d->deadline = QDeadlineTimer(d->pingTotalMs);

    if (!serviceUrl.contains(QLatin1String("://")))
        throw AppError(unknownProtocol());
    const RequestTarget t = RequestTarget::of(serviceUrl);
    d->previous = t.url;

    QByteArray request = "POST " + t.target + " HTTP/1.0\r\n";
    addHeader(request, "Connection", d->connection);
    addHeader(request, "Content-Type", d->contentType);
    request += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    addHeader(request, "Host", t.hostHeader);
    addHeader(request, "Accept", d->accept);
    addHeader(request, "Accept-Encoding", d->acceptEncoding);
    addHeader(request, "User-Agent", UserAgent);
    addHeader(request, "Cookie", d->cookies.cookieHeader(t.url));
    request += "\r\n";
    request += body;

    d->open(t);
    ReplyReader reader(MaxPingReplyBytes);
    QByteArray replyBody;
    bool wanted = false;
    try {
        d->exchange(
                t, request, reader, false, [&replyBody](const QByteArray &bytes) { replyBody += bytes; }, wanted);
    } catch (...) {
        d->closeConnection();
        throw;
    }

    const bool keepAlive = reader.header("Connection").trimmed().compare("keep-alive", Qt::CaseInsensitive) == 0
            || reader.header("Proxy-Connection").trimmed().compare("keep-alive", Qt::CaseInsensitive) == 0;
    d->keepOrClose(keepAlive);
    if (!wanted)
        throw AppError(QString::fromLatin1(reader.statusLine()));
    if (reader.statusCode() == 204)
        return QString();
    return DecodeReplyText(reader.header("Content-Type"), replyBody);
}

HttpClient::PostStatus HttpClient::PostForStatus(const QString &address, const QByteArray &contentType,
                                                 const QByteArray &body)
{
    d->deadline = QDeadlineTimer(d->pingTotalMs);
    d->acceptEncoding = QByteArrayLiteral("identity");
    if (!address.contains(QLatin1String("://")))
        throw AppError(unknownProtocol());
    const RequestTarget t = RequestTarget::of(address);
    d->previous = t.url;

    QByteArray request = "POST " + t.target + " HTTP/1.1\r\n";
    addHeader(request, "Host", t.hostHeader);
    addHeader(request, "Content-Type", contentType);
    request += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    addHeader(request, "Accept-Encoding", d->acceptEncoding);
    addHeader(request, "User-Agent", UserAgent);
    addHeader(request, "Cookie", d->cookies.cookieHeader(t.url));
    request += "\r\n";
    request += body;

    const bool reused = d->connectionServes(t);
    if (!reused)
        d->open(t);
    const auto drop = [](const QByteArray &) {};
    ReplyReader reader(MaxPingReplyBytes);
    bool wanted = false;
    try {
        try {
            d->exchange(t, request, reader, reused, drop, wanted);
        } catch (const StaleConnection &) {
            // Closed by the server before it read anything: nothing was
            // received, so sending once more cannot count twice.
            d->open(t);
            reader = ReplyReader(MaxPingReplyBytes);
            d->exchange(t, request, reader, false, drop, wanted);
        }
    } catch (...) {
        d->closeConnection();
        throw;
    }
    d->keepOrClose(!hasToken(reader.header("Connection"), "close"));
    return {reader.statusCode(), QString::fromLatin1(reader.statusLine())};
}

void HttpClient::Get(const QString &address, QIODevice &target)
{
    d->deadline = QDeadlineTimer(d->downloadTotalMs);
    d->acceptEncoding = QByteArrayLiteral("identity");
    QString text = address;
    text.replace(u'\\', u'/');
    RequestTarget t;
    if (text.contains(QLatin1String("://"))) {
        t = RequestTarget::of(text);
    } else {
        // Read like a relative link against the previous request's address.
        if (!d->previous.isValid() || d->previous.isRelative())
            throw AppError(unknownProtocol());
        t = RequestTarget::of(d->previous.resolved(QUrl(text, QUrl::TolerantMode)));
    }

    const auto sink = [&target](const QByteArray &bytes) {
        if (target.write(bytes) != bytes.size())
            throw AppError(QStringLiteral("Die empfangenen Daten können nicht gespeichert werden. %1")
                                   .arg(target.errorString()));
    };

    for (int redirects = 0;; ++redirects) {
        d->previous = t.url;
        const QByteArray request = d->getRequest(t);
        bool reused = d->connectionServes(t);
        if (!reused)
            d->open(t);
        ReplyReader reader(d->downloadLimit);
        bool wanted = false;
        try {
            try {
                d->exchange(t, request, reader, reused, sink, wanted);
            } catch (const StaleConnection &) {
                d->open(t);
                reader = ReplyReader(d->downloadLimit);
                d->exchange(t, request, reader, false, sink, wanted);
            }
        } catch (...) {
            d->closeConnection(); // never reuse a connection in the middle of a reply
            throw;
        }
        d->keepOrClose(!hasToken(reader.header("Connection"), "close"));
        if (wanted)
            return;
        const QString statusLine = QString::fromLatin1(reader.statusLine());
        if (!isRedirect(reader) || redirects >= MaxRedirects)
            throw AppError(statusLine);
        const QByteArray location = reader.header("Location").trimmed();
        if (location.isEmpty())
            throw AppError(statusLine);
        const QUrl next = t.url.resolved(QUrl(QString::fromUtf8(location), QUrl::TolerantMode));
        try {
            t = RequestTarget::of(next);
        } catch (const AppError &) {
            throw AppError(statusLine); // a Location this client cannot follow
        }
    }
}

void HttpClient::setTimeoutsForTesting(int connectMs, int readMs)
{
    d->connectMs = connectMs;
    d->readMs = readMs;
}

void HttpClient::setTotalTimeLimitsForTesting(int pingMs, int downloadMs)
{
    d->pingTotalMs = pingMs;
    d->downloadTotalMs = downloadMs;
}

void HttpClient::addTrustedCertificatesForTesting(const QList<QSslCertificate> &certificates)
{
    d->extraAuthorities += certificates;
}

void HttpClient::setDownloadLimitForTesting(qint64 bytes)
{
    d->downloadLimit = bytes;
}

bool HttpClient::hasOpenConnection() const
{
    return d->socket && d->socket->state() == QAbstractSocket::ConnectedState;
}
