#pragma once

#include <QPlainTextEdit>

// A text box whose clipboard and drops keep the separators of a line (see
// memotext.h): a copy, cut or drag gives the characters its stand-ins hold,
// and pasted or dropped text gets stand-ins for them, so a line never breaks
// at a U+2028 or U+2029 on its way through the clipboard.
class MemoBox : public QPlainTextEdit
{
    Q_OBJECT

public:
    using QPlainTextEdit::QPlainTextEdit;

protected:
    QMimeData *createMimeDataFromSelection() const override;
    void insertFromMimeData(const QMimeData *source) override;
};
