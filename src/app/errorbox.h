#pragma once

#include <QString>

#include <functional>

// What the default error display shows, as pure functions so they can be
// checked without a modal box.

// The caption: the program file's name without its folder, cut before its
// first ".", the first character kept and the rest in lower case
// ("TOOL.EXE" -> "Tool").
QString ErrorBoxCaption(const QString &programFilePath);

// The text: the message, with a "." appended when it is not empty and its
// last character's code is greater than that of ".".
QString ErrorBoxText(const QString &message);

// How the window shows an error box; replaceable so tests can record it.
using ErrorBoxFunction = std::function<void(const QString &caption, const QString &text)>;

// The real one: a modal message box with the stop icon and one OK button.
void ShowModalErrorBox(const QString &caption, const QString &text);
