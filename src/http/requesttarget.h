#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

// Where a request goes and what its head names: scheme, host, port, request
// target and Host value of an absolute http or https address. The host goes
// out in its IDNA form, path and query percent-encoded as UTF-8 (the way
// browsers send them); a fragment is dropped. Throws AppError with "Unknown
// Protocol" for any other scheme and the host-not-found text without a host.
struct RequestTarget
{
    static constexpr int HttpPort = 80;
    static constexpr int HttpsPort = 443;

    static RequestTarget of(const QUrl &url);
    // For an address as typed: the target and the Host value keep its text
    // (nothing decoded, no case changed); only characters that cannot stand
    // in a request line (non-ASCII as UTF-8, blanks, controls) are
    // percent-encoded, and a non-ASCII host goes out in its IDNA form.
    static RequestTarget of(const QString &address);

    QUrl url;
    bool tls = false;
    QString host;
    int port = HttpPort;
    QByteArray target; // path (at least "/"), then "?" and the query when there is one
    QByteArray hostHeader; // host, with ":" and the port when it is not the scheme's own
};
