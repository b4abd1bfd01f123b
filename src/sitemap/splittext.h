#pragma once

#include <QByteArray>
#include <QLatin1StringView>
#include <QString>

#include <utility>

namespace sitemap {

// The split text of a document (see ScanSitemapUnits), which goes to
// "tmp.txt". An ASCII document's is kept as its bytes: that is what the
// file holds (ASCII is its own Windows-1252 form), so it costs one byte a
// unit and is written as it stands. Any other document's is decoded text.
class SplitText
{
public:
    SplitText() = default;
    explicit SplitText(QString text)
        : m_text(std::move(text))
    { }
    // ascii holds no byte above 0x7F.
    static SplitText fromAscii(QByteArray ascii)
    {
        SplitText split;
        split.m_ascii = std::move(ascii);
        split.m_isAscii = true;
        return split;
    }

    bool isAscii() const { return m_isAscii; }
    qsizetype size() const { return m_isAscii ? m_ascii.size() : m_text.size(); }
    bool isEmpty() const { return size() == 0; }

    // The text, for the URL list when "tmp.txt" cannot be written.
    QString toString() const { return m_isAscii ? QString::fromLatin1(m_ascii) : m_text; }
    operator QString() const { return toString(); } // NOLINT(google-explicit-constructor): reads as the text it is

    // Writes "tmp.txt" (workspace::SaveScratchLineListFile): the same
    // bytes, straight from the ASCII ones where it has them.
    void saveScratchFile(const QString &path) const;

    friend bool operator==(const SplitText &a, const QString &b)
    {
        return a.m_isAscii ? QLatin1StringView(a.m_ascii) == b : a.m_text == b;
    }
    friend bool operator==(const SplitText &a, const SplitText &b)
    {
        if (a.m_isAscii && b.m_isAscii)
            return a.m_ascii == b.m_ascii;
        return b.m_isAscii ? b == a.m_text : a == b.m_text;
    }

private:
    QString m_text;
    QByteArray m_ascii;
    bool m_isAscii = false;
};

} // namespace sitemap
