/*
 * Turns a reply body's bytes into text, trying the evidence in a fixed order. DecodeReplyText
 * follows a charset parameter first, hands XML types without one to decodeXml, and reads the rest
 * one byte a character. decodeXml checks the leading bytes before the declaration, because a
 * declaration in UTF-16 cannot be found by an 8-bit search. The parsing helpers return views into
 * their input, so that input must outlive the result.
 */
#include "http/replytext.h"

#include <QStringDecoder>

#include <cctype>
#include <optional>

namespace http {

namespace {

// An XML declaration is looked for only this far into the body.
constexpr qsizetype MaxDeclarationBytes = 1024;

// The charset parameter's value; none when the value names no charset.
std::optional<QByteArrayView> charsetOf(QByteArrayView contentType)
{
    // The search runs on an upper-case copy, but the offset is applied to the original, which
    // works because toUpper() keeps the length. In text/html; CharSet="utf-8" the hit is 11, so
    // the rest starts at 18 with the equals sign and the result is utf-8.
    const qsizetype hit = contentType.toByteArray().toUpper().indexOf("CHARSET");
    if (hit < 0)
        return std::nullopt;
    QByteArrayView rest = contentType.sliced(hit + 7).trimmed();
    if (rest.startsWith('='))
        rest = rest.sliced(1).trimmed();
    QByteArrayView charset;
    if (rest.startsWith('"')) {
        rest = rest.sliced(1);
        const qsizetype quote = rest.indexOf('"');
        charset = quote >= 0 ? rest.first(quote) : rest;
    } else {
        const qsizetype semicolon = rest.indexOf(';');
        charset = semicolon >= 0 ? rest.first(semicolon) : rest;
    }
    return charset.trimmed();
}

bool namesUtf8(QByteArrayView name)
{
    return name.compare("UTF-8", Qt::CaseInsensitive) == 0 || name.compare("UTF8", Qt::CaseInsensitive) == 0;
}

// text/xml, application/xml or any type with the suffix +xml (RFC 7303, 4.1, 9.2).
bool isXmlMediaType(QByteArrayView contentType)
{
    const qsizetype semicolon = contentType.indexOf(';');
    const QByteArrayView type = (semicolon >= 0 ? contentType.first(semicolon) : contentType).trimmed();
    // The size test comes before last(4), which needs at least four bytes.
    return type.compare("text/xml", Qt::CaseInsensitive) == 0
            || type.compare("application/xml", Qt::CaseInsensitive) == 0
            || (type.indexOf('/') > 0 && type.size() > 4 && type.last(4).compare("+xml", Qt::CaseInsensitive) == 0);
}

QString perByte(const QByteArray &body)
{
    return QString::fromLatin1(body);
}

// A leading byte-order mark is dropped by the decoder.
QString decoded(QStringConverter::Encoding encoding, const QByteArray &body)
{
    QStringDecoder decoder(encoding, QStringConverter::Flag::Stateless);
    return decoder.decode(body);
}

QString utf8OrPerByte(const QByteArray &body)
{
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    // Storing the result as a QString runs the conversion here. decode() itself returns a lazy
    // object, so hasError() would have nothing to report before that. Stateless makes a sequence
    // cut off at the end an error too.
    const QString text = decoder.decode(body);
    return decoder.hasError() ? perByte(body) : text;
}

bool isXmlSpace(char c)
{
    // Narrower than std::isspace, which also takes vertical tab and form feed.
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

QByteArrayView skipSpace(QByteArrayView text)
{
    while (!text.isEmpty() && isXmlSpace(text.front()))
        text = text.sliced(1);
    return text;
}

// EncName (XML 1.0, 4.3.3): [A-Za-z] ([A-Za-z0-9._] | '-')*
bool isEncodingName(QByteArrayView name)
{
    // The cast matters because std::isalpha is undefined for the negative values a plain char can
    // hold.
    if (name.isEmpty() || !std::isalpha(static_cast<unsigned char>(name.front())))
        return false;
    for (const char c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '_' && c != '-')
            return false;
    }
    return true;
}

// The encoding named by the XML declaration at the start of an 8-bit body
// ("<?xml version="1.0" encoding="…"?>"); empty when there is none.
QByteArrayView declaredEncoding(QByteArrayView body)
{
    const QByteArrayView start = body.first(qMin(body.size(), MaxDeclarationBytes));
    if (!start.startsWith("<?xml") || start.size() < 6 || !isXmlSpace(start[5]))
        return {};
    const qsizetype end = start.indexOf("?>");
    if (end < 0)
        return {};
    // Byte 5 is white space, so the end mark is found at index 6 or later and the length is at
    // least 1.
    const QByteArrayView declaration = start.sliced(5, end - 5);
    qsizetype at = 0;
    for (;;) {
        at = declaration.indexOf("encoding", at);
        if (at < 0)
            return {};
        // Only a match behind white space is the attribute; one inside a longer word, such as
        // xencoding, is stepped over by its 8 letters. The declaration starts with white space, so
        // a real match is never at 0.
        if (at > 0 && isXmlSpace(declaration[at - 1]))
            break;
        at += 8;
    }
    QByteArrayView rest = skipSpace(declaration.sliced(at + 8));
    if (!rest.startsWith('='))
        return {};
    rest = skipSpace(rest.sliced(1));
    if (rest.isEmpty() || (rest.front() != '"' && rest.front() != '\''))
        return {};
    const char quote = rest.front();
    rest = rest.sliced(1);
    const qsizetype close = rest.indexOf(quote);
    if (close < 0 || !isEncodingName(rest.first(close)))
        return {};
    return rest.first(close);
}

QString decodeXml(const QByteArray &body)
{
    const QByteArrayView bytes(body);
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return utf8OrPerByte(body);
    // A mark, or "<?" in two bytes a character (XML 1.0, appendix F.1).
    if (bytes.startsWith("\xFE\xFF") || bytes.startsWith(QByteArrayView("\0<\0?", 4)))
        return decoded(QStringConverter::Utf16BE, body);
    // The length is given explicitly because the pattern holds NUL bytes, at which a plain literal
    // would end.
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith(QByteArrayView("<\0?\0", 4)))
        return decoded(QStringConverter::Utf16LE, body);
    const QByteArrayView name = declaredEncoding(bytes);
    if (name.isEmpty() || namesUtf8(name))
        return utf8OrPerByte(body);
    // A declaration readable one byte a character cannot be in two or four.
    const QByteArray upper = name.toByteArray().toUpper();
    if (upper.startsWith("UTF-16") || upper.startsWith("UTF-32") || upper.startsWith("UCS-"))
        return perByte(body);
    // An encoding name Qt cannot resolve leaves the decoder invalid, and the body is then read per
    // byte.
    QStringDecoder decoder(name.toByteArray().constData(), QStringConverter::Flag::Stateless);
    return decoder.isValid() ? decoder.decode(body) : perByte(body);
}

} // namespace

QString DecodeReplyText(QByteArrayView contentType, const QByteArray &body)
{
    // An empty value, as in "charset=", still counts as present: it is not UTF-8, so the body is
    // read per byte and the XML rules are not tried.
    if (const std::optional<QByteArrayView> charset = charsetOf(contentType))
        return namesUtf8(*charset) ? QString::fromUtf8(body) : perByte(body);
    if (isXmlMediaType(contentType))
        return decodeXml(body);
    return perByte(body);
}

} // namespace http
