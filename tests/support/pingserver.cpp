/*
 * Installs the respond hook of the base server: it splits each whole request at the empty line,
 * records it, runs onRequest and builds the reply from status.
 */
#include "support/pingserver.h"

PingServer::PingServer()
{
    respond = [this](const QByteArray &whole) {
        const qsizetype headEnd = whole.indexOf("\r\n\r\n");
        const Request request{whole.left(headEnd), whole.mid(headEnd + 4)};
        requests.append(request);
        if (onRequest)
            onRequest(request);
        // Counted after the append, so the first reply is "antwort 1", 9 bytes.
        const QByteArray body = "antwort " + QByteArray::number(requests.size());
        ScriptedReply reply;
        reply.bytes = "HTTP/1.0 " + status + "\r\nContent-Type: text/xml\r\nContent-Length: "
                + QByteArray::number(body.size()) + "\r\n\r\n" + body;
        return reply;
    };
}

QString PingServer::url() const
{
    return RawServer::url(QStringLiteral("/RPC2"));
}
