#include "http/replyreader.h"

#include <cstring>

namespace http {

namespace {

bool startsWithIgnoringCase(QByteArrayView text, QByteArrayView prefix)
{
    return text.size() >= prefix.size() && text.first(prefix.size()).compare(prefix, Qt::CaseInsensitive) == 0;
}

QByteArray stripLineEnd(QByteArray line)
{
    if (line.endsWith('\n'))
        line.chop(1);
    if (line.endsWith('\r'))
        line.chop(1);
    return line;
}

// Chunk size in hex (RFC 9112, 7.1); extensions behind ";" are ignored.
qint64 parseChunkSize(QByteArrayView line)
{
    const qsizetype semicolon = line.indexOf(';');
    if (semicolon >= 0)
        line = line.first(semicolon);
    QByteArrayView digits = line.trimmed();
    if (digits.isEmpty())
        return -1;
    // Leading zeros carry no value (the line as a whole is bounded); the
    // digits that do must keep the value inside qint64.
    while (digits.size() > 1 && digits.front() == '0')
        digits = digits.sliced(1);
    constexpr qsizetype MaxHexDigits = 15;
    if (digits.size() > MaxHexDigits)
        return -1;
    qint64 value = 0;
    for (const char c : digits) {
        int digit = 0;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            return -1;
        value = value * 16 + digit;
    }
    return value;
}

QString headTooLongText()
{
    return QStringLiteral("Der Antwortkopf des Servers ist länger als %1.").arg(ByteLimitText(MaxHeadBytes));
}

QString closedInHeadText()
{
    return QStringLiteral("Der Server hat die Verbindung geschlossen, bevor der Antwortkopf vollständig war.");
}

QString closedMidReplyText()
{
    return QStringLiteral("Der Server hat die Verbindung mitten in der Antwort geschlossen.");
}

QString notHttpText()
{
    return QStringLiteral("Der Server hat keine HTTP-Antwort gesendet.");
}

QString chunkFramingText()
{
    return QStringLiteral("Die Blockgliederung der Antwort des Servers ist fehlerhaft.");
}

} // namespace

ReplyReader::ReplyReader(qint64 bodyLimit, ShortBody shortBody)
    : m_bodyLimit(bodyLimit)
    , m_shortBody(shortBody)
{ }

ReplyReader::Step ReplyReader::fail(const QString &text, qsizetype consumed)
{
    m_state = State::Failed;
    m_error = text;
    m_line.clear();
    return {Status::Failed, consumed};
}

QByteArray ReplyReader::header(QByteArrayView name) const
{
    for (const Header &h : m_headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    }
    return {};
}

QByteArray ReplyReader::takeBody()
{
    return std::exchange(m_body, QByteArray());
}

// Appends input up to and including the next LF to m_line. Returns true when
// the line is complete (then in `line`, without CR LF); false when the input
// ran out first, or with tooLong set when the line would pass `limit`.
bool ReplyReader::takeLine(QByteArrayView data, qsizetype &pos, qsizetype limit, QByteArray &line, bool &tooLong)
{
    const char *start = data.data() + pos;
    const qsizetype left = data.size() - pos;
    const void *lf = left > 0 ? std::memchr(start, '\n', size_t(left)) : nullptr;
    const qsizetype take = lf ? static_cast<const char *>(lf) - start + 1 : left;
    if (m_line.size() + take > limit) {
        tooLong = true;
        return false;
    }
    m_line.append(start, take);
    pos += take;
    if (!lf)
        return false;
    line = stripLineEnd(std::exchange(m_line, QByteArray()));
    return true;
}

bool ReplyReader::handleStatusLine(const QByteArray &line)
{
    m_statusLine = line;
    m_headers.clear();
    // The status is the second blank-separated word; anything else is -1.
    const QList<QByteArray> words = line.split(' ');
    m_statusCode = -1;
    if (words.size() > 1) {
        bool ok = false;
        const int code = words.at(1).toInt(&ok);
        if (ok && code >= 0)
            m_statusCode = code;
    }
    return true;
}

void ReplyReader::handleHeaderLine(const QByteArray &line)
{
    // Obsolete line folding (RFC 9112, 5.2): a continuation of the last value.
    if ((line.startsWith(' ') || line.startsWith('\t')) && !m_headers.isEmpty()) {
        Header &last = m_headers.last();
        last.second = QByteArray(last.second + ' ' + line.trimmed()).trimmed();
        return;
    }
    const qsizetype colon = line.indexOf(':');
    if (colon <= 0)
        return; // not a header line; tolerated and ignored
    Header h(line.left(colon).trimmed(), line.mid(colon + 1).trimmed());
    if (h.first.compare("Set-Cookie", Qt::CaseInsensitive) == 0
        || h.first.compare("Set-Cookie2", Qt::CaseInsensitive) == 0)
        m_setCookies.append(h.second);
    m_headers.append(std::move(h));
}

void ReplyReader::startBody()
{
    if (header("Transfer-Encoding").toLower().contains("chunked")) {
        m_state = State::ChunkSize;
        return;
    }
    const QByteArray lengthText = header("Content-Length");
    bool ok = false;
    const qint64 length = lengthText.trimmed().toLongLong(&ok);
    if (ok && length >= 0) {
        m_remaining = length;
        m_state = length > 0 ? State::BodyLength : State::Done;
        return;
    }
    // Without framing, 1xx, 204 and 304 replies end with their head (RFC 9112, 6.3).
    const bool bodiless = (m_statusCode >= 100 && m_statusCode < 200) || m_statusCode == 204 || m_statusCode == 304;
    m_state = bodiless ? State::Done : State::BodyClose;
}

// Takes the bytes up to the limit; false when some were beyond it.
bool ReplyReader::addBody(QByteArrayView bytes)
{
    const bool fits = m_bodyBytes + bytes.size() <= m_bodyLimit;
    if (!fits)
        bytes = bytes.first(qsizetype(m_bodyLimit - m_bodyBytes));
    m_bodyBytes += bytes.size();
    if (!m_discard)
        m_body.append(bytes);
    return fits;
}

ReplyReader::Step ReplyReader::feed(QByteArrayView data)
{
    const QString tooLarge = QStringLiteral("Die Antwort des Servers ist größer als %1.");
    qsizetype pos = 0;
    for (;;) {
        switch (m_state) {
        case State::Done:
            return {Status::Done, pos};
        case State::Failed:
            return {Status::Failed, pos};
        case State::BodyLength:
            if (m_bodyBytes + m_remaining > m_bodyLimit)
                return fail(tooLarge.arg(ByteLimitText(m_bodyLimit)), pos);
            [[fallthrough]];
        case State::ChunkData: {
            if (pos == data.size())
                return {Status::NeedMore, pos};
            const qsizetype take = qsizetype(qMin<qint64>(m_remaining, data.size() - pos));
            // On overflow the bytes kept up to the limit count as consumed:
            // a reply never hands out more body than it took in.
            const qint64 before = m_bodyBytes;
            if (!addBody(data.sliced(pos, take)))
                return fail(tooLarge.arg(ByteLimitText(m_bodyLimit)), qsizetype(pos + m_bodyLimit - before));
            pos += take;
            m_remaining -= take;
            if (m_remaining == 0)
                m_state = m_state == State::BodyLength ? State::Done : State::ChunkDataEnd;
            break;
        }
        case State::BodyClose: {
            if (pos == data.size())
                return {Status::NeedMore, pos};
            const qint64 before = m_bodyBytes;
            if (!addBody(data.sliced(pos)))
                return fail(tooLarge.arg(ByteLimitText(m_bodyLimit)), qsizetype(pos + m_bodyLimit - before));
            pos = data.size();
            break;
        }
        case State::StatusLine:
        case State::Headers:
        case State::Trailers: {
            if (pos == data.size())
                return {Status::NeedMore, pos};
            QByteArray line;
            bool tooLong = false;
            const qsizetype before = pos;
            const bool complete = takeLine(data, pos, MaxHeadBytes - m_headBytes, line, tooLong);
            if (tooLong)
                return fail(headTooLongText(), pos);
            m_headBytes += pos - before;
            if (m_state == State::StatusLine) {
                // Anything that does not begin like a status line fails at once.
                // A whole line must hold all of "HTTP/"; a part of one only
                // what it has so far, so the verdict does not depend on how
                // the bytes arrive. A lone CR may still end an empty line.
                const QByteArrayView prefix("HTTP/");
                if (complete) {
                    if (line.isEmpty())
                        break; // empty lines before the status line are passed over
                    if (!startsWithIgnoringCase(line, prefix))
                        return fail(notHttpText(), pos);
                    handleStatusLine(line);
                    m_state = State::Headers;
                    break;
                }
                const QByteArrayView part(m_line);
                if (part != "\r" && !startsWithIgnoringCase(prefix, part.first(qMin(part.size(), prefix.size()))))
                    return fail(notHttpText(), pos);
                break;
            }
            if (!complete)
                break;
            if (!line.isEmpty()) {
                if (m_state == State::Headers)
                    handleHeaderLine(line);
                break; // trailer fields are not used
            }
            if (m_state == State::Trailers) {
                m_state = State::Done;
                break;
            }
            if (m_statusCode == 100) {
                m_state = State::StatusLine; // interim reply: the real one follows
                break;
            }
            m_headDone = true;
            startBody();
            return {Status::Head, pos};
        }
        case State::ChunkSize:
        case State::ChunkDataEnd: {
            if (pos == data.size())
                return {Status::NeedMore, pos};
            QByteArray line;
            bool tooLong = false;
            if (!takeLine(data, pos, MaxChunkLineBytes, line, tooLong)) {
                // Only CR LF may follow a chunk's data.
                if (tooLong || (m_state == State::ChunkDataEnd && !m_line.isEmpty() && m_line != "\r"))
                    return fail(chunkFramingText(), pos);
                break;
            }
            if (m_state == State::ChunkDataEnd) {
                if (!line.isEmpty())
                    return fail(chunkFramingText(), pos);
                m_state = State::ChunkSize;
                break;
            }
            const qint64 size = parseChunkSize(line);
            if (size < 0)
                return fail(chunkFramingText(), pos);
            if (m_bodyBytes + size > m_bodyLimit)
                return fail(tooLarge.arg(ByteLimitText(m_bodyLimit)), pos);
            m_remaining = size;
            m_state = size == 0 ? State::Trailers : State::ChunkData;
            break;
        }
        }
    }
}

ReplyReader::Step ReplyReader::finish()
{
    switch (m_state) {
    case State::StatusLine:
    case State::Headers:
        return fail(closedInHeadText(), 0);
    case State::BodyLength:
        if (m_shortBody == ShortBody::Fails)
            return fail(closedMidReplyText(), 0);
        m_state = State::Done;
        return {Status::Done, 0};
    case State::BodyClose:
    case State::Trailers:
        m_state = State::Done;
        return {Status::Done, 0};
    case State::ChunkSize:
    case State::ChunkData:
    case State::ChunkDataEnd:
        return fail(closedMidReplyText(), 0);
    case State::Done:
        return {Status::Done, 0};
    case State::Failed:
        break;
    }
    return {Status::Failed, 0};
}

QString ByteLimitText(qint64 bytes)
{
    constexpr qint64 Kilo = 1024;
    if (bytes > 0 && bytes % (Kilo * Kilo * Kilo) == 0)
        return QStringLiteral("%1 GB").arg(bytes / (Kilo * Kilo * Kilo));
    if (bytes > 0 && bytes % (Kilo * Kilo) == 0)
        return QStringLiteral("%1 MB").arg(bytes / (Kilo * Kilo));
    if (bytes > 0 && bytes % Kilo == 0)
        return QStringLiteral("%1 KB").arg(bytes / Kilo);
    return QStringLiteral("%1 Bytes").arg(bytes);
}

} // namespace http
