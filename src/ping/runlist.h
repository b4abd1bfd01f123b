#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

namespace ping {

// A page is pinged with at most this many characters of its line, as a line
// of the URL list is read.
inline constexpr qsizetype MaxPageUrlChars = 4096;

// The pages one run sends, fixed when it starts: the non-blank lines of the
// URL list in its order. Whatever happens to the list in the window during
// the run (an edit, an import, another project loaded) is the next run's.
// The text is held once; a line is a piece of it.
class RunList
{
public:
    RunList() = default;
    // text: lines broken by CR LF, CR or LF, and by separator too when it is
    // not 0 (a text box's own text uses U+2029).
    explicit RunList(QString text, char16_t separator = 0);
    explicit RunList(const QStringList &lines);

    qsizetype size() const { return m_lines.size(); }
    bool isEmpty() const { return m_lines.isEmpty(); }
    // Page i: its line, cut to MaxPageUrlChars.
    QStringView line(qsizetype i) const
    {
        const Piece &piece = m_lines.at(i);
        return {m_text.constData() + piece.start, piece.size < MaxPageUrlChars ? piece.size : MaxPageUrlChars};
    }
    QStringList lines() const;
    // Asks the processor to fetch where page i lies, for a lookup of it a
    // little later (a million pages are more than the caches hold).
    void prefetchLine(qsizetype i) const { __builtin_prefetch(m_lines.constData() + i); }
    // The pages at the given indices, in that order.
    RunList selected(const QList<qsizetype> &indices) const;

    // A line of blanks (or nothing) is no page.
    static bool isBlank(QStringView line);

private:
    struct Piece
    {
        qsizetype start;
        qsizetype size;
    };

    QString m_text;
    QList<Piece> m_lines;
};

} // namespace ping
