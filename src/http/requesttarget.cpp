/*
 * Splits an address into what is needed to connect and to write the request head.
 * RequestTarget::of cuts off the scheme and fragment, takes the target, and then divides the
 * authority into host and port. The Host value and url are built last, from the checked parts, so
 * url carries neither user info nor a default port. Each rejected address ends in an AppError, so
 * no half-filled target is returned.
 */
#include "http/requesttarget.h"

#include "common/apperror.h"
#include "http/socketerror.h"

#include <QHostAddress>

#include <algorithm>

namespace http {

namespace {

constexpr int MaxPort = 65535;

// A percent sign passes unchanged, so escapes already in the address are not encoded twice. A tab
// becomes %09, with the zero added by the padding, and U+00E4 becomes %C3%A4.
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

// A registered name's characters (RFC 3986, 3.2.2), escapes decoded.
bool isHostName(QStringView text)
{
    // Runs on the decoded host, so an escaped slash or blank is refused here as well.
    return std::all_of(text.begin(), text.end(), [](QChar c) {
        return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9')
                || QStringView(u"-._~!$&'()*+,;=").contains(c);
    });
}

// Call sites continue as if their check had passed, so this must not return.
[[noreturn]] void hostNotFound()
{
    throw AppError(SocketErrorText(WsaHostNotFound));
}

} // namespace

QString UnknownProtocolText()
{
    return QStringLiteral("Unknown Protocol");
}

RequestTarget RequestTarget::of(const QString &address)
{
    const qsizetype schemeEnd = address.indexOf(QLatin1String("://"));
    if (schemeEnd < 0)
        throw AppError(UnknownProtocolText());
    RequestTarget t;
    const QString scheme = address.left(schemeEnd).toLower();
    if (scheme == QLatin1String("https"))
        t.tls = true;
    else if (scheme != QLatin1String("http"))
        throw AppError(UnknownProtocolText());

    QStringView rest = QStringView(address).mid(schemeEnd + 3);
    const qsizetype fragment = rest.indexOf(u'#');
    if (fragment >= 0)
        rest = rest.left(fragment);
    qsizetype authorityEnd = 0;
    while (authorityEnd < rest.size() && rest[authorityEnd] != u'/' && rest[authorityEnd] != u'?')
        ++authorityEnd;
    t.target = encodeForRequestLine(rest.mid(authorityEnd));
    if (!t.target.startsWith('/'))
        t.target.prepend('/');

    // Authority: [user info "@"] host [":" port] (RFC 3986, 3.2).
    const QStringView authority = rest.left(authorityEnd);
    // Without an @ lastIndexOf gives -1, so the cut starts at 0 and keeps the whole authority.
    QStringView hostPort = authority.mid(authority.lastIndexOf(u'@') + 1);
    QStringView hostText;
    QStringView portText;
    bool ipv6 = false;
    if (hostPort.startsWith(u'[')) {
        const qsizetype close = hostPort.indexOf(u']');
        if (close < 0)
            hostNotFound();
        hostText = hostPort.mid(1, close - 1);
        const QStringView after = hostPort.mid(close + 1);
        if (!after.isEmpty() && !after.startsWith(u':'))
            hostNotFound();
        portText = after.mid(1);
        ipv6 = true;
    } else {
        // An IPv6 address without brackets fails later: ::1 splits into host ":" and port 1, and
        // isHostName refuses the colon.
        const qsizetype colon = hostPort.lastIndexOf(u':');
        hostText = colon >= 0 ? hostPort.left(colon) : hostPort;
        portText = colon >= 0 ? hostPort.mid(colon + 1) : QStringView();
    }

    const int defaultPort = t.tls ? HttpsPort : HttpPort;
    t.port = defaultPort;
    // An empty port, as in "a.example:", keeps the scheme's default.
    if (!portText.isEmpty()) {
        bool ok = false;
        t.port = portText.toInt(&ok);
        if (!ok || t.port <= 0 || t.port > MaxPort || !isAscii(portText) || portText.startsWith(u'+'))
            hostNotFound();
    }

    if (ipv6) {
        if (QHostAddress(hostText.toString()).protocol() != QAbstractSocket::IPv6Protocol)
            hostNotFound();
        t.host = hostText.toString();
    } else {
        t.host = QString::fromUtf8(QByteArray::fromPercentEncoding(hostText.toUtf8()));
        // toAce() returns an empty array for a name it cannot convert, which the empty check below
        // turns into host not found.
        if (!isAscii(t.host))
            t.host = QString::fromLatin1(QUrl::toAce(t.host)); // the IDNA form
        if (t.host.isEmpty() || !isHostName(t.host))
            hostNotFound();
    }

    t.hostHeader = ipv6 ? '[' + t.host.toLatin1() + ']' : t.host.toLatin1(); // RFC 9110, 7.2
    // With https, port 443 gives a.example and port 8443 gives a.example:8443.
    if (t.port != defaultPort)
        t.hostHeader += ':' + QByteArray::number(t.port);
    t.url = QUrl(scheme + QLatin1String("://") + QString::fromLatin1(t.hostHeader + t.target), QUrl::TolerantMode);
    return t;
}

} // namespace http
