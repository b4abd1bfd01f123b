#include "support/pingserver.h"

#include <QTcpSocket>

bool PingServer::start()
{
    return listen(QHostAddress::LocalHost, 0);
}

QString PingServer::url() const
{
    return QStringLiteral("http://127.0.0.1:%1/RPC2").arg(serverPort());
}

void PingServer::incomingConnection(qintptr descriptor)
{
    auto *socket = new QTcpSocket(this);
    socket->setSocketDescriptor(descriptor);
    auto buffer = std::make_shared<QByteArray>();
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer] {
        *buffer += socket->readAll();
        const qsizetype headEnd = buffer->indexOf("\r\n\r\n");
        if (headEnd < 0)
            return;
        const QByteArray head = buffer->left(headEnd);
        qsizetype length = 0;
        for (const QByteArray &line : head.split('\n')) {
            if (line.toLower().startsWith("content-length:"))
                length = line.mid(15).trimmed().toLongLong();
        }
        if (buffer->size() < headEnd + 4 + length)
            return;
        const Request request{head, buffer->mid(headEnd + 4, length)};
        buffer->clear();
        requests.append(request);
        if (onRequest)
            onRequest(request);
        const QByteArray body = "antwort " + QByteArray::number(requests.size());
        socket->write("HTTP/1.0 " + status + "\r\nContent-Type: text/xml\r\nContent-Length: "
                      + QByteArray::number(body.size()) + "\r\n\r\n" + body);
        socket->disconnectFromHost();
    });
}
