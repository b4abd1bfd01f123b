#pragma once

#include <QString>

#include <functional>
#include <memory>

class QMessageBox;
class QWidget;

// What the default error display shows, as pure functions so they can be
// checked without a modal box.

// The caption: the program file's name without its folder, cut before its
// first ".", the first character kept and the rest in lower case
// ("TOOL.EXE" -> "Tool").
QString ErrorBoxCaption(const QString &programFilePath);

// Longest part of a message line the box shows; a longer one is cut in the
// middle, where "…" stands for what is left out. Messages carry texts from
// outside (a server's status line, a file name), and those must not decide
// the size of the box; the cause stands at the end of a line ("Datei <path>
// kann nicht erstellt werden. <reason>"), so the cut keeps the end and
// shortens what stands between, a long path most often.
inline constexpr qsizetype MaxErrorBoxChars = 300;
// Of a cut line, this many characters stay in front of the "…", the rest of
// MaxErrorBoxChars behind it.
inline constexpr qsizetype ErrorBoxHeadChars = 100;
// Most lines the box shows (the program's own lists stay far below it).
inline constexpr qsizetype MaxErrorBoxLines = 20;

// The text: the message, with a "." appended when it is not empty and its
// last character's code is greater than that of "." (but not after "…");
// each CR LF-separated
// line longer than MaxErrorBoxChars cut to its first ErrorBoxHeadChars
// characters, "…" and its last characters, MaxErrorBoxChars in all; at most
// MaxErrorBoxLines lines (then a line "…" ends the text, without a period).
// Control characters (and the Unicode line and paragraph separators) are
// shown as "?", except the CR LF pairs that break the program's own
// two-line messages.
QString ErrorBoxText(const QString &message);

// How the window shows an error box in place of the real one, so tests can
// record it.
using ErrorBoxFunction = std::function<void(const QString &caption, const QString &text)>;

// The real one: a modal message box with the stop icon and one OK button,
// showing the text as plain text, over parent (the window while it is on
// screen; without a parent the box stands in the middle of the screen).
void ShowModalErrorBox(QWidget *parent, const QString &caption, const QString &text);

// The box ShowModalErrorBox shows, before it is shown.
std::unique_ptr<QMessageBox> CreateErrorBox(QWidget *parent, const QString &caption, const QString &text);
