#include "ping/pagelastmods.h"

#include <QHash>

namespace ping {

namespace {

struct Pair
{
    QStringView url;
    QStringView value;
};

// One source of known values, looked up page by page in the list's order.
// The list mostly comes in the order the source has (the harvest that
// filled it, the file the last run wrote from it), so each page is first
// compared with the entry after the last one found; only a page that is
// not there looks in a hash, made the first time it is needed, and the
// walk goes on behind what it found.
class Source
{
public:
    explicit Source(QList<Pair> pairs)
        : m_pairs(std::move(pairs))
    { }

    bool isEmpty() const { return m_pairs.isEmpty(); }

    QStringView find(QStringView url)
    {
        if (m_next < m_pairs.size() && m_pairs.at(m_next).url == url)
            return m_pairs.at(m_next++).value;
        if (m_pairs.isEmpty())
            return {};
        if (m_index.isEmpty()) {
            m_index.reserve(m_pairs.size());
            for (qsizetype i = m_pairs.size(); i-- > 0;)
                m_index.insert(m_pairs.at(i).url, i); // the first of equal URLs wins
        }
        const auto hit = m_index.constFind(url);
        if (hit == m_index.cend())
            return {};
        m_next = *hit + 1;
        return m_pairs.at(*hit).value;
    }

private:
    QList<Pair> m_pairs;
    QHash<QStringView, qsizetype> m_index;
    qsizetype m_next = 0;
};

// The harvest's entries that have a value.
QList<Pair> harvestPairs(QStringView list, QStringView values)
{
    QList<Pair> pairs;
    qsizetype at = 0;
    qsizetype valueAt = 0;
    while (at < list.size() && valueAt <= values.size()) {
        qsizetype end = list.indexOf(u'\n', at);
        if (end < 0)
            end = list.size();
        qsizetype valueEnd = values.indexOf(u'\n', valueAt);
        if (valueEnd < 0)
            valueEnd = values.size();
        const QStringView value = values.sliced(valueAt, valueEnd - valueAt).trimmed();
        if (!value.isEmpty())
            pairs.append({list.sliced(at, end - at), value});
        at = end + 1;
        valueAt = valueEnd + 1;
    }
    return pairs;
}

// The lines of "lastmod.txt": the URL up to the first tab, the value behind it.
QList<Pair> filePairs(QStringView text)
{
    QList<Pair> pairs;
    qsizetype at = 0;
    while (at < text.size()) {
        qsizetype end = at;
        while (end < text.size() && text[end] != u'\r' && text[end] != u'\n')
            ++end;
        const QStringView line = text.sliced(at, end - at);
        const qsizetype tab = line.indexOf(u'\t');
        if (tab > 0) {
            const QStringView value = line.sliced(tab + 1).trimmed();
            if (!value.isEmpty())
                pairs.append({line.first(tab), value});
        }
        at = end;
        if (at < text.size() && text[at] == u'\r')
            ++at;
        if (at < text.size() && text[at] == u'\n')
            ++at;
    }
    return pairs;
}

} // namespace

PageLastmods::PageLastmods(const RunList &pages, const HarvestLastmods &harvest, const QString &fileText)
    : m_harvestList(harvest.listText)
    , m_harvestValues(QString::fromUtf8(harvest.values))
    , m_file(fileText)
{
    Source fromHarvest(harvestPairs(m_harvestList, m_harvestValues));
    Source fromFile(filePairs(m_file));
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
