#include "ping/changedonly.h"

#include "sitemap/lastmod.h"
#include "workspace/runrecord.h"

#include <QHash>

#include <array>
#include <bit>
#include <cstring>
#include <optional>

#if defined(__SSE2__)
#    include <emmintrin.h>
#endif

using namespace Qt::StringLiterals;

namespace ping {

namespace {

// A URL's hash over its UTF-8 bytes, eight at a time. The pages are text
// and the record is UTF-8: an ASCII page is hashed from its code units
// narrowed to bytes, which are its UTF-8, without making them.
constexpr quint64 HashMultiplier = 0x9E3779B97F4A7C15ULL;
constexpr quint64 HashFinalMultiplier = 0xFF51AFD7ED558CCDULL;
constexpr int WordBytes = 8;

quint64 mixWord(quint64 h, quint64 word)
{
    return std::rotl((h ^ word) * HashMultiplier, 31);
}

quint64 finish(quint64 h, qsizetype size)
{
    h ^= quint64(size);
    h ^= h >> 33;
    h *= HashFinalMultiplier;
    return h ^ (h >> 29);
}

quint64 hashBytes(const char *p, qsizetype n)
{
    quint64 h = 0;
    qsizetype i = 0;
    for (; i + WordBytes <= n; i += WordBytes) {
        quint64 word = 0;
        std::memcpy(&word, p + i, WordBytes);
        h = mixWord(h, word);
    }
    if (i < n) {
        quint64 word = 0;
        std::memcpy(&word, p + i, size_t(n - i));
        h = mixWord(h, word);
    }
    return finish(h, n);
}

// The same hash for text of ASCII code units; none when a unit is not
// ASCII (the caller hashes its UTF-8).
std::optional<quint64> hashAscii(QStringView text)
{
    const auto *p = reinterpret_cast<const char16_t *>(text.data());
    const qsizetype n = text.size();
    quint64 h = 0;
    qsizetype i = 0;
#if defined(__SSE2__)
    for (; i + WordBytes <= n; i += WordBytes) {
        const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + i));
        // Units above 0xFF saturate to 0xFF: any high bit is no ASCII.
        const __m128i bytes = _mm_packus_epi16(units, units);
        if (_mm_movemask_epi8(bytes) != 0)
            return std::nullopt;
        h = mixWord(h, quint64(_mm_cvtsi128_si64(bytes)));
    }
#endif
    std::array<char, WordBytes> word{};
    qsizetype filled = 0;
    for (; i < n; ++i) {
        if (p[i] >= 0x80)
            return std::nullopt;
        word[size_t(filled++)] = char(p[i]);
        if (filled == WordBytes) {
            quint64 w = 0;
            std::memcpy(&w, word.data(), WordBytes);
            h = mixWord(h, w);
            word.fill(0);
            filled = 0;
        }
    }
    if (filled > 0) {
        quint64 w = 0;
        std::memcpy(&w, word.data(), WordBytes);
        h = mixWord(h, w);
    }
    return finish(h, n);
}

bool isAscii(QByteArrayView bytes)
{
    for (const char c : bytes) {
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    }
    return true;
}

// ASCII bytes against text: equal when each unit is its byte. Bytes that
// are not ASCII are never equal here (their page is found by its UTF-8).
bool equalsAscii(QStringView page, QByteArrayView bytes)
{
    if (page.size() != bytes.size())
        return false;
    const auto *p = reinterpret_cast<const char16_t *>(page.data());
    qsizetype i = 0;
#if defined(__SSE2__)
    // Eight units at a time against eight bytes widened.
    for (; i + WordBytes <= bytes.size(); i += WordBytes) {
        const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + i));
        const __m128i eight = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(bytes.data() + i));
        const __m128i widened = _mm_unpacklo_epi8(eight, _mm_setzero_si128());
        if (_mm_movemask_epi8(eight) != 0 || _mm_movemask_epi8(_mm_cmpeq_epi16(units, widened)) != 0xFFFF)
            return false;
    }
#endif
    for (; i < bytes.size(); ++i) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        if (byte >= 0x80 || p[i] != char16_t(byte))
            return false;
    }
    return true;
}

