#include "app/memotext.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace {

QString toBoxBreaks(QString text)
{
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(u'\r', u'\n');
    return text;
}

class PlainLineBreaks : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        const auto *key = static_cast<QKeyEvent *>(event);
        if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
            || !(key->modifiers() & Qt::ShiftModifier))
            return false;
        QKeyEvent plain(QEvent::KeyPress, key->key(), key->modifiers() & ~Qt::ShiftModifier, key->text(),
                        key->isAutoRepeat(), ushort(key->count()));
        QCoreApplication::sendEvent(watched, &plain);
        return true;
    }
};

} // namespace

QString MemoText(const QPlainTextEdit *memo)
{
    // Raw text: toPlainText() would turn no-break spaces into blanks.
    QString text = memo->document()->toRawText();
    text.replace(QChar::ParagraphSeparator, QLatin1String("\r\n"));
    return text;
}

void SetMemoText(QPlainTextEdit *memo, const QString &text)
{
    memo->setPlainText(toBoxBreaks(text));
}

QStringList MemoLines(const QPlainTextEdit *memo)
{
    QStringList lines;
    const int count = MemoLineCount(memo);
    lines.reserve(count);
    QTextBlock block = memo->document()->firstBlock();
    for (int i = 0; i < count; ++i, block = block.next())
        lines.append(block.text());
    return lines;
}

int MemoLineCount(const QPlainTextEdit *memo)
{
    const QTextDocument *doc = memo->document();
    const int blocks = doc->blockCount();
    return doc->lastBlock().length() <= 1 ? blocks - 1 : blocks;
}

QString MemoLine(const QPlainTextEdit *memo, int index)
{
    if (index < 0 || index >= MemoLineCount(memo))
        return {};
    return memo->document()->findBlockByNumber(index).text().left(MemoLineReadLimit);
}

void AddMemoLine(QPlainTextEdit *memo, const QString &line)
{
    QTextCursor cursor(memo->document());
    cursor.movePosition(QTextCursor::End);
    const bool endsInBreak = memo->document()->lastBlock().length() <= 1;
    const QString piece = toBoxBreaks(line);
    cursor.insertText(endsInBreak ? piece + u'\n' : u'\n' + piece);
}

void UsePlainLineBreaks(QPlainTextEdit *memo)
{
    memo->installEventFilter(new PlainLineBreaks(memo));
}
