#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

namespace workspace {

// A run record ("protokoll.csv") is a table for spreadsheet programs: UTF-8
// with a byte-order mark, CR LF, ";" between fields, fields quoted as
// RFC 4180 does when they hold ";", a double quote, CR or LF. Its first line
// names the columns.
inline const QStringList RunRecordHeader = {QStringLiteral("Zeit"), QStringLiteral("Dienst"), QStringLiteral("URL"),
                                            QStringLiteral("Ergebnis"), QStringLiteral("Meldung")};

// One field as it stands in the file. A field that a spreadsheet would take
// for a formula (it begins with "=", "+", "-", "@", a tab or CR) gets a "'"
// in front, so a message from a service cannot run as one.
QString RunRecordField(const QString &field);

// One line: the fields joined by ";", then CR LF, as UTF-8.
QByteArray RunRecordLine(const QStringList &fields);

// Local time in ISO 8601 with its offset: 2026-12-18T19:02:03+01:00.
QString RunRecordTime(const QDateTime &time);

// Appends one line to the file; a new or empty file first gets the mark and
// the header line. The file is closed again before this returns, so an
// earlier line survives a crash. Throws the create error (AppError).
void AppendRunRecord(const QString &path, const QStringList &fields);

} // namespace workspace