// Times as text, read into ms since the epoch (UTC) by the lastmod reader.
// Record lines of one run share their date, hour and minute, and the pages
// of a site often their lastmod: the last text read and its instant are
// kept, and a record's Zeit in the form the record writes
// (2026-12-18T19:02:03+01:00) is read anew only when more than its seconds
// differ.
class TimeReader
{
public:
    std::optional<qint64> recordTime(QByteArrayView zeit)
    {
        constexpr qsizetype Size = 25; // "2026-12-18T19:02:03+01:00"
        constexpr qsizetype SecondsAt = 17;
        if (zeit.size() == Size && zeit[SecondsAt - 1] == ':' && isDigit(zeit[SecondsAt])
            && isDigit(zeit[SecondsAt + 1])) {
            const int seconds = (zeit[SecondsAt] - '0') * 10 + (zeit[SecondsAt + 1] - '0');
            if (seconds < 60) {
                if (!m_minuteValid || std::memcmp(m_minute.data(), zeit.data(), SecondsAt) != 0
                    || std::memcmp(m_minute.data() + SecondsAt + 2, zeit.data() + SecondsAt + 2,
                                   size_t(Size - SecondsAt - 2))
                            != 0) {
                    std::memcpy(m_minute.data(), zeit.data(), Size);
                    m_minute[SecondsAt] = '0';
                    m_minute[SecondsAt + 1] = '0';
                    m_minuteMs = read(QByteArrayView(m_minute.data(), Size));
                    m_minuteValid = true;
                }
                if (m_minuteMs)
                    return *m_minuteMs + qint64(seconds) * MsPerSecond;
                return std::nullopt;
            }
        }
        return read(zeit);
    }

    std::optional<qint64> lastmod(QStringView value)
    {
        if (value.isEmpty())
            return std::nullopt;
        if (value != m_lastmod) {
            m_lastmod = value;
            m_lastmodMs = sitemap::ReadLastmod(value);
        }
        return m_lastmodMs;
    }

private:
    static constexpr qint64 MsPerSecond = 1000;
    // A time of up to this many characters is read without a string made.
    static constexpr qsizetype MaxTimeChars = 64;

    static bool isDigit(char c) { return c >= '0' && c <= '9'; }

    static std::optional<qint64> read(QByteArrayView text)
    {
        std::array<char16_t, MaxTimeChars> units{};
        if (text.size() > qsizetype(units.size()))
            return sitemap::ReadLastmod(QString::fromLatin1(text));
        for (qsizetype i = 0; i < text.size(); ++i)
            units[size_t(i)] = char16_t(static_cast<unsigned char>(text[i]));
        return sitemap::ReadLastmod(QStringView(units.data(), text.size()));
    }

    std::array<char, 25> m_minute{};
    bool m_minuteValid = false;
    std::optional<qint64> m_minuteMs;
    QStringView m_lastmod;
    std::optional<qint64> m_lastmodMs;
};

// What the record says of one URL for the service: its latest line.
struct Latest
{
    qint64 row = -1; // the line's number in the record; -1: none
    std::optional<qint64> acceptedMs; // the Zeit of an acceptance
    bool accepted = false;
};

// The pages by URL: open addressing over the pages' hashes (ASCII pages),
// a plain hash for the few others. Built with the slots fetched ahead, since
// a million pages scatter over more memory than the caches hold.
class PageIndex
{
public:
    explicit PageIndex(const RunList &pages)
        : m_pages(pages)
        , m_firstOf(pages.size())
    {
        qsizetype slotCount = 16;
        while (slotCount < pages.size() * 2)
            slotCount *= 2;
        m_mask = quint64(slotCount - 1);
        m_slots.resize(slotCount);
        QList<quint64> hashes(pages.size());
        QList<bool> ascii(pages.size());
        for (qsizetype i = 0; i < pages.size(); ++i) {
            const std::optional<quint64> h = hashAscii(pages.line(i));
            ascii[i] = h.has_value();
            hashes[i] = h.value_or(0);
        }
        for (qsizetype i = 0; i < pages.size(); ++i) {
            if (i + PrefetchAhead < pages.size())
                __builtin_prefetch(m_slots.constData() + (hashes.at(i + PrefetchAhead) & m_mask));
            m_firstOf[i] = ascii.at(i) ? insert(i, hashes.at(i)) : insertOther(i);
        }
    }

