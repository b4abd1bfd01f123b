#include "app/errorbox.h"

#include <QMessageBox>

QString ErrorBoxCaption(const QString &programFilePath)
{
    QString name = programFilePath;
    const qsizetype slash = std::max(name.lastIndexOf(u'/'), name.lastIndexOf(u'\\'));
    name = name.mid(slash + 1);
    const qsizetype dot = name.indexOf(u'.');
    if (dot >= 0)
        name.truncate(dot);
    if (name.isEmpty())
        return name;
    return name.left(1) + name.mid(1).toLower();
}

namespace {

bool isShownAsQuestionMark(QChar ch)
{
    return ch.category() == QChar::Other_Control || ch == QChar::LineSeparator || ch == QChar::ParagraphSeparator;
}

// Every control character becomes "?", but a CR LF pair stays a break.
QString printable(const QString &text)
{
    QString out = text;
    for (qsizetype i = 0; i < out.size(); ++i) {
        if (out.at(i) == u'\r' && i + 1 < out.size() && out.at(i + 1) == u'\n') {
            ++i;
            continue;
        }
        if (isShownAsQuestionMark(out.at(i)))
            out[i] = u'?';
    }
    return out;
}

// A line longer than MaxErrorBoxChars: its head and its end around "…",
// each one shorter where its cut would split a surrogate pair.
QString cut(QStringView line)
{
    qsizetype head = ErrorBoxHeadChars;
    if (line.at(head - 1).isHighSurrogate())
        --head;
    qsizetype tail = MaxErrorBoxChars - ErrorBoxHeadChars;
    if (line.at(line.size() - tail).isLowSurrogate())
        --tail;
    return line.first(head) + u'\u2026' + line.last(tail);
}

} // namespace

QString ErrorBoxText(const QString &message)
{
    const QString breakText = QStringLiteral("\r\n");
    QString out;
    bool linesCut = false;
    qsizetype lines = 0;
    for (const QStringView line : QStringView(message).split(breakText)) {
        if (lines == MaxErrorBoxLines) {
            out += breakText + u'\u2026';
            linesCut = true;
            break;
        }
        if (lines++ > 0)
            out += breakText;
        out += line.size() > MaxErrorBoxChars ? cut(line) : line.toString();
    }
    // A text that ends in "…" (a list left open) is complete as it stands.
    if (!linesCut && !out.isEmpty() && out.back().unicode() > u'.' && out.back() != u'\u2026')
        out += u'.';
    return printable(out);
}

std::unique_ptr<QMessageBox> CreateErrorBox(QWidget *parent, const QString &caption, const QString &text)
{
    // Application-modal either way (exec() makes it so).
    auto box = std::make_unique<QMessageBox>(QMessageBox::Critical, caption, text, QMessageBox::Ok, parent);
    // A server's text that looks like HTML must not be laid out as such.
    box->setTextFormat(Qt::PlainText);
    return box;
}

void ShowModalErrorBox(QWidget *parent, const QString &caption, const QString &text)
{
    CreateErrorBox(parent, caption, text)->exec();
}
