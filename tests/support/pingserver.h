#pragma once

#include "support/rawserver.h"

#include <QByteArray>
#include <QList>

#include <functional>

// A ping service on the scripted server: reads each request whole (head and
// Content-Length body), records it and answers with the status and the
// numbered reply "antwort <n>", then closes.
class PingServer : public RawServer
{
    Q_OBJECT
public:
    struct Request
    {
        QByteArray head; // without the empty line
        QByteArray body;
    };

    PingServer();
    QString url() const;

    QByteArray status = QByteArrayLiteral("200 OK");
    // The requests split into head and body (RawServer::requests holds them whole).
    QList<Request> requests;
    // Called once a request is read, before it is answered.
    std::function<void(const Request &)> onRequest;
};
