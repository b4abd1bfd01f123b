#include "ping/pingreply.h"

#include <QList>
#include <QXmlStreamReader>

#include <optional>
#include <utility>

using namespace Qt::StringLiterals;

namespace ping {

namespace {

// Deeper nesting of values than a ping reply ever has is refused, so a
// hostile reply cannot exhaust the stack.
constexpr int MaxValueDepth = 32;

// One XML-RPC value: a scalar's text, or a struct's members (arrays are
// read for well-formedness; their items are not kept).
struct Value
{
    bool isStruct = false;
    QString text;
    QList<std::pair<QString, Value>> members;

    const Value *member(const QString &name) const
    {
        for (const auto &[key, value] : members) {
            if (key == name)
                return &value;
        }
        return nullptr;
    }
};

class Reader
{
public:
    explicit Reader(const QString &text)
        : m_xml(text)
    {
        // A DOCTYPE may declare entities; none may expand into anything.
        m_xml.setEntityExpansionLimit(0);
    }

    // The reply's first parameter, or its fault; nullopt for anything that
    // is not a well-formed method response.
    std::optional<std::pair<bool, Value>> read()
    {
        if (!nextElement() || m_xml.name() != u"methodResponse"_s)
            return std::nullopt;
        if (!nextElement())
            return std::nullopt;
        std::optional<std::pair<bool, Value>> result;
        if (m_xml.name() == u"fault"_s) {
            if (!nextElement() || m_xml.name() != u"value"_s)
                return std::nullopt;
            auto value = readValue(0);
            if (!value || !value->isStruct || !endOf(u"fault"_s))
                return std::nullopt;
            result = std::pair{true, std::move(*value)};
        } else if (m_xml.name() == u"params"_s) {
            if (!nextElement() || m_xml.name() != u"param"_s)
                return std::nullopt;
            if (!nextElement() || m_xml.name() != u"value"_s)
                return std::nullopt;
            auto value = readValue(0);
            if (!value || !endOf(u"param"_s))
                return std::nullopt;
            result = std::pair{false, std::move(*value)};
            // Further parameters are read for well-formedness only.
            for (;;) {
                const Token t = next();
                if (t == Token::End)
                    break;
                if (t != Token::Start || m_xml.name() != u"param"_s || !nextElement() || m_xml.name() != u"value"_s
                    || !readValue(0) || !endOf(u"param"_s))
                    return std::nullopt;
            }
        } else {
            return std::nullopt;
        }
        if (!endOf(u"methodResponse"_s))
            return std::nullopt;
        // Nothing but comments and blanks may follow the root.
        while (!m_xml.atEnd()) {
            m_xml.readNext();
            if (m_xml.isStartElement() || (m_xml.isCharacters() && !m_xml.isWhitespace()))
                return std::nullopt;
        }
        if (m_xml.hasError())
            return std::nullopt;
        return result;
    }

private:
    enum class Token { Start, End, Bad };

    // The next start or end tag; blanks, comments and processing
    // instructions between them are passed over, anything else is Bad.
    Token next()
    {
        while (!m_xml.atEnd()) {
            switch (m_xml.readNext()) {
            case QXmlStreamReader::StartElement:
                return Token::Start;
            case QXmlStreamReader::EndElement:
                return Token::End;
            case QXmlStreamReader::Characters:
                if (!m_xml.isWhitespace())
                    return Token::Bad;
                break;
            case QXmlStreamReader::Invalid:
            case QXmlStreamReader::EntityReference:
                return Token::Bad;
            default:
                break;
            }
        }
        return Token::Bad;
    }

    bool nextElement() { return next() == Token::Start; }

    bool endOf(const QString &name) { return next() == Token::End && m_xml.name() == name; }

    // The text up to the end of the current element; false for an element
    // inside it or an unreadable entity.
    bool readText(QString &text)
    {
        while (!m_xml.atEnd()) {
            switch (m_xml.readNext()) {
            case QXmlStreamReader::Characters:
                text += m_xml.text();
                break;
            case QXmlStreamReader::EndElement:
                return true;
            case QXmlStreamReader::Comment:
            case QXmlStreamReader::ProcessingInstruction:
                break;
            default:
                return false;
            }
        }
        return false;
    }

