#include "workspace/runrecord.h"

#include "common/apperror.h"
#include "workspace/linelistfile.h"

#include <QFile>
#include <QStringEncoder>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

using namespace Qt::StringLiterals;

namespace workspace {

namespace {

constexpr char16_t ByteOrderMarkChar = 0xFEFF;

// What a spreadsheet reads as the start of a formula (a CR only in lines
// of earlier versions, which kept line breaks).
bool startsFormula(char16_t c)
{
    return c == u'=' || c == u'+' || c == u'-' || c == u'@' || c == u'\t' || c == u'\r';
}

// A formula start, also behind apostrophes: such a field gets one "'" more,
// so a reader can drop exactly one and get it back.
bool needsGuard(QStringView text)
{
    qsizetype i = 0;
    while (i < text.size() && text[i] == u'\'')
        ++i;
    return i < text.size() && startsFormula(text[i].unicode());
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
        throw AppError(CreateErrorText(m_path, qt_error_string(errno)));
    // Where the lines go: appended, and while the run goes on nobody else
    // writes the record, so its size is counted from here.
    struct stat status = {};
    if (::fstat(m_fd, &status) != 0) {
        const int error = errno;
        close();
        throw AppError(CreateErrorText(m_path, qt_error_string(error)));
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

    qsizetype written = 0;
    while (written < m_bytes.size()) {
        const ssize_t n = ::write(m_fd, m_bytes.constData() + written, size_t(m_bytes.size() - written));
        if (n > 0) {
            written += n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        const int error = n < 0 ? errno : ENOSPC;
        if (written > 0) {
            // What is left of the line would be glued to the next one.
            while (::ftruncate(m_fd, off_t(before)) != 0 && errno == EINTR) { }
        }
        throw AppError(CreateErrorText(m_path, qt_error_string(error)));
    }
    m_size = before + written;
}

} // namespace workspace
