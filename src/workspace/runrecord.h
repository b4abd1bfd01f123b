#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace workspace {

// A run record ("protokoll.csv") is a table for spreadsheet programs: UTF-8
// with a byte-order mark, CR LF, ";" between fields, fields quoted as
// RFC 4180 does when they hold ";" or a double quote. Its first line names
// the columns; every further line is one request.
inline const QStringList RunRecordHeader = {QStringLiteral("Zeit"), QStringLiteral("Dienst"), QStringLiteral("URL"),
                                            QStringLiteral("Ergebnis"), QStringLiteral("Meldung")};

// A field holds at most this many characters (code points) of its text,
// then "… (<n> Zeichen mehr)": spreadsheet programs cut or refuse a cell of
// over 32,767, and a verbose service would grow the record by a reply a URL.
inline constexpr qsizetype MaxRunRecordFieldChars = 1000;

// One field as it stands in the file. Line breaks become blanks as in the
// log, so one request is one line for line-based tools; the text is cut to
// MaxRunRecordFieldChars, never inside a character. A field that a
// spreadsheet would take for a formula (it begins with "=", "+", "-", "@" or
// a tab) gets a "'" in front, so a message from a service cannot run as one;
// so does such a field behind apostrophes, so that the reader can drop
// exactly the one added.
QString RunRecordField(const QString &field);

// One line: the fields joined by ";", then CR LF, as UTF-8.
QByteArray RunRecordLine(const QStringList &fields);

// Local time in ISO 8601 with its offset: 2026-12-18T19:02:03+01:00.
QString RunRecordTime(const QDateTime &time);

// The record of one run. The file is opened at the first line and stays
// open until close() or the end of the object; each line goes to the file
// in one write as soon as it is appended, so a kill loses at most the line
// being written. A new or empty file first gets the mark and the header.
class RunRecord
{
public:
    explicit RunRecord(QString path);
    ~RunRecord();
    RunRecord(const RunRecord &) = delete;
    RunRecord &operator=(const RunRecord &) = delete;

    // Appends one line. A write that fails or stops short (a full disk) cuts
    // the file back to its size before, so no torn line is left for the next
    // one to be glued to. Throws the create error (AppError) with the
    // system's cause.
    void append(const QStringList &fields);
    void close();

private:
    void open();

    QString m_path;
    int m_fd = -1;
    qint64 m_size = 0; // of the file, counted since it was opened
    QString m_text; // the line being written, and its bytes: reused
    QByteArray m_bytes;
};

// Reads the bytes of a run record and calls row once for each of its lines
// with its fields, in the order of the file. Skipped: the byte-order mark,
// the header line at the start, empty lines. A line ends at CR LF, LF or CR
// outside double quotes; a quoted field ("" for a double quote inside) may
// hold line breaks, as records of earlier versions do, and a quote left open
// at the end of the file (a torn line) ends at its line's end. The "'" that
// guards a formula is dropped. The fields are UTF-8 and valid only during
// the call; the work is linear in the bytes and copies only fields that
// hold a doubled quote.
void ReadRunRecord(QByteArrayView bytes, const std::function<void(const QList<QByteArrayView> &fields)> &row);

} // namespace workspace
