#include "app/projectcombobox.h"

#include <QKeyEvent>
#include <QLineEdit>

namespace {

// A key whose text is one or more printable characters; control characters
// (Backspace, Tab, Escape, Return, Ctrl shortcuts) are no completion input.
bool isTypedText(const QKeyEvent *event)
{
    const QString text = event->text();
    if (text.isEmpty())
        return false;
    for (const QChar ch : text) {
        if (!ch.isPrint())
            return false;
    }
    return true;
}

} // namespace

ProjectComboBox::ProjectComboBox(QWidget *parent)
    : QComboBox(parent)
{
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    setCompleter(nullptr);

    // Leaving the field (focus out, Return) is no change of the name: the
    // combo box's own reaction to a finished edit, which makes a listed name
    // of the same text current and reports it as activated, is dropped.
    disconnect(lineEdit(), &QLineEdit::editingFinished, this, nullptr);

    // textEdited comes only from the user's own edits, never from setText().
    connect(lineEdit(), &QLineEdit::textEdited, this, [this] {
        m_choice.reset();
        m_edited = true;
        emit userChanged();
    });
    // activated comes from a choice in the drop-down list, arrow keys or the
    // mouse wheel; the item's text is in the edit by then.
    connect(this, &QComboBox::activated, this, [this](int index) {
        m_choice = itemText(index);
        emit userChanged();
    });
}

QStringList ProjectComboBox::projectNames() const
{
    QStringList names;
    names.reserve(count());
    for (int i = 0; i < count(); ++i)
        names.append(itemText(i));
    return names;
}

void ProjectComboBox::setProjectNames(const QStringList &names)
{
    QLineEdit *edit = lineEdit();
    const QString text = edit->text();
    const int selectionStart = edit->selectionStart();
    const int selectionLength = int(edit->selectedText().size());
    const int cursor = edit->cursorPosition();
    const QString current = currentIndex() >= 0 ? itemText(currentIndex()) : QString();

    // Filling the list moves the current item, and with it the edit's text;
    // the typed text is put back afterwards.
    clear();
    addItems(names);
    setCurrentIndex(current.isNull() ? -1 : int(names.indexOf(current)));
    if (selectionStart >= 0) {
        restoreText(text, selectionStart, selectionLength);
    } else {
        edit->setText(text);
        edit->setCursorPosition(cursor);
    }
}

void ProjectComboBox::restoreText(const QString &text, int selectionStart, int selectionLength)
{
    QLineEdit *edit = lineEdit();
    edit->setText(text);
    edit->setSelection(selectionStart, selectionLength);
}

bool ProjectComboBox::complete(const QString &typed)
{
    QLineEdit *edit = lineEdit();
    const QString search = (edit->hasSelectedText() ? edit->text().left(edit->selectionStart()) : edit->text()) + typed;
    for (int i = 0; i < count(); ++i) {
        const QString name = itemText(i);
        if (!name.startsWith(search, Qt::CaseInsensitive))
            continue;
        // The current item follows the completion so arrow keys go on from
        // it; setting it puts the item's own text in, so the text is set
        // after it.
        setCurrentIndex(i);
        restoreText(search + name.mid(search.size()), int(search.size()), int(name.size() - search.size()));
        const bool moved = m_choice != name;
        m_choice = name;
        if (moved)
            emit userChanged();
        return true;
    }
    return false;
}

void ProjectComboBox::keyPressEvent(QKeyEvent *event)
{
    if (isTypedText(event) && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        && complete(event->text())) {
        event->accept();
        return;
    }
    if (event->key() != Qt::Key_Backspace) {
        QComboBox::keyPressEvent(event);
        return;
    }
    // Backspace is a change of its own even where it removes nothing (an
    // empty field, the cursor at the start): it runs the change once.
    m_choice.reset();
    m_edited = false;
    QComboBox::keyPressEvent(event);
    // The edit's signal, handled above, sets m_edited during the call.
    // cppcheck-suppress knownConditionTrueFalse
    if (!m_edited)
        emit userChanged();
}
