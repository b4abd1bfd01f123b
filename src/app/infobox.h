#pragma once

#include <QString>

#include <functional>

class QWidget;

// How the window tells the user something that is no error, in place of the
// real box, so tests can record it.
using InfoBoxFunction = std::function<void(const QString &caption, const QString &text)>;

// The real one: a modal message box with the information icon and one OK
// button, over parent (see ShowModalErrorBox).
void ShowModalInfoBox(QWidget *parent, const QString &caption, const QString &text);
