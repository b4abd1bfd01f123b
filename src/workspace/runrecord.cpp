#include "workspace/runrecord.h"

#include "common/apperror.h"
#include "workspace/linelistfile.h"

#include <QFile>

using namespace Qt::StringLiterals;

namespace workspace {

QString RunRecordField(const QString &field)
{
    QString text = field;
    if (!text.isEmpty()) {
        const QChar first = text.front();
        if (first == u'=' || first == u'+' || first == u'-' || first == u'@' || first == u'\t' || first == u'\r')
            text.prepend(u'\'');
    }
    // RFC 4180, section 2: such fields are enclosed in double quotes, and a
    // double quote inside is written twice.
    if (text.contains(u';') || text.contains(u'"') || text.contains(u'\r') || text.contains(u'\n')) {
        text.replace(u"\""_s, u"\"\""_s);
        text = u'"' + text + u'"';
    }
    return text;
}

QByteArray RunRecordLine(const QStringList &fields)
{
    QStringList quoted;
    quoted.reserve(fields.size());
    for (const QString &field : fields)
        quoted.append(RunRecordField(field));
    return (quoted.join(u';') + u"\r\n"_s).toUtf8();
}

QString RunRecordTime(const QDateTime &time)
{
    const int offset = time.offsetFromUtc();
    const int minutes = (offset < 0 ? -offset : offset) / 60;
    return time.toString(u"yyyy-MM-dd'T'HH:mm:ss"_s) + (offset < 0 ? u'-' : u'+')
            + u"%1:%2"_s.arg(minutes / 60, 2, 10, QLatin1Char('0')).arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

void AppendRunRecord(const QString &path, const QStringList &fields)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        throw AppError(CreateErrorText(path, file.errorString()));
    QByteArray bytes;
    if (file.size() == 0)
        bytes = "\xEF\xBB\xBF" + RunRecordLine(RunRecordHeader);
    bytes += RunRecordLine(fields);
    // One write, then close: a line is whole or, at a crash, the last one.
    if (file.write(bytes) != bytes.size() || !file.flush())
        throw AppError(CreateErrorText(path, file.errorString()));
    file.close();
    if (file.error() != QFileDevice::NoError)
        throw AppError(CreateErrorText(path, file.errorString()));
}

} // namespace workspace
