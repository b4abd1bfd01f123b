/*
 * Sends one ping body through the caller's HTTP client and returns the reply as text; the header
 * values go in before the request because they belong to the client, not to the call.
 */
#include "ping/pingrequest.h"

#include "http/httpclient.h"
#include "http/replytext.h"

namespace ping {

QString PostPing(http::HttpClient &client, const QString &serviceUrl, const QByteArray &body)
{
    http::HttpClient::Settings &settings = client.settings();
    settings.accept = QByteArrayLiteral("*/*");
    settings.contentType = QByteArrayLiteral("text/xml");
    settings.connection = QByteArrayLiteral("Keep-Alive");
    client.closeConnection(); // every ping goes over a new connection
    const http::HttpClient::Reply reply = client.Post(serviceUrl, body, http::HttpClient::Version::Http10);
    return http::DecodeReplyText(reply.contentType, reply.body);
}

} // namespace ping
