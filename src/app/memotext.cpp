#include "app/memotext.h"

#include <QAbstractTextDocumentLayout>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextObjectInterface>

#include <array>
#include <cstring>

#if defined(__SSE2__)
#    include <emmintrin.h>
#endif

namespace {

// Characters of a line that the text box itself would take as a line break
// (U+2029, and the two frame marks U+FDD0, U+FDD1) or show as one (U+2028).
// In the box each stands as an object replacement character whose object
// type says which one it is; a real U+FFFC keeps a plain format, so reading
// the box back is exact.
constexpr std::array<char16_t, 4> BoxBreakChars = {0x2028, 0x2029, 0xFDD0, 0xFDD1};
constexpr int StandInObjectType = QTextFormat::UserObject + 0x2028; // + index in BoxBreakChars
constexpr char16_t StandInChar = QChar::ObjectReplacementCharacter;
constexpr char16_t BoxParagraph = QChar::ParagraphSeparator;
// The stand-in shows the character's code in a small frame.
constexpr qreal StandInFontScale = 0.7;
constexpr qreal StandInPadding = 2.0;

int boxBreakIndex(char16_t ch)
{
    if (ch < 0x2028)
        return -1;
    for (int i = 0; i < int(BoxBreakChars.size()); ++i) {
        if (BoxBreakChars[i] == ch)
            return i;
    }
    return -1;
}

// Does the box need something other than the character itself here?
inline bool needsBoxForm(char16_t ch)
{
    return ch == u'\r' || (ch >= 0x2028 && boxBreakIndex(ch) >= 0);
}

// From i on, the first character that may need the box's form (a CR, or
// one at or above U+2028); n when there is none. Eight at a time where SSE2
// is there: a list of a million lines holds none of them.
qsizetype firstBoxFormCandidate(const char16_t *s, qsizetype i, qsizetype n)
{
#if defined(__SSE2__)
    const __m128i cr = _mm_set1_epi16('\r');
    const __m128i belowBreaks = _mm_set1_epi16(static_cast<short>(0x2027));
    for (; n - i >= 8; i += 8) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + i));
        // Above 0x2027: the unsigned difference is not zero.
        const __m128i high = _mm_xor_si128(_mm_cmpeq_epi16(_mm_subs_epu16(v, belowBreaks), _mm_setzero_si128()),
                                           _mm_set1_epi16(-1));
        if (_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi16(v, cr), high)) != 0)
            break;
    }
#endif
    for (; i < n; ++i) {
        if (s[i] == u'\r' || s[i] >= 0x2028)
            return i;
    }
    return n;
}

struct StandIn
{
    qsizetype position; // in the box text
    int index; // in BoxBreakChars
};

struct BoxText
{
    QString text;
    QList<StandIn> standIns;
};

// Line-list text -> the box's text: CR LF and lone CR become "\n", the
// characters above become stand-ins. One pass that copies whole runs; a text
// with nothing to change is passed on as it is.
BoxText toBoxText(const QString &text)
{
    const auto *s = reinterpret_cast<const char16_t *>(text.constData());
    const qsizetype n = text.size();
    qsizetype i = firstBoxFormCandidate(s, 0, n);
    while (i < n && !needsBoxForm(s[i]))
        i = firstBoxFormCandidate(s, i + 1, n);
    if (i == n)
        return {text, {}};

    BoxText box;
    box.text.resize(n); // never longer than the input
    auto *out = reinterpret_cast<char16_t *>(box.text.data());
    qsizetype o = 0;
    qsizetype runStart = 0;
    for (; i < n; ++i) {
        const char16_t ch = s[i];
        if (!needsBoxForm(ch))
            continue;
        std::memcpy(out + o, s + runStart, size_t(i - runStart) * sizeof(char16_t));
        o += i - runStart;
        if (ch == u'\r') {
            if (i + 1 < n && s[i + 1] == u'\n')
                ++i;
            out[o++] = u'\n';
        } else {
            box.standIns.append({o, boxBreakIndex(ch)});
            out[o++] = StandInChar;
        }
        runStart = i + 1;
    }
    std::memcpy(out + o, s + runStart, size_t(n - runStart) * sizeof(char16_t));
    o += n - runStart;
    box.text.truncate(o);
    return box;
}

class StandInPainter : public QObject, public QTextObjectInterface
{
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)

