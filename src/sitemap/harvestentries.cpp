/*
 * Gathers a document's page addresses into one LF-separated text buffer, with a parallel buffer
 * holding one lastmod line per page. Both buffers are oversized while being filled; the used
 * counters mark where real data ends, and takePages() cuts them to that. Pages inside an element
 * get their lastmod lines only when it ends, so takePages() closes an open element before cutting.
 */
#include "sitemap/harvestentries.h"

#include "common/apperror.h"
#include "sitemap/entryaddress.h"
#include "sitemap/harvestscan.h"
#include "sitemap/lastmod.h"

#include <algorithm>

namespace sitemap {

namespace {

bool isAscii(QStringView text)
{
    for (const QChar c : text) {
        if (c.unicode() > 0x7F)
            return false;
    }
    return true;
}

bool hasBlank(QStringView text)
{
    for (const QChar c : text) {
        if (c.isSpace())
            return true;
    }
    return false;
}

} // namespace

HarvestEntries::HarvestEntries(QUrl base, qsizetype maxEntries)
    : m_base(std::move(base))
    , m_maxEntries(maxEntries)
{ }

void HarvestEntries::checkRoom() const
{
    // Runs before the new entry is counted: with a limit of 3, the third entry finds met() at 2
    // and passes, the fourth throws.
    if (met() >= m_maxEntries)
        throw AppError(TooManyEntriesText(m_maxEntries), AppError::Kind::Limit);
}

void HarvestEntries::expectDocument(qsizetype units)
{
    // The extra unit is for the LF after a last address that has no line break of its own.
    if (m_pages.text.size() < units + 1)
        m_pages.text.resize(units + 1);
}

void HarvestEntries::appendPage(QStringView address)
{
    const qsizetype need = m_textUsed + address.size() + 1;
    // Grows by half at least, so repeated appends stay cheap: at size 10,000 with 9,990 used, a
    // 40-unit address needs 10,031 and gets 15,000.
    if (need > m_pages.text.size())
        m_pages.text.resize(std::max({need, m_pages.text.size() + m_pages.text.size() / 2, qsizetype(4096)}));
    // Taken after the resize, which may move the buffer.
    char16_t *o = reinterpret_cast<char16_t *>(m_pages.text.data()) + m_textUsed;
    o = std::copy(address.utf16(), address.utf16() + address.size(), o);
    *o = u'\n';
    m_textUsed = need;
    ++m_pages.count;
    if (m_elementFirstPage < 0) { // an element's pages get theirs when it ends
        // endElement() leaves the size set, so without this reset a page outside an element would
        // inherit the previous element's lastmod.
        m_lastmodSize = 0;
        appendLastmodLine();
    }
}

void HarvestEntries::appendLastmodLine()
{
    const qsizetype need = m_lastmodsUsed + m_lastmodSize + 1;
    if (need > m_pages.lastmods.size())
        m_pages.lastmods.resize(std::max({need, m_pages.lastmods.size() * 2, qsizetype(4096)}));
    char *o = m_pages.lastmods.data() + m_lastmodsUsed;
    // The size alone tells which buffer holds the value; size 0 copies nothing and leaves an empty
    // line.
    const char *value = m_lastmodSize <= MaxInlineLastmodBytes ? m_lastmod.data() : m_longLastmod.constData();
    o = std::copy(value, value + m_lastmodSize, o);
    *o = '\n';
    m_lastmodsUsed = need;
}

void HarvestEntries::add(EntryPlace place, QStringView text)
{
    checkRoom();
    // Most pages are absolute and taken as written, without a copy.
    if (place == EntryPlace::Page && IsAbsoluteHttpAddress(text)) {
        appendPage(text);
        return;
    }
    const std::optional<QString> address = ResolveEntryAddress(m_base, text);
    if (place == EntryPlace::Page) {
        if (address)
            appendPage(*address);
        else
            ++skipped;
        return;
    }
    if (address)
        sitemaps.append(*address);
    else
        badSitemaps.append(text.toString());
}

void HarvestEntries::addLine(QStringView line)
{
    checkRoom();
    if (IsAbsoluteHttpAddress(line) && !hasBlank(line))
        appendPage(line);
    else
        ++skipped;
}

void HarvestEntries::addBroken(EntryPlace place, QStringView raw)
{
    checkRoom();
    if (place == EntryPlace::Page) {
        ++skipped;
        return;
    }
    badSitemaps.append(raw.trimmed().toString());
}

void HarvestEntries::setLastmod(QStringView value)
{
    if (m_elementFirstPage < 0 || m_lastmodSize > 0)
        return;
    value = value.trimmed();
    if (value.isEmpty() || !isAscii(value))
        return;
    // A named local, because the view passed on points into its bytes.
    const QByteArray latin1 = value.toLatin1();
    setLastmod(QLatin1StringView(latin1));
}

void HarvestEntries::setLastmod(QLatin1StringView value)
{
    if (m_elementFirstPage < 0 || m_lastmodSize > 0)
        return;
    if (!value.isEmpty() && (value.front().unicode() <= 0x20 || value.back().unicode() <= 0x20))
        value = value.trimmed();
    const qsizetype size = value.size();
    // Chosen by the new value's size, yet read only if that equals the kept size, so it is then
    // the buffer last written.
    const char *kept = size <= MaxInlineLastmodBytes ? m_lastmod.data() : m_longLastmod.constData();
    // Many pages of a sitemap share their lastmod: the one read before is
    // not read again.
    if (size > 0 && size == m_keptLastmodSize && std::equal(value.begin(), value.end(), kept)) {
        m_lastmodSize = size;
        return;
    }
    // An unreadable value leaves both sizes alone, so a later lastmod in the element can still
    // count and the kept one stays comparable.
    if (size == 0 || std::any_of(value.begin(), value.end(), [](char c) { return uchar(c) > 0x7F; })
        || !IsReadableLastmod(value))
        return;
    if (size <= MaxInlineLastmodBytes)
        std::copy(value.begin(), value.end(), m_lastmod.begin());
    else
        m_longLastmod = QByteArray(value.data(), size);
    m_lastmodSize = m_keptLastmodSize = size;
}

PageList HarvestEntries::takePages()
{
    // Writes the lastmod lines still owed, so it must precede the truncation.
    endElement();
    m_pages.text.truncate(m_textUsed);
    m_pages.lastmods.truncate(m_lastmodsUsed);
    m_textUsed = m_lastmodsUsed = 0;
    return std::move(m_pages);
}

} // namespace sitemap
