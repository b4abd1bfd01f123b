#pragma once

#include "common/limits.h"
#include "sitemap/pagelist.h"

#include <QString>
#include <QStringList>
#include <QUrl>

#include <array>

namespace sitemap {

// What an entry of a document stands for: a page for the URL list, or a
// sitemap to load and harvest in its turn.
enum class EntryPlace {
    Page,
    Sitemap,
};

// Collects the entries of one document as its reader finds them: each one
// checked and resolved (ResolveEntryAddress), a page straight into the page
// list with the lastmod of the element that holds it, a sitemap into its
// list. An entry that names no address is left out and counted.
class HarvestEntries
{
public:
    // base: the address of the document (see EntryBase), empty for a local
    // file. More than maxEntries entries, kept or left out, throw AppError
    // (kind Limit).
    explicit HarvestEntries(QUrl base = {}, qsizetype maxEntries = MaxHarvestEntries);

    // Makes room for the pages of a document of this many units: their text
    // is never longer but for resolved entries (the room not written costs
    // no memory).
    void expectDocument(qsizetype units);

    // An entry's text, decoded, trimmed and on one line.
    void add(EntryPlace place, QStringView text);
    // A line of a text sitemap: a page when it is an absolute http or https
    // address without blanks in it, else left out and counted.
    void addLine(QStringView line);
    // An element that held something, but no text that could be an address
    // (only markup, a reference that names nothing); raw is what it held.
    void addBroken(EntryPlace place, QStringView raw);

    // The element that holds entries and their lastmod (a <url>, an Atom
    // <entry>, an RSS <item>) begins or ends. A lastmod applies to the pages
    // added within the element, before it and after it; the first readable
    // one counts.
    void beginElement()
    {
        if (m_elementFirstPage >= 0)
            endElement();
        m_elementFirstPage = m_pages.count;
        m_lastmodSize = 0;
    }
    void endElement()
    {
        if (m_elementFirstPage < 0)
            return;
        for (qsizetype i = m_elementFirstPage; i < m_pages.count; ++i)
            appendLastmodLine();
        m_elementFirstPage = -1;
    }
    void setLastmod(QStringView value);
    void setLastmod(QLatin1StringView value);

    // The pages, with a lastmod line for each; the element still open ends.
    PageList takePages();

    QStringList sitemaps; // resolved, in document order
    QStringList badSitemaps; // sitemap entries that name no address, as written
    qsizetype skipped = 0; // page entries left out

    qsizetype pageCount() const { return m_pages.count; }
    // Every entry met, kept or not.
    qsizetype met() const { return m_pages.count + sitemaps.size() + badSitemaps.size() + skipped; }

private:
    // A lastmod as short as nearly all are is kept without memory of its own.
    static constexpr qsizetype MaxInlineLastmodBytes = 48;

    void appendPage(QStringView address);
    void appendLastmodLine();
    void checkRoom() const;

    QUrl m_base;
    qsizetype m_maxEntries;
    // The pages; the text and the lastmods are written to the used size
    // through the room made beforehand, so a page costs two copies and not
    // four calls. The lastmod lines of the open element's pages are still
    // missing.
    PageList m_pages;
    qsizetype m_textUsed = 0;
    qsizetype m_lastmodsUsed = 0;
    qsizetype m_elementFirstPage = -1; // m_pages.count when the element began; -1 outside one
    std::array<char, MaxInlineLastmodBytes> m_lastmod{}; // the element's lastmod once read ...
    QByteArray m_longLastmod; // ... or this when it is longer
    qsizetype m_lastmodSize = 0; // 0: the element has none (yet)
    qsizetype m_keptLastmodSize = 0; // the last one read, still in m_lastmod or m_longLastmod
};

} // namespace sitemap
