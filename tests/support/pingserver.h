#pragma once

#include <QByteArray>
#include <QList>
#include <QTcpServer>

#include <functional>

// A ping service in the test process on 127.0.0.1 (random port): reads each
// request whole (head and Content-Length body), records it and answers with
// the status and the numbered reply "antwort <n>", then closes.
class PingServer : public QTcpServer
{
    Q_OBJECT
public:
    struct Request
    {
        QByteArray head;
        QByteArray body;
    };

    bool start();
    QString url() const;

    QByteArray status = QByteArrayLiteral("200 OK");
    QList<Request> requests;
    // Called once a request is read, before it is answered.
    std::function<void(const Request &)> onRequest;

protected:
    void incomingConnection(qintptr descriptor) override;
};
