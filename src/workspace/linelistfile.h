#pragma once

#include "common/limits.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <optional>

namespace workspace {

// The one text file format of the workspace ("line-list file").
//
// Reading: a byte-order mark picks UTF-16LE (FF FE), UTF-16BE (FE FF) or
// UTF-8 (EF BB BF); without a mark, bytes that are valid UTF-8 holding at
// least one multi-byte sequence are read as UTF-8, anything else as
// Windows-1252. A NUL ends the text. CR LF, lone CR and lone LF each end a
// line; a break at the very end starts no further line.
//
// Writing: CR LF breaks; Windows-1252 without a mark when every character has
// a Windows-1252 form, else UTF-8 with a mark so nothing is lost.

// Bytes of a file -> its text, line breaks as they stood (NUL cut applied).
QString DecodeLineListBytes(const QByteArray &bytes);

// The same text with every line break (CR LF, lone CR, LF) as LF, the form
// a text box takes; from ASCII bytes in one pass.
QString DecodeLineListToLf(const QByteArray &bytes);

// The bytes that the reading above takes as plain ASCII text (no mark or a
// UTF-8 mark, cut at the first NUL, no byte above 0x7F): their text is these
// bytes as they are. Empty optional when the bytes need the full decoder.
std::optional<QByteArrayView> AsciiLineListBody(QByteArrayView bytes);

// A file is written from the text a block at a time, through one buffer of
// this many bytes; a text is never copied whole for it.
inline constexpr qsizetype EncodeBlockBytes = qsizetype(256) * 1024;

// Text -> the bytes written to a file (encoding choice above; breaks untouched).
QByteArray EncodeLineListText(const QString &text);

// The same for a text whose lines are separated by one character that no
// line holds (U+2029 in a text box's raw text, LF in a text that has no
// other break): the bytes of the text with CR LF in its place, without
// making that text first.
QByteArray EncodeLineListText(QStringView text, char16_t lineSeparator);

// Every CR LF, lone CR and lone LF becomes CR LF.
QString NormalizeLineBreaks(const QString &text);

// A text as one line (a log line, a field of the run record): CR LF, CR and
// LF each become a blank.
QString FlattenLineBreaks(QString text);

// The lines of a text: split at CR LF / CR / LF, an empty piece after a final
// break not counted, so an empty text has no lines.
QStringList TextListLines(const QString &text);

// Item-list form of a file: every item followed by CR LF.
QString ItemListText(const QStringList &items);

// The raw bytes of a regular file (shared read). Throws the open error
// (also for a folder, FIFO or device, before anything is read) or, for a
// file over limit bytes, TooLargeFileText (kind Limit): before reading when
// the file says so, else as soon as the bytes read pass the limit (a file
// that grows, or one of /proc that reports no size and never ends).
QByteArray ReadFileBytes(const QString &path, qint64 limit = MaxDownloadBytes);

// Reads a file; the result is its text with every break made CR LF (the
// text-list form). For an item list take TextListLines() of it.
// Throws AppError "Datei %s kann nicht geöffnet werden. %s", or the errors
// of ReadFileBytes.
QString LoadLineListFile(const QString &path, qint64 limit = MaxDownloadBytes);

// Writes an item list (each item + CR LF) or a text list (text as it is).
// Writes through a temporary file, block by block (EncodeBlockBytes), synced
// and renamed over the file only when complete, so a failed write keeps the
// old file.
// Throws AppError "Datei "%s" kann nicht erstellt werden. %s" or
// WriteErrorText() of the system's reason.
void SaveLineListFile(const QString &path, const QStringList &items);
void SaveLineListFile(const QString &path, const QString &text);
// A text list whose lines are separated by lineSeparator (see above).
void SaveLineListFile(const QString &path, QStringView text, char16_t lineSeparator);

// A text list into a file that is written anew each time and read by
// nothing ("tmp.txt"): as SaveLineListFile, replaced whole or kept, with the
// same errors, but not synced to disk.
void SaveScratchLineListFile(const QString &path, const QString &text);
// The same for a text of ASCII bytes (none above 0x7F): its encoded form is
// the bytes themselves, so they are written as they stand.
void SaveScratchAsciiFile(const QString &path, const QByteArray &ascii);

// Makes one missing folder level; failures are not reported.
void EnsureFolder(const QString &path);

// Existence tests that hold only for a file, or only for a folder.
bool IsExistingFile(const QString &path);
bool IsExistingFolder(const QString &path);

// Writes all of bytes to the open file fd, again after an interruption and
// on after a short write. 0 when every byte went, else the error number that
// stopped it (ENOSPC for a write that took nothing and named no reason). A
// filling disk takes part of a write and refuses the rest: the reason comes
// with the refusal, which the file classes of Qt leave without one.
int WriteAllBytes(int fd, QByteArrayView bytes);

// The system's description of an error number, as the file error texts
// carry it ("No space left on device").
QString SystemErrorText(int error);

// A write that stopped short: "Stream-Schreibfehler – <reason>".
QString WriteErrorText(int error);

// The two file error texts, with the absolute path and a description.
QString CreateErrorText(const QString &path, const QString &description);
QString OpenErrorText(const QString &path, const QString &description);
QString TooLargeFileText(const QString &path, qint64 limit = MaxDownloadBytes);

} // namespace workspace
