/*
 * Answers pings according to the page they name. The respond hook cuts the page out of the request
 * body, records it, tells onPage, then looks up the answer and builds either a bare 500 or an
 * XML-RPC struct with flerror and message.
 */
#include "support/scriptedservice.h"

namespace {

QByteArray xmlRpcReply(bool flerror, const QByteArray &message)
{
    return "<?xml version=\"1.0\"?><methodResponse><params><param><value><struct>"
           "<member><name>flerror</name><value><boolean>"
            + QByteArray(flerror ? "1" : "0")
            + "</boolean></value></member>"
              "<member><name>message</name><value>"
            + message + "</value></member></struct></value></param></params></methodResponse>";
}

} // namespace

ScriptedService::ScriptedService()
{
    respond = [this](const QByteArray &whole) {
        const QString body = QString::fromUtf8(whole.mid(whole.indexOf("\r\n\r\n") + 4));
        const qsizetype from = body.indexOf(QStringLiteral("<u>"));
        const qsizetype to = body.indexOf(QStringLiteral("</u>"));
        const QString page = from >= 0 && to > from ? body.mid(from + 3, to - from - 3) : QString();
        pages << page;
        if (onPage)
            onPage(page);
        ScriptedReply reply;
        // Looked up after onPage, so the callback can still change the answer for this very page.
        const Answer answer = answers.value(page, Answer::Accept);
        if (answer == Answer::Fail) {
            reply.bytes = "HTTP/1.0 500 Internal Server Error\r\nContent-Length: 0\r\n\r\n";
            return reply;
        }
        const QByteArray xml = answer == Answer::Accept ? xmlRpcReply(false, "Danke f\xC3\xBCrs Pingen.")
                                                        : xmlRpcReply(true, "Zu viele Pings");
        reply.bytes = "HTTP/1.0 200 OK\r\nContent-Type: text/xml\r\nContent-Length: " + QByteArray::number(xml.size())
                + "\r\n\r\n" + xml;
        return reply;
    };
}

QString ScriptedService::url() const
{
    return RawServer::url(QStringLiteral("/RPC2"));
}
