#pragma once

#include <QComboBox>

// The project name field: an editable drop-down whose userChanged() fires
// only for changes the user makes (edits, choices, completion), never for
// texts or items the program sets.
class ProjectComboBox : public QComboBox
{
    Q_OBJECT

public:
    explicit ProjectComboBox(QWidget *parent = nullptr);

signals:
    void userChanged();
};
