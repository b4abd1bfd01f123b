#pragma once

#include <QComboBox>

#include <optional>

// The project name field: an editable drop-down list of project names.
// userChanged() fires for every change the user makes and for nothing the
// program does:
// - every edit of the typed text (a typed character that is not completed,
//   Delete, cut, paste, undo);
// - every Backspace, also one that removes nothing;
// - every choice of a listed name, by mouse or by arrow keys (the name is in
//   the text before the signal);
// - an automatic completion, but only when it moves to another listed name
//   than the one chosen or completed to before.
// A typed character is completed when the typed text (or the part before the
// selection) followed by it begins a listed name, compared without regard to
// case: the text becomes that search text plus the rest of the first such
// name, with the rest selected. Leaving the field (Tab, a click elsewhere,
// Return) never fires it, whatever the text names.
class ProjectComboBox : public QComboBox
{
    Q_OBJECT

public:
    explicit ProjectComboBox(QWidget *parent = nullptr);

    QStringList projectNames() const;
    // Replaces the list and keeps the typed text and its selection.
    void setProjectNames(const QStringList &names);

signals:
    void userChanged();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    bool complete(const QString &typed);
    void restoreText(const QString &text, int selectionStart, int selectionLength);

    // The listed name last chosen or completed to; cleared by every edit.
    std::optional<QString> m_choice;
    // Set by an edit of the typed text; tells whether a Backspace edited.
    bool m_edited = false;
};
