#pragma once

#include <QString>
#include <QStringList>

#include <optional>

class QPlainTextEdit;
class QTextCursor;

// A text box as a text list: its text in CR LF form, its lines, reading a
// line by index, adding a line, replacing the whole text. The box itself
// holds "\n" paragraphs; these helpers translate at the edge. Only CR LF, CR
// and LF break lines: U+2028, U+2029 (and U+FDD0, U+FDD1, which the box
// would also take as breaks) are characters of a line, shown in the box as a
// small framed stand-in and read back as themselves.

// Longest part of a line that reading it by index gives.
inline constexpr int MemoLineReadLimit = 4096;

// The text with every break as CR LF.
QString MemoText(const QPlainTextEdit *memo);

// The character between lines in MemoSeparatedText().
inline constexpr char16_t MemoLineSeparator = 0x2029;

// The text as the box holds it, its lines separated by MemoLineSeparator:
// no conversion and no copy beyond the box's own. Empty when a line holds a
// character the box shows as a stand-in; MemoText() reads those.
std::optional<QString> MemoSeparatedText(const QPlainTextEdit *memo);

// Replaces the whole text; CR LF, lone CR and lone LF each become a break.
void SetMemoText(QPlainTextEdit *memo, const QString &text);

// Its lines: an empty piece after a final break is not a line.
QStringList MemoLines(const QPlainTextEdit *memo);
int MemoLineCount(const QPlainTextEdit *memo);

// Line index, cut to MemoLineReadLimit characters; empty beyond the end.
QString MemoLine(const QPlainTextEdit *memo, int index);

// Adds a line at the end: after an empty text or a final break the line and
// a break are appended, otherwise a break and then the line. A box shown at
// its end scrolls on to the new line; one scrolled up stays.
void AddMemoLine(QPlainTextEdit *memo, const QString &line);

// Inserts line-list text at the cursor: CR LF, CR and LF become breaks, the
// separators above stand-ins.
void InsertMemoText(QTextCursor &cursor, const QString &text);

// The selected text with its stand-ins read back; its lines end in "\n", as
// a copy from a text box does.
QString MemoSelectedText(const QTextCursor &cursor);

// Typing in the box: Shift+Return would put a soft line separator (U+2028)
// into the text, shown as two lines but counted as one; it becomes a plain
// line break. Characters of a line that the box would take as breaks, typed,
// go in as stand-ins (MemoBox does the same for the clipboard and drops).
void UsePlainLineBreaks(QPlainTextEdit *memo);
