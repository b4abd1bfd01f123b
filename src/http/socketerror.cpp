/*
 * Gives failures from two sources one message form. An errno or a Qt socket error is first mapped
 * to a Winsock number, and SocketErrorText then adds the description. Both mappings yield only
 * numbers that SocketErrorText describes, so its "Unknown error." appears only for a number passed
 * in directly.
 */
#include "http/socketerror.h"

#include <cerrno>

namespace http {

namespace {

// Several errno values share one number, so the original cause cannot be recovered from the
// message. EPIPE, a write to a connection already closed, counts as a reset.
int wsaNumberOfErrno(int error)
{
    switch (error) {
    case ECONNREFUSED:
        return WsaConnectionRefused;
    case ECONNRESET:
    case EPIPE:
        return WsaConnectionReset;
    case ETIMEDOUT:
        return WsaTimedOut;
    case ENETUNREACH:
    case EHOSTUNREACH:
    case ENETDOWN:
        return WsaNetworkUnreachable;
    case EACCES:
    case EPERM:
        return WsaAccessDenied;
    case ENOBUFS:
    case ENOMEM:
        return WsaNoBufferSpace;
    default:
        return WsaConnectionAborted;
    }
}

// Errors not listed, among them Qt's TLS handshake failure, are reported as a connection abort.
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

// A new Wsa constant needs its own case here, or its text falls to the default. For example, 10061
// gives "Socket Error # 10061", CR LF and "Connection refused."
QString SocketErrorText(int number)
{
    const char *description = nullptr;
    switch (number) {
    case WsaAccessDenied:
        description = "Permission denied.";
        break;
    case WsaNetworkUnreachable:
        description = "Network is unreachable.";
        break;
    case WsaConnectionAborted:
        description = "Software caused connection abort.";
        break;
    case WsaConnectionReset:
        description = "Connection reset by peer.";
        break;
    case WsaNoBufferSpace:
        description = "No buffer space available.";
        break;
    case WsaTimedOut:
        description = "Connection timed out.";
        break;
    case WsaConnectionRefused:
        description = "Connection refused.";
        break;
    case WsaHostNotFound:
        description = "Host not found.";
        break;
    default:
        description = "Unknown error.";
    }
    return QStringLiteral("Socket Error # %1\r\n%2").arg(number).arg(QLatin1String(description));
}

QString SocketErrorTextOfErrno(int error)
{
    return SocketErrorText(wsaNumberOfErrno(error));
}

QString SocketErrorTextOf(QAbstractSocket::SocketError error)
{
    return SocketErrorText(wsaNumberOf(error));
}

} // namespace http
