#include "http/socketerror.h"

namespace http {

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

} // namespace http
