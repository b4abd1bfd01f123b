#include "http/requesttarget.h"

#include "common/apperror.h"
#include "http/socketerror.h"

RequestTarget RequestTarget::of(const QUrl &url)
{
    RequestTarget t;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        t.tls = true;
    else if (scheme != QLatin1String("http"))
        throw AppError(QStringLiteral("Unknown Protocol"));
    t.host = url.host(QUrl::FullyEncoded);
    if (!url.isValid() || t.host.isEmpty())
        throw AppError(SocketErrorText(WsaHostNotFound));
    const int defaultPort = t.tls ? HttpsPort : HttpPort;
    t.port = url.port(defaultPort);
    t.url = url.adjusted(QUrl::RemoveFragment);
    t.target = url.path(QUrl::FullyEncoded).toLatin1();
    if (t.target.isEmpty())
        t.target = "/";
    if (url.hasQuery())
        t.target += '?' + url.query(QUrl::FullyEncoded).toLatin1();
    // An IPv6 literal keeps its brackets in Host (RFC 9110, 7.2).
    t.hostHeader = t.host.contains(u':') ? '[' + t.host.toLatin1() + ']' : t.host.toLatin1();
    if (t.port != defaultPort)
        t.hostHeader += ':' + QByteArray::number(t.port);
    return t;
}
