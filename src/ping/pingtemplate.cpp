#include "ping/pingtemplate.h"

namespace ping {

namespace {

// Upper case of each UTF-16 code unit on its own, so the copy keeps the
// length and positions found in it are positions in the original.
QString upperPerCodeUnit(const QString &text)
{
    QString upper(text.size(), Qt::Uninitialized);
    QChar *out = upper.data();
    for (const QChar ch : text) {
        const char32_t mapped = QChar::toUpper(char32_t(ch.unicode()));
        *out++ = mapped <= 0xFFFF ? QChar(char16_t(mapped)) : ch;
    }
    return upper;
}

QString replaceIgnoringCase(const QString &text, const QString &placeholder, const QString &replacement)
{
    if (placeholder.isEmpty())
        return text;
    const QString upperText = upperPerCodeUnit(text);
    const QString upperPlaceholder = upperPerCodeUnit(placeholder);
    QString out;
    qsizetype from = 0;
    for (;;) {
        const qsizetype hit = upperText.indexOf(upperPlaceholder, from, Qt::CaseSensitive);
        if (hit < 0)
            break;
        out.append(QStringView(text).mid(from, hit - from));
        out.append(replacement);
        from = hit + placeholder.size();
    }
    if (from == 0)
        return text;
    out.append(QStringView(text).mid(from));
    return out;
}

// The page URL is character data of an XML-RPC <value>; escape it so a query
// string with "&" stays well-formed (XML 1.0, section 2.4).
QString escapeXml(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar ch : text) {
        switch (ch.unicode()) {
        case u'&':
            out.append(u"&amp;");
            break;
        case u'<':
            out.append(u"&lt;");
            break;
        case u'>':
            out.append(u"&gt;");
            break;
        default:
            out.append(ch);
        }
    }
    return out;
}

} // namespace

QString BuiltinPingTemplate()
{
    static const QString text = QStringLiteral("<?xml version=\"1.0\"?>\r\n"
                                               "<methodCall>\r\n"
                                               "<methodName>weblogUpdates.ping</methodName>\r\n"
                                               "<params>\r\n"
                                               "<param>\r\n"
                                               "<value>Mein Blog</value>\r\n"
                                               "</param>\r\n"
                                               "<param>\r\n"
                                               "<value>")
            + UrlPlaceholder
            + QStringLiteral("</value>\r\n"
                             "</param>\r\n"
                             "</params>\r\n"
                             "</methodCall>\r\n");
    return text;
}

QString BuildPingText(const QString &templateText, const QString &pageUrl)
{
    const QString named = replaceIgnoringCase(templateText, NamePlaceholder, NameReplacement);
    return replaceIgnoringCase(named, UrlPlaceholder, escapeXml(pageUrl));
}

void WriteTextToStream(const QString &text, QByteArray &stream)
{
    // UTF-8 without a mark: what XML-RPC servers expect of "text/xml".
    stream.append(text.toUtf8());
}

} // namespace ping
