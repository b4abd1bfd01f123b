#pragma once

#include <QHostAddress>
#include <QMetaObject>
#include <QTcpServer>
#include <QThread>

// Starts server listening on 127.0.0.1 in a thread of its own, so that it
// answers while the caller's thread is busy (a benchmark timing the window).
// The server is deleted when the thread finishes. Returns the port, or 0.
inline quint16 ListenInThread(QTcpServer *server, QThread &thread)
{
    server->moveToThread(&thread);
    QObject::connect(&thread, &QThread::finished, server, &QObject::deleteLater);
    thread.start();
    quint16 port = 0;
    QMetaObject::invokeMethod(
            server,
            [server, &port] {
                if (server->listen(QHostAddress::LocalHost, 0))
                    port = server->serverPort();
            },
            Qt::BlockingQueuedConnection);
    return port;
}
