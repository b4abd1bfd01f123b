#include "http/connection.h"

#include "common/apperror.h"
#include "http/socketerror.h"

#include <QEventLoop>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTimer>

#ifdef Q_OS_LINUX
#    include <netinet/in.h>
#    include <netinet/tcp.h>
#    include <sys/socket.h>
#endif

namespace http {

namespace {

constexpr qint64 SocketReadBufferBytes = qint64(256) * 1024;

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

QString CancelledText()
{
    return QStringLiteral("Abgebrochen.");
}

Connection::Connection(QList<QSslCertificate> extraAuthorities)
    : m_extraAuthorities(std::move(extraAuthorities))
{ }

Connection::~Connection()
{
    close();
}

void Connection::close()
{
    if (m_socket) {
        m_socket->disconnect();
        m_socket->abort();
        m_socket.reset();
    }
}

bool Connection::isOpen() const
{
    return m_socket && m_socket->state() == QAbstractSocket::ConnectedState;
}

bool Connection::serves(const QString &host, int port, bool tls) const
{
    return isOpen() && m_socket->bytesAvailable() == 0 && m_host == host && m_port == port && m_tls == tls;
}

Connection::Waited Connection::waitUntil(int ms, const std::function<bool()> &ready)
{
    if (ready())
        return Waited::Ready;
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, &loop, &QEventLoop::quit);
    tick.start(WaitTickMs);
    QSslSocket *s = m_socket.get();
    QObject::connect(s, &QIODevice::readyRead, &loop, &QEventLoop::quit);
    QObject::connect(s, &QAbstractSocket::stateChanged, &loop, &QEventLoop::quit);
    QObject::connect(s, &QAbstractSocket::errorOccurred, &loop, &QEventLoop::quit);
    QObject::connect(s, &QSslSocket::encrypted, &loop, &QEventLoop::quit);
    QObject::connect(s, &QIODevice::bytesWritten, &timer, [&timer, ms] { timer.start(ms); });
    timer.start(ms);
    while (!ready() && timer.isActive()) {
        const WaitMode mode = m_waitHook ? m_waitHook() : WaitMode::ExcludeInput;
        if (mode == WaitMode::Cancel) {
            close();
            throw AppError(CancelledText());
        }
        // Repainting goes on; user input waits unless a modal dialog guards
        // the window. Once the program is ending no loop runs and no timer
        // fires; the wait then ends instead of spinning.
        const auto flags = mode == WaitMode::TakeInput ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents;
        if (loop.exec(flags) < 0)
            break;
    }
    return ready() ? Waited::Ready : Waited::TimedOut;
}

void Connection::open(const QString &host, int port, bool tls, int connectMs)
{
    close();
    m_socket = std::make_unique<QSslSocket>();
    m_socket->setReadBufferSize(SocketReadBufferBytes);
    m_host = host;
    m_port = port;
    m_tls = tls;
    m_hasError = false;
    m_resetSeen = false;
    m_sslErrors.clear();
    QSslSocket *s = m_socket.get();
    QObject::connect(s, &QAbstractSocket::errorOccurred, s, [this](QAbstractSocket::SocketError e) {
        if (!m_hasError) {
            m_hasError = true;
            m_error = e;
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
            m_resetSeen = true;
    });
#endif
    QObject::connect(s, &QSslSocket::sslErrors, s, [this](const QList<QSslError> &errors) { m_sslErrors += errors; });

    if (tls) {
        QSslConfiguration config = QSslConfiguration::defaultConfiguration();
        if (!m_extraAuthorities.isEmpty())
            config.setCaCertificates(QSslConfiguration::systemCaCertificates() + m_extraAuthorities);
        config.setPeerVerifyMode(QSslSocket::VerifyPeer);
        s->setSslConfiguration(config);
        s->connectToHostEncrypted(host, quint16(port), host);
    } else {
        s->connectToHost(host, quint16(port));
    }
    const Waited waited = waitUntil(connectMs, [this, s, tls] {
        return m_hasError || (tls ? s->isEncrypted() : s->state() == QAbstractSocket::ConnectedState);
    });
    if (m_hasError)
        throw AppError(failureText());
    if (waited == Waited::TimedOut) {
        close();
        throw AppError(SocketErrorText(WsaTimedOut));
    }
}

void Connection::write(const QByteArray &bytes)
{
    m_socket->write(bytes);
}

Connection::ReadResult Connection::read(QByteArray &out, qint64 maxBytes, int waitMs)
{
    out.clear();
    QSslSocket *s = m_socket.get();
    const Waited waited = waitUntil(waitMs, [this, s] {
        return s->bytesAvailable() > 0 || m_hasError || s->state() == QAbstractSocket::UnconnectedState;
    });
    if (s->bytesAvailable() > 0) {
        out = s->read(maxBytes);
        return ReadResult::Data;
    }
    if (waited == Waited::TimedOut)
        return ReadResult::TimedOut;
    if (m_resetSeen)
        return ReadResult::Reset;
    if (m_hasError && m_error != QAbstractSocket::RemoteHostClosedError)
        return ReadResult::Failed;
    return ReadResult::Closed;
}

bool Connection::tlsFailed() const
{
    return !m_sslErrors.isEmpty() || m_error == QAbstractSocket::SslHandshakeFailedError
            || m_error == QAbstractSocket::SslInternalError || m_error == QAbstractSocket::SslInvalidUserDataError;
}

QString Connection::failureText()
{
    QStringList reasons;
    for (const QSslError &e : std::as_const(m_sslErrors))
        reasons << e.errorString();
    const QString socketText = m_socket ? m_socket->errorString() : QString();
    const bool tls = tlsFailed();
    const auto kind = QAbstractSocket::SocketError(m_error);
    close();
    if (tls)
        return QStringLiteral("Die sichere Verbindung zu %1 ist gescheitert: %2")
                .arg(m_host, reasons.isEmpty() ? socketText : reasons.join(QStringLiteral("; ")));
    return SocketErrorText(wsaNumberOf(kind));
}

} // namespace http
