#include "workspace/runrecord.h"

#include "common/apperror.h"
#include "workspace/linelistfile.h"

#include <QFile>
#include <QStringEncoder>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

using namespace Qt::StringLiterals;

namespace workspace {

namespace {

const QByteArray ByteOrderMark = QByteArrayLiteral("\xEF\xBB\xBF");
constexpr char16_t ByteOrderMarkChar = 0xFEFF;

// What a spreadsheet reads as the start of a formula (a CR only in lines
// of earlier versions, which kept line breaks).
bool startsFormula(char16_t c)
{
    return c == u'=' || c == u'+' || c == u'-' || c == u'@' || c == u'\t' || c == u'\r';
}

// A formula start, also behind apostrophes: the writer guards such a field
// with one "'" more, so the reader can drop exactly one and get it back.
bool needsGuard(QStringView text)
{
    qsizetype i = 0;
    while (i < text.size() && text[i] == u'\'')
        ++i;
    return i < text.size() && startsFormula(text[i].unicode());
}

bool isGuarded(QByteArrayView field)
{
    qsizetype i = 0;
    while (i < field.size() && field[i] == '\'')
        ++i;
    return i > 0 && i < field.size() && startsFormula(char16_t(field[i]));
}

// Code points from text[i] on; a lone surrogate counts as one.
qsizetype codePointsFrom(QStringView text, qsizetype i, qsizetype limit, qsizetype &end)
{
    qsizetype count = 0;
    while (i < text.size() && count < limit) {
        i += QChar::isHighSurrogate(text[i].unicode()) && i + 1 < text.size()
                        && QChar::isLowSurrogate(text[i + 1].unicode())
                ? 2
                : 1;
        ++count;
    }
    end = i;
    return count;
}

QString cutField(QString text)
{
    // Cheap test first: a text has no more code points than code units.
    if (text.size() <= MaxRunRecordFieldChars)
        return text;
    qsizetype kept = 0;
    codePointsFrom(text, 0, MaxRunRecordFieldChars, kept);
    if (kept == text.size())
        return text;
    qsizetype end = 0;
    const qsizetype rest = codePointsFrom(text, kept, text.size(), end);
    text.truncate(kept);
    return text + u"\u2026 ("_s + QString::number(rest) + u" Zeichen mehr)"_s;
}

} // namespace

QString RunRecordField(const QString &field)
{
    QString text = cutField(FlattenLineBreaks(field));
    if (needsGuard(text))
        text.prepend(u'\'');
    // RFC 4180, section 2: such fields are enclosed in double quotes, and a
    // double quote inside is written twice.
    if (text.contains(u';') || text.contains(u'"')) {
        text.replace(u"\""_s, u"\"\""_s);
        text = u'"' + text + u'"';
    }
    return text;
}

namespace {

void appendLine(QString &line, const QStringList &fields)
{
    for (qsizetype i = 0; i < fields.size(); ++i) {
        if (i > 0)
            line += u';';
        line += RunRecordField(fields[i]);
    }
    line += u"\r\n"_s;
}

} // namespace

QByteArray RunRecordLine(const QStringList &fields)
{
    QString line;
    appendLine(line, fields);
    return line.toUtf8();
}

QString RunRecordTime(const QDateTime &time)
{
    const QDate date = time.date();
    const QTime clock = time.time();
    const int offset = time.offsetFromUtc();
    const int minutes = (offset < 0 ? -offset : offset) / 60;
    if (date.year() < 0 || date.year() > 9999)
        return time.toString(Qt::ISODate);
    // Digit by digit: a line of the record costs less than formatting it
    // through the general date or printf code would.
    char text[] = "0000-00-00T00:00:00+00:00";
    const auto put = [&text](int at, int value, int digits) {
        for (int i = at + digits - 1; i >= at; --i, value /= 10)
            text[i] = char('0' + value % 10);
    };
    put(0, date.year(), 4);
    put(5, date.month(), 2);
    put(8, date.day(), 2);
    put(11, clock.hour(), 2);
    put(14, clock.minute(), 2);
    put(17, clock.second(), 2);
    text[19] = offset < 0 ? '-' : '+';
    put(20, minutes / 60, 2);
    put(23, minutes % 60, 2);
    return QString::fromLatin1(text, sizeof text - 1);
}

RunRecord::RunRecord(QString path)
    : m_path(std::move(path))
{ }

RunRecord::~RunRecord()
{
    close();
}

void RunRecord::close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

void RunRecord::open()
{
    const QByteArray name = QFile::encodeName(m_path);
    do
        m_fd = ::open(name.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    while (m_fd < 0 && errno == EINTR);
    if (m_fd < 0)
        throw AppError(CreateErrorText(m_path, SystemErrorText(errno)));
    // Where the lines go: appended, and while the run goes on nobody else
    // writes the record, so its size is counted from here.
    struct stat status = {};
    if (::fstat(m_fd, &status) != 0) {
        const int error = errno;
        close();
        throw AppError(CreateErrorText(m_path, SystemErrorText(error)));
    }
    m_size = status.st_size;
}

void RunRecord::append(const QStringList &fields)
{
    if (m_fd < 0)
        open();
    const qint64 before = m_size;
    m_text.truncate(0);
    if (before == 0)
        m_text = QChar(ByteOrderMarkChar) + RunRecordHeader.join(u';') + u"\r\n"_s;
    appendLine(m_text, fields);
    // Into the reused buffer, without a byte array of its own each line.
    QStringEncoder encoder(QStringEncoder::Utf8, QStringConverter::Flag::Stateless);
    m_bytes.resize(encoder.requiredSpace(m_text.size()));
    m_bytes.truncate(encoder.appendToBuffer(m_bytes.data(), m_text) - m_bytes.constData());

    if (const int error = WriteAllBytes(m_fd, m_bytes)) {
        // What went of the line would be glued to the next one.
        while (::ftruncate(m_fd, off_t(before)) != 0 && errno == EINTR) { }
        throw AppError(CreateErrorText(m_path, SystemErrorText(error)));
    }
    m_size = before + m_bytes.size();
}

void ReadRunRecord(QByteArrayView bytes, const std::function<void(const QList<QByteArrayView> &fields)> &row)
{
    const char *data = bytes.data();
    const qsizetype n = bytes.size();
    const QByteArrayView header = "Zeit;Dienst;URL;Ergebnis;Meldung";

    // The first of a byte in [from, to), or to: memchr, since a record of
    // a million lines is read whole.
    const auto find = [data](char c, qsizetype from, qsizetype to) {
        if (from >= to)
            return to;
        const void *hit = std::memchr(data + from, c, size_t(to - from));
        return hit ? static_cast<const char *>(hit) - data : to;
    };
    // The first CR or LF from `from` on, or n. The next LF is kept, so that
    // lines that end in a lone CR do not search the rest for an LF each.
    qsizetype nextLf = -1;
    const auto findBreak = [&](qsizetype from) {
        if (nextLf < from)
            nextLf = find('\n', from, n);
        return find('\r', from, nextLf);
    };

    // A field is one piece of the bytes, or, once it has more than one
    // (a doubled quote), a piece of `copies`.
    struct Span
    {
        qsizetype start = 0;
        qsizetype size = 0;
        bool copied = false;
    };
    QList<Span> spans;
    QByteArray copies;
    QList<QByteArrayView> fields;
    const auto addPiece = [&](Span &span, qsizetype from, qsizetype to) {
        if (to == from)
            return;
        if (!span.copied && span.size == 0) {
            span.start = from;
            span.size = to - from;
            return;
        }
        if (!span.copied) {
            const qsizetype at = copies.size();
            copies.append(data + span.start, span.size);
            span.start = at;
            span.copied = true;
        }
        copies.append(data + from, to - from);
        span.size += to - from;
    };

    // Set once a quote was open to the end: from then on no quote spans a
    // line, so the bytes are scanned at most twice.
    bool quotesSpanLines = true;
    qsizetype i = bytes.startsWith(ByteOrderMark) ? ByteOrderMark.size() : 0;
    bool firstLine = true;
    while (i < n) {
        const qsizetype lineStart = i;
        spans.clear();
        copies.clear();
        bool restart = false;
        qsizetype lineEnd = findBreak(i); // the end of the line's bytes, its break not counted
        for (;;) {
            Span span;
            if (i < lineEnd && data[i] == '"') {
                ++i;
                const qsizetype limit = quotesSpanLines ? n : lineEnd;
                qsizetype from = i;
                bool closed = false;
                while ((i = find('"', i, limit)) < limit) {
                    if (i + 1 < limit && data[i + 1] == '"') {
                        addPiece(span, from, i + 1);
                        i += 2;
                        from = i;
                        continue;
                    }
                    closed = true;
                    break;
                }
                if (!closed && quotesSpanLines) {
                    quotesSpanLines = false;
                    restart = true;
                    break;
                }
                addPiece(span, from, i);
                if (closed) {
                    ++i;
                    if (i > lineEnd) // the quote held line breaks
                        lineEnd = findBreak(i);
                    // Bytes behind the closing quote (not RFC 4180) stay in the field.
                    from = i;
                    i = find(';', i, lineEnd);
                    addPiece(span, from, i);
                }
            } else {
                const qsizetype from = i;
                i = find(';', i, lineEnd);
                addPiece(span, from, i);
            }
            spans.append(span);
            if (i == lineEnd)
                break;
            ++i; // the ";"
        }
        if (restart) {
            i = lineStart;
            nextLf = -1;
            continue;
        }
        i = lineEnd;
        if (i < n && data[i] == '\r')
            ++i;
        if (i < n && data[i] == '\n')
            ++i;
        const QByteArrayView line(data + lineStart, lineEnd - lineStart);
        const bool skip = line.isEmpty() || (firstLine && line == header);
        firstLine = false;
        if (skip)
            continue;
        fields.clear();
        for (const Span &span : std::as_const(spans)) {
            QByteArrayView field(span.copied ? copies.constData() + span.start : data + span.start, span.size);
            if (isGuarded(field))
                field = field.sliced(1);
            fields.append(field);
        }
        row(fields);
    }
}

} // namespace workspace
