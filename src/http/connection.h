#pragma once

#include "http/waitpolicy.h"

#include <QByteArray>
#include <QList>
#include <QSslCertificate>
#include <QSslError>
#include <QString>

#include <functional>
#include <memory>

class QEventLoop;
class QSocketNotifier;
class QSslSocket;

namespace http {

// The text of a request that the user cancelled.
QString CancelledText();

// One TCP connection, plain or TLS, to one host and port: opening it, waiting
// for it in a local event loop (taking input as the WaitPolicy says), reading
// with reset detection and the error texts of its failures. Knows nothing of
// HTTP. A plain connection is read
// with the system's calls, since Qt's socket reports a reset (ECONNRESET)
// like an orderly close; TLS goes through Qt's socket.
class Connection
{
public:
    using WaitMode = WaitPolicy::Mode;

    enum class ReadResult {
        Data, // bytes were read
        Closed, // orderly close by the peer, nothing more to read
        Reset, // the peer reset the connection
        TimedOut, // nothing came within the wait
        Failed // failureText() says why
    };

    explicit Connection(QList<QSslCertificate> extraAuthorities = {});
    ~Connection();
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    void setWaitHook(WaitPolicy::Hook hook) { m_waitPolicy.setHook(std::move(hook)); }

    // Closes any open connection, then connects (TLS handshake included)
    // within connectMs. Throws AppError with the socket or TLS error text,
    // or CancelledText() (kind Cancelled).
    void open(const QString &host, int port, bool tls, int connectMs);
    void close();
    bool isOpen() const;
    // Open to this host and port, in this mode, with nothing unread on it.
    bool serves(const QString &host, int port, bool tls) const;

    // Waits up to waitMs at a time for room to write; a peer that closed or
    // reset ends the writing silently (the read that follows reports it).
    void write(const QByteArray &bytes, int waitMs);
    // Waits up to waitMs for input; on Data, out holds up to maxBytes bytes.
    // Throws AppError with CancelledText() (kind Cancelled) when the user
    // stops the wait.
    ReadResult read(QByteArray &out, qint64 maxBytes, int waitMs);
    // The text of the failure that ended the last open() or read(); closes.
    QString failureText();

private:
    enum class Waited { Ready, TimedOut };
    Waited waitUntil(int ms, const std::function<bool()> &ready, QObject *source = nullptr);
    WaitMode askWaitHook();
    void stayResponsive();
    void wake();
    bool tlsFailed() const;
    bool closedByReset() const;
    void openPlain(const QString &host, int port, int connectMs);
    void openTls(const QString &host, int port, int connectMs);
    bool waitForSocket(bool forWriting, int ms);
    ReadResult readPlain(QByteArray &out, qint64 maxBytes, int waitMs);

    QList<QSslCertificate> m_extraAuthorities;
    WaitPolicy m_waitPolicy;
    QEventLoop *m_loop = nullptr; // of the wait under way
    QString m_host;
    int m_port = 0;
    bool m_tls = false;

    // Plain: the socket, its error (errno) and its wake-ups.
    int m_fd = -1;
    int m_errno = 0;
    bool m_closedByPeer = false;
    std::unique_ptr<QSocketNotifier> m_notifier;

    // TLS
    std::unique_ptr<QSslSocket> m_socket;
    bool m_hasError = false;
    int m_error = 0; // QAbstractSocket::SocketError of the first error
    QList<QSslError> m_sslErrors;
    bool m_resetSeen = false;
    int m_tlsWatchFd = -1; // a second descriptor of the TLS socket
};

} // namespace http
