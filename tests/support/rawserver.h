#pragma once

#include <QByteArray>
#include <QList>
#include <QSslCertificate>
#include <QSslKey>
#include <QTcpServer>

class QSslSocket;

// One scripted answer of the raw test server, sent as given.
struct ScriptedReply
{
    enum class After {
        Close, // orderly close once everything is sent
        KeepOpen,
        Reset // RST a moment after the bytes went out
    };

    QByteArray bytes; // sent at once
    QByteArray trickle; // then these, one byte every trickleMs
    int trickleMs = 0;
    After after = After::Close;
    bool silent = false; // read the request, never answer

    static ScriptedReply ok(const QByteArray &body, After after = After::Close);
};

// An HTTP server in the test process on 127.0.0.1 (random port) that records
// every request's bytes and answers each with the next scripted reply; plain
// or, with a key and certificate, TLS.
class RawServer : public QTcpServer
{
    Q_OBJECT
public:
    bool start();
    bool startTls(const QSslKey &key, const QSslCertificate &certificate);
    QString url(const QString &path = QStringLiteral("/")) const;

    QList<ScriptedReply> replies; // taken from the front, one per request
    QList<QByteArray> requests; // whole requests: head and body
    QList<int> requestConnections; // the connection (counted from 1) of each request
    int connections = 0;

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    void onReadyRead(QSslSocket *socket, int number);
    void answer(QSslSocket *socket, const ScriptedReply &reply);
    void finish(QSslSocket *socket, ScriptedReply::After after);

    bool m_tls = false;
    QSslKey m_key;
    QSslCertificate m_certificate;
};
