#include "ping/pagelastmods.h"

#include <QHash>

namespace ping {

namespace {

struct Pair
{
    QStringView url;
    QStringView value;
};

// The harvest's entries that have a value, one after the other: its list
// and its values line by line in step.
class HarvestPairs
{
public:
    HarvestPairs(QStringView list, QStringView values)
        : m_list(list)
        , m_values(values)
    { }

    bool next(Pair &pair)
    {
        while (m_at < m_list.size() && m_valueAt <= m_values.size()) {
            qsizetype end = m_list.indexOf(u'\n', m_at);
            if (end < 0)
                end = m_list.size();
            qsizetype valueEnd = m_values.indexOf(u'\n', m_valueAt);
            if (valueEnd < 0)
                valueEnd = m_values.size();
            const QStringView value = m_values.sliced(m_valueAt, valueEnd - m_valueAt).trimmed();
            const QStringView url = m_list.sliced(m_at, end - m_at);
            m_at = end + 1;
            m_valueAt = valueEnd + 1;
            if (!value.isEmpty()) {
                pair = {url, value};
                return true;
            }
        }
        return false;
    }

private:
    QStringView m_list;
    QStringView m_values;
    qsizetype m_at = 0;
    qsizetype m_valueAt = 0;
};

// The lines of "lastmod.txt" that have a value, one after the other: the
// URL up to the first tab, the value behind it.
class FilePairs
{
public:
    explicit FilePairs(QStringView text)
        : m_text(text)
    { }

    bool next(Pair &pair)
    {
        while (m_at < m_text.size()) {
            qsizetype end = m_at;
            while (end < m_text.size() && m_text[end] != u'\r' && m_text[end] != u'\n')
                ++end;
            const QStringView line = m_text.sliced(m_at, end - m_at);
            m_at = end;
            if (m_at < m_text.size() && m_text[m_at] == u'\r')
                ++m_at;
            if (m_at < m_text.size() && m_text[m_at] == u'\n')
                ++m_at;
            const qsizetype tab = line.indexOf(u'\t');
            if (tab > 0) {
                const QStringView value = line.sliced(tab + 1).trimmed();
                if (!value.isEmpty()) {
                    pair = {line.first(tab), value};
                    return true;
                }
            }
        }
        return false;
    }

private:
    QStringView m_text;
    qsizetype m_at = 0;
};

// One source of known values, looked up page by page in the list's order.
// The list mostly comes in the order the source has (the harvest that
// filled it, the file the last run wrote from it), so each page is first
// compared with the entry after the last one found, read from the text
// only then; only a page that is not there makes all entries and a hash
// of them, once, and the walk goes on behind what it found.
template<typename Pairs>
class Source
{
public:
    explicit Source(Pairs pairs)
        : m_read(pairs)
        , m_start(std::move(pairs))
    { }

    // Whether the source holds no value at all; asked before the first find.
    bool isEmpty()
    {
        if (!m_hasNext && m_consumed == 0 && !m_indexed)
            m_hasNext = m_read.next(m_next);
        return !m_hasNext && m_consumed == 0;
    }

    QStringView find(QStringView url)
    {
        if (!m_indexed) {
            if (!m_hasNext)
                m_hasNext = m_read.next(m_next);
            if (m_hasNext && m_next.url == url) {
                m_hasNext = false;
                ++m_consumed;
                return m_next.value;
            }
            if (!m_hasNext && m_consumed == 0)
                return {}; // the source has no entry
            index();
        }
        if (m_nextAt < m_pairs.size() && m_pairs.at(m_nextAt).url == url)
            return m_pairs.at(m_nextAt++).value;
        const auto hit = m_index.constFind(url);
        if (hit == m_index.cend())
            return {};
        m_nextAt = *hit + 1;
        return m_pairs.at(*hit).value;
    }

private:
    void index()
    {
        m_indexed = true;
        Pair pair;
        while (m_start.next(pair))
            m_pairs.append(pair);
        m_index.reserve(m_pairs.size());
        for (qsizetype i = m_pairs.size(); i-- > 0;)
            m_index.insert(m_pairs.at(i).url, i); // the first of equal URLs wins
        m_nextAt = m_consumed;
    }

    Pairs m_read; // the walk in step
    Pairs m_start; // the same from the start, for the index
    Pair m_next;
    bool m_hasNext = false;
    bool m_indexed = false;
    qsizetype m_consumed = 0;
    QList<Pair> m_pairs;
    QHash<QStringView, qsizetype> m_index;
    qsizetype m_nextAt = 0;
};

} // namespace

PageLastmods::PageLastmods(const RunList &pages, const HarvestLastmods &harvest, const QString &fileText)
    : m_harvestList(harvest.listText)
    , m_harvestValues(QString::fromUtf8(harvest.values))
    , m_file(fileText)
{
    Source fromHarvest{HarvestPairs(m_harvestList, m_harvestValues)};
    Source fromFile{FilePairs(m_file)};
    // Without a known value every page has none: no list of empty values.
    if (fromHarvest.isEmpty() && fromFile.isEmpty())
        return;
    m_values.reserve(pages.size());
    for (qsizetype i = 0; i < pages.size(); ++i) {
        const QStringView url = pages.line(i);
        QStringView known = fromHarvest.find(url);
        if (known.isEmpty())
            known = fromFile.find(url);
        m_values.append(known);
    }
}

QString PageLastmods::fileText(const RunList &pages) const
{
    qsizetype length = 0;
    for (qsizetype i = 0; i < m_values.size(); ++i) {
        if (!m_values.at(i).isEmpty())
            length += pages.line(i).size() + m_values.at(i).size() + 3;
    }
    QString text;
    text.reserve(length);
    for (qsizetype i = 0; i < m_values.size(); ++i) {
        // A tab ends the URL of a line: a page holding one cannot be kept.
        if (m_values.at(i).isEmpty() || pages.line(i).contains(u'\t'))
            continue;
        text += pages.line(i);
        text += u'\t';
        text += m_values.at(i);
        text += u"\r\n";
    }
    return text;
}

} // namespace ping
