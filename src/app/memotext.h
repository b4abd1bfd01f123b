#pragma once

#include <QString>
#include <QStringList>

class QPlainTextEdit;

// A text box as a text list: its text in CR LF form, its lines, reading a
// line by index, adding a line, replacing the whole text. The box itself
// holds "\n" paragraphs; these helpers translate at the edge.

// Longest part of a line that reading it by index gives.
inline constexpr int MemoLineReadLimit = 4096;

// The text with every break as CR LF.
QString MemoText(const QPlainTextEdit *memo);

// Replaces the whole text; CR LF, lone CR and lone LF each become a break.
void SetMemoText(QPlainTextEdit *memo, const QString &text);

// Its lines: an empty piece after a final break is not a line.
QStringList MemoLines(const QPlainTextEdit *memo);
int MemoLineCount(const QPlainTextEdit *memo);

// Line index, cut to MemoLineReadLimit characters; empty beyond the end.
QString MemoLine(const QPlainTextEdit *memo, int index);

// Adds a line at the end: after an empty text or a final break the line and
// a break are appended, otherwise a break and then the line.
void AddMemoLine(QPlainTextEdit *memo, const QString &line);

// Shift+Return in a text box would put a soft line separator (U+2028) into
// the text: shown as two lines, counted and pinged as one. This makes it a
// plain line break.
void UsePlainLineBreaks(QPlainTextEdit *memo);
