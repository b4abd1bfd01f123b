#pragma once

#include <QByteArray>
#include <QString>

namespace http {
class HttpClient;
}

namespace ping {

// One ping: sets the client's Accept "*/*", Content-Type "text/xml" and
// Connection "Keep-Alive" (they stay set for later requests), closes any
// kept connection, POSTs body over HTTP/1.0 and returns the reply text:
// UTF-8 when the reply names that charset, else each byte as one
// ISO-8859-1 character. Every failure throws AppError.
QString PostPing(http::HttpClient &client, const QString &serviceUrl, const QByteArray &body);

} // namespace ping
