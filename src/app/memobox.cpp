#include "app/memobox.h"

#include "app/memotext.h"

#include <QMimeData>
#include <QTextCursor>

QMimeData *MemoBox::createMimeDataFromSelection() const
{
    auto *mime = new QMimeData;
    mime->setText(MemoSelectedText(textCursor()));
    return mime;
}

void MemoBox::insertFromMimeData(const QMimeData *source)
{
    if (isReadOnly() || !source->hasText())
        return;
    QTextCursor cursor = textCursor();
    // InsertMemoText() may insert in several pieces; the edit block makes them one undo step.
    cursor.beginEditBlock();
    InsertMemoText(cursor, source->text());
    cursor.endEditBlock();
    setTextCursor(cursor);
    ensureCursorVisible();
}
