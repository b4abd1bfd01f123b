#include "http/requesttarget.h"

#include "common/apperror.h"
#include "http/socketerror.h"

#include <algorithm>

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

namespace {

QByteArray encodeForRequestLine(QStringView text)
{
    QByteArray out;
    const QByteArray utf8 = text.toUtf8();
    out.reserve(utf8.size());
    for (const char c : utf8) {
        const auto b = uchar(c);
        if (b <= 0x20 || b >= 0x7F) {
            out += '%';
            out += QByteArray::number(b, 16).toUpper().rightJustified(2, '0');
        } else {
            out += c;
        }
    }
    return out;
}

bool isAscii(QStringView text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
}

} // namespace

RequestTarget RequestTarget::of(const QString &address)
{
    RequestTarget t = of(QUrl(address, QUrl::TolerantMode)); // checks scheme and host
    QStringView rest = QStringView(address).mid(address.indexOf(QLatin1String("://")) + 3);
    const qsizetype fragment = rest.indexOf(u'#');
    if (fragment >= 0)
        rest = rest.left(fragment);
    qsizetype authorityEnd = 0;
    while (authorityEnd < rest.size() && rest[authorityEnd] != u'/' && rest[authorityEnd] != u'?')
        ++authorityEnd;

    t.target = encodeForRequestLine(rest.mid(authorityEnd));
    if (!t.target.startsWith('/'))
        t.target.prepend('/');

    const QStringView authority = rest.left(authorityEnd);
    QStringView host = authority.mid(authority.lastIndexOf(u'@') + 1);
    if (host.startsWith(u'[')) {
        host = host.left(host.indexOf(u']') + 1);
    } else {
        const qsizetype colon = host.lastIndexOf(u':');
        if (colon >= 0)
            host = host.left(colon);
    }
    if (isAscii(host) && !host.isEmpty()) {
        t.hostHeader = host.toLatin1();
        if (t.port != (t.tls ? HttpsPort : HttpPort))
            t.hostHeader += ':' + QByteArray::number(t.port);
    }
    return t;
}
