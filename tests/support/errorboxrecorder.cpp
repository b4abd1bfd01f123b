/*
 * The callback stores each error in arrival order, with whether a main window was visible at that
 * moment, and texts() returns just the messages.
 */
#include "support/errorboxrecorder.h"

#include <QApplication>
#include <QMainWindow>

std::function<void(const QString &, const QString &)> ErrorBoxRecorder::function()
{
    // Visibility is sampled during the call because it can change afterwards.
    return [this](const QString &caption, const QString &text) {
        bool visible = false;
        for (const QWidget *w : QApplication::topLevelWidgets())
            visible = visible || (qobject_cast<const QMainWindow *>(w) && w->isVisible());
        m_boxes.append({caption, text, visible});
    };
}

QStringList ErrorBoxRecorder::texts() const
{
    QStringList out;
    for (const Box &box : m_boxes)
        out << box.text;
    return out;
}
