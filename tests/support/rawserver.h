#pragma once

#include <QByteArray>
#include <QList>
#include <QSslCertificate>
#include <QSslKey>
#include <QTcpServer>

#include <functional>

class QSslSocket;

// One scripted answer of the raw test server, sent as given.
struct ScriptedReply
{
    enum class After {
        Close, // orderly close once everything is sent
        KeepOpen,
        Reset // RST right behind the bytes, or resetDelayMs after them
    };

    QByteArray bytes; // sent at once
    QByteArray trickle; // then these, one byte every trickleMs
    int trickleMs = 0;
    After after = After::Close;
    int resetDelayMs = 0; // with After::Reset: the pause before the RST
    bool silent = false; // read the request, never answer

    static ScriptedReply ok(const QByteArray &body, After after = After::Close);
};

// The one scripted HTTP server of the tests and benchmarks, on 127.0.0.1
// (random port): records every request's bytes (head and Content-Length
// body) and answers each with the next scripted reply, or with what
// `respond` makes of it; plain or, with a key and certificate, TLS.
class RawServer : public QTcpServer
{
    Q_OBJECT
public:
    bool start();
    bool startTls(const QSslKey &key, const QSslCertificate &certificate);
    QString url(const QString &path = QStringLiteral("/")) const;

    QList<ScriptedReply> replies; // taken from the front, one per request
    // When set, answers every request in place of `replies`.
    std::function<ScriptedReply(const QByteArray &request)> respond;
    QList<QByteArray> requests; // whole requests: head and body
    QList<int> requestConnections; // the connection (counted from 1) of each request
    int connections = 0;

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    void onReadyRead(QSslSocket *socket, int number);
    void answer(QSslSocket *socket, const ScriptedReply &reply);
    void finish(QSslSocket *socket, ScriptedReply::After after, int resetDelayMs);

    bool m_tls = false;
    QSslKey m_key;
    QSslCertificate m_certificate;
};
