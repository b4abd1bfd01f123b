// Run record: any bytes through the reader; and fields made of the bytes
// written as a line and read back.
#include "fuzzcheck.h"
#include "workspace/linelistfile.h"
#include "workspace/runrecord.h"

#include <cstddef>
#include <cstdint>

namespace {

QList<QByteArrayList> readRows(QByteArrayView bytes)
{
    QList<QByteArrayList> rows;
    workspace::ReadRunRecord(bytes, [&](const QList<QByteArrayView> &fields) {
        QByteArrayList row;
        for (const QByteArrayView field : fields) {
            // A field is the input's bytes or a copy, never anything else.
            FUZZ_CHECK(field.size() <= bytes.size());
            row << field.toByteArray();
        }
        FUZZ_CHECK(!row.isEmpty());
        rows << row;
    });
    return rows;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArrayView bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const QList<QByteArrayList> rows = readRows(bytes);
    FUZZ_CHECK(rows.size() <= qsizetype(size));
    FUZZ_CHECK(readRows(bytes) == rows);

    // Fields split at U+001F, as one line behind the mark and the header:
    // one row with the same fields, line breaks as blanks, long ones cut.
    const QStringList fields = QString::fromUtf8(bytes).split(QChar(0x1F));
    const QByteArray line = workspace::RunRecordLine(fields);
    const QList<QByteArrayList> back = readRows("\xEF\xBB\xBFZeit;Dienst;URL;Ergebnis;Meldung\r\n" + line);
    FUZZ_CHECK(line.count('\n') == 1 && line.endsWith("\r\n") && line.count('\r') == 1);
    if (fields.size() == 1 && fields[0].isEmpty()) { // an empty line is no row
        FUZZ_CHECK(back.isEmpty());
        return 0;
    }
    FUZZ_CHECK(back.size() == 1 && back[0].size() == fields.size());
    for (qsizetype i = 0; i < fields.size(); ++i) {
        const QString flat = workspace::FlattenLineBreaks(fields[i]);
        if (flat.toUcs4().size() <= workspace::MaxRunRecordFieldChars)
            FUZZ_CHECK(back[0][i] == flat.toUtf8());
        else
            FUZZ_CHECK(back[0][i].endsWith(" Zeichen mehr)"));
    }
    return 0;
}
