#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

// Stands in for the window's error box: records every box instead of
// showing a modal one. Hand function() to the window's options; the
// recorder must outlive the window.
class ErrorBoxRecorder
{
public:
    struct Box
    {
        QString caption;
        QString text;
        bool windowVisible = false; // a main window was on screen when it came
    };

    std::function<void(const QString &caption, const QString &text)> function();

    QStringList texts() const;
    bool isEmpty() const { return m_boxes.isEmpty(); }
    qsizetype size() const { return m_boxes.size(); }
    const Box &at(qsizetype i) const { return m_boxes.at(i); }
    void clear() { m_boxes.clear(); }

private:
    QList<Box> m_boxes;
};