public:
    using QObject::QObject;

    QSizeF intrinsicSize(QTextDocument *doc, int, const QTextFormat &format) override
    {
        const QFontMetricsF metrics(smallFont(doc));
        const QFontMetricsF line(doc->defaultFont());
        return {metrics.horizontalAdvance(label(format)) + 2 * StandInPadding, line.ascent()};
    }

    void drawObject(QPainter *painter, const QRectF &rect, QTextDocument *doc, int, const QTextFormat &format) override
    {
        painter->save();
        painter->setFont(smallFont(doc));
        painter->setPen(QPen(painter->pen().color(), 0, Qt::DotLine));
        painter->drawRect(rect.adjusted(0.5, 0.5, -0.5, -0.5));
        painter->setPen(QPen(painter->pen().color()));
        painter->drawText(rect, Qt::AlignCenter, label(format));
        painter->restore();
    }

private:
    static QFont smallFont(const QTextDocument *doc)
    {
        QFont font = doc->defaultFont();
        font.setPointSizeF(font.pointSizeF() * StandInFontScale);
        return font;
    }
    static QString label(const QTextFormat &format)
    {
        const int index = format.objectType() - StandInObjectType;
        return QString::number(BoxBreakChars.at(size_t(index)), 16).toUpper();
    }
};

QTextCharFormat standInFormat(int index)
{
    QTextCharFormat format;
    format.setObjectType(StandInObjectType + index);
    return format;
}

void ensureStandInPainter(QTextDocument *doc)
{
    if (doc->findChild<StandInPainter *>(QString(), Qt::FindDirectChildrenOnly))
        return;
    auto *painter = new StandInPainter(doc);
    for (int i = 0; i < int(BoxBreakChars.size()); ++i)
        doc->documentLayout()->registerHandler(StandInObjectType + i, painter);
}

// The character a stand-in holds, or U+FFFC itself for a plain one.
char16_t standInOriginal(const QTextCharFormat &format)
{
    const int index = format.objectType() - StandInObjectType;
    return index >= 0 && index < int(BoxBreakChars.size()) ? BoxBreakChars.at(size_t(index)) : StandInChar;
}

// A block's text with its stand-ins read back.
QString lineText(const QTextBlock &block)
{
    QString text = block.text();
    if (!text.contains(QChar(StandInChar)))
        return text;
    const int start = block.position();
    for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        const char16_t original = standInOriginal(fragment.charFormat());
        if (original == StandInChar)
            continue;
        for (int k = 0; k < fragment.length(); ++k) {
            QChar &ch = text[fragment.position() - start + k];
            if (ch == QChar(StandInChar))
                ch = QChar(original);
        }
    }
    return text;
}

} // namespace

void InsertMemoText(QTextCursor &cursor, const QString &text)
{
    const BoxText box = toBoxText(text);
    if (!box.standIns.isEmpty())
        ensureStandInPainter(cursor.document());
    qsizetype from = 0;
    for (const StandIn &standIn : box.standIns) {
        if (standIn.position > from)
            cursor.insertText(box.text.sliced(from, standIn.position - from));
        cursor.insertText(QString(QChar(StandInChar)), standInFormat(standIn.index));
        from = standIn.position + 1;
    }
    if (from < box.text.size())
        cursor.insertText(box.text.sliced(from));
}

namespace {

bool holdsBoxBreakChar(const QString &text)
{
    for (const QChar ch : text) {
        if (boxBreakIndex(ch.unicode()) >= 0)
            return true;
    }
    return false;
}

} // namespace

QString MemoSelectedText(const QTextCursor &cursor)
{
    QString selected = cursor.selectedText();
    if (!selected.contains(QChar(StandInChar))) {
        for (QChar &ch : selected) {
            if (ch == QChar(BoxParagraph))
                ch = u'\n';
        }
        return selected;
    }
    const int start = cursor.selectionStart();
    const int end = cursor.selectionEnd();
    QString text;
    bool first = true;
    for (QTextBlock block = cursor.document()->findBlock(start); block.isValid() && block.position() <= end;
         block = block.next()) {
        if (!first)
            text.append(u'\n');
        first = false;
        const int from = qMax(start - block.position(), 0);
        const int to = qMin(end - block.position(), block.length() - 1);
        text.append(QStringView(lineText(block)).sliced(from, to - from));
    }
    return text;
}

