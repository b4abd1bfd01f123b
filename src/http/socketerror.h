#pragma once

#include <QAbstractSocket>
#include <QString>

namespace http {

// Network failures are reported the way Winsock numbers them: "Socket Error
// # n" CR LF and a short English description.
inline constexpr int WsaAccessDenied = 10013;
inline constexpr int WsaNetworkUnreachable = 10051;
inline constexpr int WsaConnectionAborted = 10053;
inline constexpr int WsaConnectionReset = 10054;
inline constexpr int WsaNoBufferSpace = 10055;
inline constexpr int WsaTimedOut = 10060;
inline constexpr int WsaConnectionRefused = 10061;
inline constexpr int WsaHostNotFound = 11001;

QString SocketErrorText(int number);
// The text of a failure the system reported by its errno (a plain socket).
QString SocketErrorTextOfErrno(int error);
// The text of a failure Qt's socket reported (a TLS connection).
QString SocketErrorTextOf(QAbstractSocket::SocketError error);

} // namespace http
