#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

namespace http {

// The error of an address whose scheme this client does not speak.
QString UnknownProtocolText();

// Where a request goes and what its head names, from one split of an
// absolute http or https address: scheme, authority (user info, host, port),
// path and query; a fragment is dropped. The connect host and the Host value
// are the same host: percent-escapes in it decoded, a non-ASCII host in its
// IDNA form, otherwise as typed (no case changed). The target keeps the
// address's text; only characters that cannot stand in a request line
// (non-ASCII as UTF-8, blanks, controls) are percent-encoded. Throws AppError
// with UnknownProtocolText() for any other scheme and the host-not-found text
// for a missing or malformed host or port.
struct RequestTarget
{
    static constexpr int HttpPort = 80;
    static constexpr int HttpsPort = 443;

    static RequestTarget of(const QString &address);
    static RequestTarget of(const QUrl &url) { return of(url.toString(QUrl::FullyEncoded)); }

    QUrl url; // for cookies and for resolving relative addresses
    bool tls = false;
    QString host; // to connect to (an IPv6 literal without brackets)
    int port = HttpPort;
    QByteArray target; // path (at least "/"), then "?" and the query when there is one
    QByteArray hostHeader; // host, with ":" and the port when it is not the scheme's own
};

} // namespace http
