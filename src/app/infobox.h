#pragma once

#include <QString>

#include <functional>

// How the window tells the user something that is no error; replaceable so
// tests can record it.
using InfoBoxFunction = std::function<void(const QString &caption, const QString &text)>;

// The real one: a modal message box with the information icon and one OK
// button.
void ShowModalInfoBox(const QString &caption, const QString &text);
