/*
 * Accepts local connections, plain or TLS, gathers the bytes of each until a request is whole, and
 * plays back scripted replies. onReadyRead cuts out and records the requests and gets a reply from
 * respond or the queue; answer writes it, and finish decides how the connection ends. Unfinished
 * input stays with its socket between reads, so connections don't mix.
 */
#include "support/rawserver.h"

#include <QRegularExpression>
#include <QSslSocket>
#include <QTimer>

#include <memory>

#include <sys/socket.h>

ScriptedReply ScriptedReply::ok(const QByteArray &body, After after)
{
    ScriptedReply r;
    r.bytes = "HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
    r.after = after;
    return r;
}

bool RawServer::start()
{
    return listen(QHostAddress::LocalHost, 0);
}

bool RawServer::startTls(const QSslKey &key, const QSslCertificate &certificate)
{
    m_tls = true;
    m_key = key;
    m_certificate = certificate;
    return start();
}

QString RawServer::url(const QString &path) const
{
    // The port is 0 until the server listens, so ask for the URL after start() or startTls().
    return QStringLiteral("%1://127.0.0.1:%2%3")
            .arg(m_tls ? QStringLiteral("https") : QStringLiteral("http"))
            .arg(serverPort())
            .arg(path);
}

void RawServer::incomingConnection(qintptr descriptor)
{
    auto *socket = new QSslSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        return;
    }
    const int number = ++connections;
    connect(socket, &QIODevice::readyRead, this, [this, socket, number] { onReadyRead(socket, number); });
    // Deferred deletion matters: finish may abort the socket inside onReadyRead, which still
    // stores the pending bytes on it afterwards.
    connect(socket, &QAbstractSocket::disconnected, socket, &QObject::deleteLater);
    if (m_tls) {
        socket->setPrivateKey(m_key);
        socket->setLocalCertificate(m_certificate);
        socket->setPeerVerifyMode(QSslSocket::VerifyNone);
        connect(socket, &QAbstractSocket::errorOccurred, socket, [socket] { socket->abort(); });
        socket->startServerEncryption();
    }
}

void RawServer::onReadyRead(QSslSocket *socket, int number)
{
    QByteArray buffer = socket->property("pending").toByteArray() + socket->readAll();
    static const QRegularExpression lengthHeader(QStringLiteral("\r\ncontent-length:[ \t]*(\\d+)"),
                                                 QRegularExpression::CaseInsensitiveOption);
    for (;;) {
        const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
        if (headEnd < 0)
            break;
        // Two bytes more than the head keep the CRLF of its last line. For "GET / HTTP/1.1",
        // "Content-Length: 5" and "hello", headEnd is 33 and total 33 + 4 + 5 = 42. Without the
        // header the body counts as empty.
        const QString head = QString::fromLatin1(buffer.left(headEnd + 2));
        const QRegularExpressionMatch m = lengthHeader.match(head);
        const qsizetype total = headEnd + 4 + (m.hasMatch() ? m.captured(1).toLongLong() : 0);
        if (buffer.size() < total)
            break;
        requests.append(buffer.left(total));
        requestConnections.append(number);
        buffer.remove(0, total);
        if (respond)
            answer(socket, respond(requests.last()));
        else
            answer(socket, replies.isEmpty() ? ScriptedReply::ok("no script") : replies.takeFirst());
    }
    socket->setProperty("pending", buffer);
}

void RawServer::answer(QSslSocket *socket, const ScriptedReply &reply)
{
    if (reply.silent)
        return;
    socket->write(reply.bytes);
    if (reply.trickle.isEmpty()) {
        finish(socket, reply.after, reply.resetDelayMs);
        return;
    }
    auto *timer = new QTimer(socket);
    // The timer outlives this call and the reply it refers to, so the lambda holds its own copies.
    // The end comes one tick after the last byte: "ab" at 50 ms goes out at 50 and 100, and finish
    // runs at 150.
    auto left = std::make_shared<QByteArray>(reply.trickle);
    const ScriptedReply::After after = reply.after;
    const int resetDelayMs = reply.resetDelayMs;
    connect(timer, &QTimer::timeout, socket, [this, socket, timer, left, after, resetDelayMs] {
        if (left->isEmpty()) {
            timer->stop();
            finish(socket, after, resetDelayMs);
            return;
        }
        socket->write(left->left(1));
        left->remove(0, 1);
    });
    timer->start(reply.trickleMs);
}

void RawServer::finish(QSslSocket *socket, ScriptedReply::After after, int resetDelayMs)
{
    // The second pass comes with delay 0 and so falls through to the switch. With the socket as
    // context, the call is dropped if the socket is deleted first.
    if (after == ScriptedReply::After::Reset && resetDelayMs > 0) {
        socket->flush();
        QTimer::singleShot(resetDelayMs, socket, [this, socket] { finish(socket, ScriptedReply::After::Reset, 0); });
        return;
    }
    switch (after) {
    case ScriptedReply::After::KeepOpen:
        break;
    case ScriptedReply::After::Close:
        socket->disconnectFromHost();
        break;
    case ScriptedReply::After::Reset: {
        // RST right behind the data, the way a crashing server ends.
        socket->flush();
        // Linger on with zero seconds makes the close send RST and discard unsent data, hence the
        // flush before it. It must be set while the descriptor is still open, before abort.
        const linger hard{1, 0};
        setsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
        socket->abort();
        break;
    }
    }
}