namespace {

class PlainLineBreaks : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        auto *memo = qobject_cast<QPlainTextEdit *>(watched);
        const auto *key = static_cast<QKeyEvent *>(event);
        if (memo && !memo->isReadOnly() && holdsBoxBreakChar(key->text())) {
            // Typed characters of a line that the box would take as breaks
            // go in as stand-ins.
            QTextCursor cursor = memo->textCursor();
            cursor.beginEditBlock();
            InsertMemoText(cursor, key->text());
            cursor.endEditBlock();
            memo->setTextCursor(cursor);
            return true;
        }
        // Shift+Return would put a soft line separator into the text.
        if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) || !(key->modifiers() & Qt::ShiftModifier))
            return false;
        QKeyEvent plain(QEvent::KeyPress, key->key(), key->modifiers() & ~Qt::ShiftModifier, key->text(),
                        key->isAutoRepeat(), ushort(key->count()));
        QCoreApplication::sendEvent(watched, &plain);
        return true;
    }
};

} // namespace

std::optional<QString> MemoSeparatedText(const QPlainTextEdit *memo)
{
    static_assert(MemoLineSeparator == BoxParagraph);
    // Raw text: toPlainText() would turn no-break spaces into blanks. In it
    // every U+2029 is a block break, since a block holds none; a U+FFFC may
    // stand for one.
    QString text = memo->document()->toRawText();
    if (text.contains(QChar(StandInChar)))
        return std::nullopt;
    return text;
}

QString MemoText(const QPlainTextEdit *memo)
{
    const QTextDocument *doc = memo->document();
    std::optional<QString> separated = MemoSeparatedText(memo);
    if (!separated) {
        // Only boxes holding U+FFFC come here: read block by block.
        QString lines;
        lines.reserve(doc->characterCount() + doc->blockCount());
        for (QTextBlock block = doc->firstBlock(); block.isValid(); block = block.next()) {
            if (block != doc->firstBlock())
                lines.append(u"\r\n");
            lines.append(lineText(block));
        }
        return lines;
    }
    QString text = std::move(*separated);
    const qsizetype n = text.size();
    const qsizetype breaks = doc->blockCount() - 1;
    if (breaks == 0)
        return text;
    // In place, one pass from the end: each break grows by one character.
    // Growing the raw text takes no second copy of it.
    text.resize(n + breaks);
    auto *d = reinterpret_cast<char16_t *>(text.data());
    qsizetype o = n + breaks;
    for (qsizetype i = n; i-- > 0;) {
        const char16_t ch = d[i];
        if (ch == BoxParagraph) {
            d[--o] = u'\n';
            d[--o] = u'\r';
        } else {
            d[--o] = ch;
        }
    }
    return text;
}

void SetMemoText(QPlainTextEdit *memo, const QString &text)
{
    BoxText box = toBoxText(text);
    memo->setPlainText(box.text);
    if (box.standIns.isEmpty())
        return;
    QTextDocument *doc = memo->document();
    ensureStandInPainter(doc);
    // setPlainText() began a fresh undo history; marking the stand-ins is no
    // step the user could undo.
    doc->setUndoRedoEnabled(false);
    QTextCursor cursor(doc);
    for (const StandIn &standIn : box.standIns) {
        cursor.setPosition(int(standIn.position));
        cursor.setPosition(int(standIn.position) + 1, QTextCursor::KeepAnchor);
        cursor.setCharFormat(standInFormat(standIn.index));
    }
    doc->setUndoRedoEnabled(true);
}

QStringList MemoLines(const QPlainTextEdit *memo)
{
    QStringList lines;
    const int count = MemoLineCount(memo);
    lines.reserve(count);
    QTextBlock block = memo->document()->firstBlock();
    for (int i = 0; i < count; ++i, block = block.next())
        lines.append(lineText(block));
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
    return lineText(memo->document()->findBlockByNumber(index)).left(MemoLineReadLimit);
}

void AddMemoLine(QPlainTextEdit *memo, const QString &line)
{
    // A box shown at its end follows the new line, as a log does; one
    // scrolled up stays where the user is reading.
    QScrollBar *bar = memo->verticalScrollBar();
    const bool atEnd = bar->value() >= bar->maximum();

    QTextCursor cursor(memo->document());
    cursor.movePosition(QTextCursor::End);
    const bool endsInBreak = memo->document()->lastBlock().length() <= 1;
    cursor.beginEditBlock();
    if (!endsInBreak)
        cursor.insertText(QStringLiteral("\n"));
    InsertMemoText(cursor, line);
    if (endsInBreak)
        cursor.insertText(QStringLiteral("\n"));
    cursor.endEditBlock();

    if (atEnd)
        bar->setValue(bar->maximum());
}

void UsePlainLineBreaks(QPlainTextEdit *memo)
{
    memo->installEventFilter(new PlainLineBreaks(memo));
}

#include "memotext.moc"