    // The first page with this URL, or -1.
    qsizetype find(QByteArrayView url) const
    {
        if (!isAscii(url)) {
            const auto hit = m_others.constFind(url.toByteArray());
            return hit == m_others.cend() ? -1 : *hit;
        }
        const quint64 h = hashBytes(url.data(), url.size());
        const quint32 tag = tagOf(h);
        for (quint64 s = h & m_mask;; s = (s + 1) & m_mask) {
            const Slot &slot = m_slots.at(qsizetype(s));
            if (slot.tag == 0)
                return -1;
            if (slot.tag == tag && equalsAscii(m_pages.line(slot.page), url))
                return slot.page;
        }
    }

    qsizetype firstOf(qsizetype page) const { return m_firstOf.at(page); }

private:
    static constexpr qsizetype PrefetchAhead = 16;

    // A slot holds the hash's upper half (never 0: 0 marks a free slot)
    // and the page.
    struct Slot
    {
        quint32 tag = 0;
        quint32 page = 0;
    };

    static quint32 tagOf(quint64 h) { return quint32(h >> 32) | 1U; }

    qsizetype insert(qsizetype page, quint64 h)
    {
        const quint32 tag = tagOf(h);
        for (quint64 s = h & m_mask;; s = (s + 1) & m_mask) {
            Slot &slot = m_slots[qsizetype(s)];
            if (slot.tag == 0) {
                slot = {tag, quint32(page)};
                return page;
            }
            if (slot.tag == tag && m_pages.line(slot.page) == m_pages.line(page))
                return slot.page;
        }
    }

    qsizetype insertOther(qsizetype page)
    {
        const QByteArray utf8 = m_pages.line(page).toUtf8();
        return *m_others.insert(utf8, m_others.value(utf8, page));
    }

    const RunList &m_pages;
    QList<qsizetype> m_firstOf; // per page: the first page with its URL
    QList<Slot> m_slots;
    quint64 m_mask = 0;
    QHash<QByteArray, qsizetype> m_others;
};

} // namespace

ChangedPages SelectChangedPages(const RunList &pages, const PageLastmods &lastmods, QByteArrayView record,
                                const QString &service)
{
    ChangedPages changed;
    TimeReader times;
    // Per first page of a URL.
    QList<Latest> latest(pages.size());
    std::optional<PageIndex> index;
    if (!record.isEmpty() && !pages.isEmpty()) {
        index.emplace(pages);
        const QByteArray serviceBytes = service.toUtf8();
        // Runs send the list in its order, so a line mostly names the page
        // after the one before: that one is compared first.
        qsizetype next = 0;
        qint64 row = 0;
        workspace::ReadRunRecord(record, [&](const QList<QByteArrayView> &fields) {
            ++row;
            // Zeit;Dienst;URL;Ergebnis;Meldung
            if (fields.size() < 4 || fields.at(1) != serviceBytes)
                return;
            const QByteArrayView url = fields.at(2);
            qsizetype page = -1;
            if (next < pages.size() && equalsAscii(pages.line(next), url))
                page = next;
            else
                page = index->find(url);
            if (page < 0)
                return;
            next = page + 1;
            Latest &l = latest[index->firstOf(page)];
            l.row = row;
            l.accepted = fields.at(3) == "angenommen";
            l.acceptedMs = l.accepted ? times.recordTime(fields.at(0)) : std::nullopt;
        });
    }
    changed.toSend.reserve(pages.size());
    for (qsizetype i = 0; i < pages.size(); ++i) {
        const Latest &l = latest.at(index ? index->firstOf(i) : i);
        bool unchanged = false;
        if (l.accepted) {
            const std::optional<qint64> lastmod = times.lastmod(lastmods.value(i));
            unchanged = !lastmod || (l.acceptedMs && *l.acceptedMs >= *lastmod);
        }
        if (unchanged)
            ++changed.unchanged;
        else
            changed.toSend.append(i);
    }
    return changed;
}

QString ChangedPagesLine(const ChangedPages &changed, qsizetype pages, const QString &service)
{
    if (changed.toSend.isEmpty())
        return u"Nichts zu melden: alle %1 Seiten unver\u00e4ndert seit der letzten Annahme bei "_s.arg(pages)
                + service;
    return u"Nur neue und ge\u00e4nderte Seiten: %1 von %2 zu melden, %3 unver\u00e4ndert seit der letzten Annahme bei "_s
                   .arg(changed.toSend.size())
                   .arg(pages)
                   .arg(changed.unchanged)
            + service;
}

} // namespace ping