    // At a <value> start tag: reads up to its end tag.
    std::optional<Value> readValue(int depth)
    {
        if (depth > MaxValueDepth)
            return std::nullopt;
        Value value;
        // Untyped: the text is a string. Typed: one element holds it.
        QString leading;
        for (;;) {
            m_xml.readNext();
            if (m_xml.isCharacters()) {
                leading += m_xml.text();
            } else if (m_xml.isComment() || m_xml.isProcessingInstruction()) {
                continue;
            } else if (m_xml.isEndElement()) {
                value.text = leading;
                return value;
            } else if (m_xml.isStartElement()) {
                break;
            } else {
                return std::nullopt;
            }
        }
        if (!leading.trimmed().isEmpty())
            return std::nullopt;
        const QString type = m_xml.name().toString();
        if (type == u"struct"_s) {
            value.isStruct = true;
            for (;;) {
                const Token t = next();
                if (t == Token::End)
                    break;
                if (t != Token::Start || m_xml.name() != u"member"_s)
                    return std::nullopt;
                if (!nextElement() || m_xml.name() != u"name"_s)
                    return std::nullopt;
                QString name;
                if (!readText(name))
                    return std::nullopt;
                if (!nextElement() || m_xml.name() != u"value"_s)
                    return std::nullopt;
                auto member = readValue(depth + 1);
                if (!member || !endOf(u"member"_s))
                    return std::nullopt;
                value.members.append({name.trimmed(), std::move(*member)});
            }
        } else if (type == u"array"_s) {
            if (!nextElement() || m_xml.name() != u"data"_s)
                return std::nullopt;
            for (;;) {
                const Token t = next();
                if (t == Token::End)
                    break;
                if (t != Token::Start || m_xml.name() != u"value"_s || !readValue(depth + 1))
                    return std::nullopt;
            }
            if (!endOf(u"array"_s))
                return std::nullopt;
        } else {
            // i4, int, boolean, string, double, dateTime.iso8601, base64, nil
            // and the common extensions: text only.
            if (!readText(value.text))
                return std::nullopt;
        }
        if (!endOf(u"value"_s))
            return std::nullopt;
        return value;
    }

    QXmlStreamReader m_xml;
};

// flerror as a boolean: "1", "true", any other integer but 0 are true.
std::optional<bool> truth(const Value &value)
{
    if (value.isStruct)
        return std::nullopt;
    const QString text = value.text.trimmed().toLower();
    if (text == u"true"_s)
        return true;
    if (text == u"false"_s)
        return false;
    bool isNumber = false;
    const qlonglong number = text.toLongLong(&isNumber);
    if (!isNumber)
        return std::nullopt;
    return number != 0;
}

QString textOf(const Value *value)
{
    return value && !value->isStruct ? value->text.trimmed() : QString();
}

} // namespace

PingOutcome ReadPingReply(const QString &replyText)
{
    // Servers that print a blank line or a mark before the declaration are
    // common; XML would refuse the declaration behind them.
    QStringView text(replyText);
    while (!text.isEmpty() && (text.front().isSpace() || text.front() == QChar::ByteOrderMark))
        text = text.mid(1);
    Reader reader(text.toString());
    const auto read = reader.read();
    if (!read)
        return {PingResult::Refused, NotXmlRpcMessage};
    const auto &[isFault, value] = *read;
    if (isFault) {
        QString message = textOf(value.member(u"faultString"_s));
        if (const Value *code = value.member(u"faultCode"_s); code && !textOf(code).isEmpty())
            message += (message.isEmpty() ? u"("_s : u" ("_s) + textOf(code) + u')';
        return {PingResult::Refused, message};
    }
    if (!value.isStruct)
        return {PingResult::Refused, NotXmlRpcMessage};
    const QString message = textOf(value.member(u"message"_s));
    if (const Value *flerror = value.member(u"flerror"_s)) {
        const std::optional<bool> error = truth(*flerror);
        if (!error)
            return {PingResult::Refused, NotXmlRpcMessage};
        if (*error)
            return {PingResult::Refused, message};
    }
    return {PingResult::Accepted, message};
}

} // namespace ping
