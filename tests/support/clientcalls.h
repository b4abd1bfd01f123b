#pragma once

#include "common/apperror.h"
#include "http/httpclient.h"
#include "ping/pingtemplate.h"
#include "support/rawserver.h"

#include <QBuffer>
#include <QByteArray>
#include <QString>

#include <functional>

// Calls of the HTTP client as the HTTP tests make them, and what they need
// to script a reply and read a request.

// Time-outs short enough that a failing row ends quickly.
inline constexpr int ShortConnectMs = 2000;
inline constexpr int ShortReadMs = 300;

inline http::HttpClientOptions shortTimes()
{
    http::HttpClientOptions options;
    options.connectTimeoutMs = ShortConnectMs;
    options.readTimeoutMs = ShortReadMs;
    return options;
}

// The body of a ping of pageUrl with the built-in template.
inline QByteArray pingBody(const QString &pageUrl)
{
    QByteArray body;
    ping::WriteTextToStream(ping::BuildPingText(ping::BuiltinPingTemplate(), pageUrl), body);
    return body;
}

// The message of the AppError that `call` throws; empty when it succeeds.
inline QString errorOf(const std::function<void()> &call)
{
    try {
        call();
    } catch (const AppError &e) {
        return e.message().isEmpty() ? QStringLiteral("(empty message)") : e.message();
    }
    return QString();
}

struct Download
{
    QString error;
    QByteArray file; // what reached the target
};

inline Download download(http::HttpClient &client, const QString &address)
{
    QBuffer target;
    target.open(QIODevice::WriteOnly);
    Download d;
    d.error = errorOf([&] { client.Get(address, target); });
    d.file = target.data();
    return d;
}

// The reply bytes as given, all at once or one byte every trickleMs.
inline ScriptedReply scripted(const QByteArray &bytes, ScriptedReply::After after = ScriptedReply::After::Close,
                              int trickleMs = 0)
{
    ScriptedReply r;
    (trickleMs > 0 ? r.trickle : r.bytes) = bytes;
    r.after = after;
    r.trickleMs = trickleMs;
    return r;
}

// The head of a request, up to and including its empty line.
inline QByteArray headOf(const QByteArray &request)
{
    return request.left(request.indexOf("\r\n\r\n") + 4);
}

// text with "{port}" replaced by the server's port.
inline QByteArray withPort(QByteArray text, const RawServer &server)
{
    return text.replace("{port}", QByteArray::number(server.serverPort()));
}
