#include "ping/changedonly.h"

#include "sitemap/lastmod.h"
#include "workspace/runrecord.h"

#include <QHash>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <limits>
#include <new>
#include <optional>
#include <type_traits>

#include <sys/mman.h>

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

// Zeroed memory in a mapping of its own, asked to be backed by huge pages.
// The tables of a million pages are looked up at random: with pages of
// 4 KiB nearly every look-up would miss the TLB as well, and their fresh
// memory would come in a fault every 4 KiB.
template<typename T>
class ZeroedArray
{
    static_assert(std::is_trivially_copyable_v<T>);

public:
    ZeroedArray() = default;
    explicit ZeroedArray(qsizetype size) { allocate(size); }
    ~ZeroedArray() { release(); }
    ZeroedArray(const ZeroedArray &) = delete;
    ZeroedArray &operator=(const ZeroedArray &) = delete;

    qsizetype size() const { return m_size; }
    T &operator[](qsizetype i) { return m_data[i]; }
    const T &operator[](qsizetype i) const { return m_data[i]; }
    const T *data() const { return m_data; }

    // To at least size elements, those there kept.
    void grow(qsizetype size)
    {
        if (size <= m_size)
            return;
        ZeroedArray bigger(size);
        if (m_size > 0)
            std::memcpy(static_cast<void *>(bigger.m_data), m_data, size_t(m_size) * sizeof(T));
        std::swap(m_map, bigger.m_map);
        std::swap(m_mapBytes, bigger.m_mapBytes);
        std::swap(m_data, bigger.m_data);
        std::swap(m_size, bigger.m_size);
    }

private:
    static constexpr size_t HugePageBytes = size_t(2) << 20;

    void allocate(qsizetype size)
    {
        // At least one element, so that the memory is never none.
        const size_t bytes = size_t(std::max<qsizetype>(size, 1)) * sizeof(T);
        // A huge page must lie aligned inside the mapping.
        const bool huge = bytes >= HugePageBytes;
        m_mapBytes = huge ? bytes + HugePageBytes : bytes;
        m_map = mmap(nullptr, m_mapBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (m_map == MAP_FAILED) {
            m_map = nullptr;
            throw std::bad_alloc();
        }
        auto *start = static_cast<char *>(m_map);
        if (huge) {
            const auto at = reinterpret_cast<quintptr>(start);
            start += (HugePageBytes - at % HugePageBytes) % HugePageBytes;
            // Only a hint: without huge pages the memory is as good.
            madvise(start, bytes, MADV_HUGEPAGE);
        }
        m_data = reinterpret_cast<T *>(start);
        m_size = size;
    }

    void release()
    {
        if (m_map)
            munmap(m_map, m_mapBytes);
    }

    void *m_map = nullptr;
    size_t m_mapBytes = 0;
    T *m_data = nullptr;
    qsizetype m_size = 0;
};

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
    static constexpr qint64 NoTime = std::numeric_limits<qint64>::min();
    // All zero: no line (the lines are numbered from 1).
    qint64 acceptedMs = 0; // the Zeit of an acceptance, NoTime when unreadable
    qint32 row = 0; // the line's number in the record
    bool accepted = false;
};

// The pages by URL: open addressing over the pages' hashes (ASCII pages),
// a plain hash for the few others. A slot holds the upper half of a URL's
// hash (never 0: 0 marks a free slot) and its first page, eight bytes, so
// that the slots of a million pages stay few megabytes. They are fetched
// ahead while the index is built, since a million pages scatter over more
// memory than the caches hold.
class PageIndex
{
public:
    struct Slot
    {
        quint32 tag = 0;
        quint32 page = 0; // the first page with this URL
    };

    explicit PageIndex(const RunList &pages)
        : m_pages(pages)
        , m_firstOf(pages.size())
        , m_slots(slotCountFor(pages.size()))
        , m_mask(quint64(m_slots.size() - 1))
    {
        // The hashes of the next PrefetchAhead pages, whose slots are on their way.
        std::array<std::optional<quint64>, PrefetchAhead> ahead{};
        const auto hashOf = [&](qsizetype i) {
            std::optional<quint64> h = hashAscii(pages.line(i));
            if (h)
                __builtin_prefetch(m_slots.data() + (*h & m_mask));
            return h;
        };
        for (qsizetype i = 0; i < pages.size() && i < PrefetchAhead; ++i)
            ahead[size_t(i)] = hashOf(i);
        for (qsizetype i = 0; i < pages.size(); ++i) {
            std::optional<quint64> &h = ahead[size_t(i % PrefetchAhead)];
            m_firstOf[i] = qint32(h ? insert(i, *h) : insertOther(i));
            if (i + PrefetchAhead < pages.size())
                h = hashOf(i + PrefetchAhead);
        }
    }

    // The first page with this URL, or -1.
    qsizetype find(QByteArrayView url) const
    {
        if (!isAscii(url)) {
            const auto hit = m_others.constFind(url.toByteArray());
            return hit == m_others.cend() ? -1 : *hit;
        }
        return find(hashBytes(url.data(), url.size()), url);
    }

    // The same for an ASCII URL whose hash is known.
    qsizetype find(quint64 h, QByteArrayView url) const
    {
        const quint32 tag = tagOf(h);
        for (quint64 s = h & m_mask;; s = (s + 1) & m_mask) {
            const Slot &slot = m_slots[qsizetype(s)];
            if (slot.tag == 0)
                return -1;
            if (slot.tag == tag && equalsAscii(m_pages.line(slot.page), url))
                return slot.page;
        }
    }

    // Where a lookup of the hash begins, to be fetched ahead.
    const Slot &firstSlot(quint64 h) const { return m_slots[qsizetype(h & m_mask)]; }
    static bool holds(const Slot &slot, quint64 h) { return slot.tag == tagOf(h); }

    qsizetype firstOf(qsizetype page) const { return m_firstOf[page]; }

private:
    static constexpr qsizetype PrefetchAhead = 16;

    // At least twice the pages, a power of two.
    static qsizetype slotCountFor(qsizetype pages)
    {
        qsizetype slotCount = 16;
        while (slotCount < pages * 2)
            slotCount *= 2;
        return slotCount;
    }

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
    ZeroedArray<qint32> m_firstOf; // per page: the first page with its URL
    ZeroedArray<Slot> m_slots;
    quint64 m_mask;
    QHash<QByteArray, qsizetype> m_others;
};

// The record's lines for the service, matched to their pages. A run sends
// the list in its order, so a line mostly names the page after the one
// before: that one is compared first. A line that is not it is looked up
// in the index at once while the walk may be back in step (just after a
// hit, and now and then); a record out of the list's order altogether
// (the list sorted anew) would make every line a lookup that waits for
// memory, so such lines are kept and looked up afterwards in a batch,
// each slot, text and page fetched well ahead. The latest line of a page
// wins, by its number in the record.
class RecordMatch
{
public:
    RecordMatch(const RunList &pages, const PageIndex &index, ZeroedArray<Latest> &latest)
        : m_pages(pages)
        , m_index(index)
        , m_latest(latest)
    { }

    void line(qint32 row, QByteArrayView url, bool accepted, qint64 acceptedMs, bool urlStays)
    {
        if (m_next < m_pages.size() && equalsAscii(m_pages.line(m_next), url)) {
            apply(m_index.firstOf(m_next), row, accepted, acceptedMs);
            ++m_next;
            m_outOfStep = 0;
            return;
        }
        ++m_outOfStep;
        if (!urlStays || !isAscii(url) || m_outOfStep <= DirectLookups || m_outOfStep % ResyncEvery == 0) {
            const qsizetype page = m_index.find(url);
            if (page >= 0) {
                apply(page, row, accepted, acceptedMs);
                m_next = page + 1;
            }
            return;
        }
        // A record out of step keeps about a line per page.
        if (m_keptCount == m_kept.size())
            m_kept.grow(std::max(m_kept.size() * 2, m_pages.size() + 1));
        m_kept[m_keptCount++] = {hashBytes(url.data(), url.size()), url.data(), url.size(), acceptedMs, row, accepted};
    }

    // The kept lines, looked up in a batch: a lookup waits for its slot,
    // then for its page's place in the list, then for the page's text, each
    // fetched FetchAhead lines before it is needed.
    void finish()
    {
        const qsizetype n = m_keptCount;
        const auto slotOf = [this](qsizetype i) -> const PageIndex::Slot * {
            const PageIndex::Slot &slot = m_index.firstSlot(m_kept[i].hash);
            return PageIndex::holds(slot, m_kept[i].hash) ? &slot : nullptr;
        };
        for (qsizetype i = 0; i < n; ++i) {
            if (i + 3 * FetchAhead < n)
                __builtin_prefetch(&m_index.firstSlot(m_kept[i + 3 * FetchAhead].hash));
            if (i + 2 * FetchAhead < n) {
                if (const PageIndex::Slot *slot = slotOf(i + 2 * FetchAhead)) {
                    m_pages.prefetchLine(slot->page);
                    __builtin_prefetch(m_latest.data() + slot->page);
                }
            }
            if (i + FetchAhead < n) {
                if (const PageIndex::Slot *slot = slotOf(i + FetchAhead))
                    __builtin_prefetch(m_pages.line(slot->page).data());
            }
            const Kept &k = m_kept[i];
            const qsizetype page = m_index.find(k.hash, QByteArrayView(k.url, k.size));
            if (page >= 0)
                apply(page, k.row, k.accepted, k.acceptedMs);
        }
        m_keptCount = 0;
    }

private:
    // Lookups at once after the walk lost step, before lines are kept.
    static constexpr qsizetype DirectLookups = 2;
    // Out of step, every this many lines are looked up at once all the same:
    // the walk may find its step again.
    static constexpr qsizetype ResyncEvery = 64;
    static constexpr qsizetype FetchAhead = 8;

    struct Kept
    {
        quint64 hash;
        const char *url;
        qsizetype size;
        qint64 acceptedMs;
        qint32 row;
        bool accepted;
    };

    void apply(qsizetype page, qint32 row, bool accepted, qint64 acceptedMs)
    {
        Latest &l = m_latest[page];
        if (row < l.row)
            return;
        l = {acceptedMs, row, accepted};
    }

    const RunList &m_pages;
    const PageIndex &m_index;
    ZeroedArray<Latest> &m_latest;
    qsizetype m_next = 0;
    qsizetype m_outOfStep = 0;
    ZeroedArray<Kept> m_kept;
    qsizetype m_keptCount = 0;
};

} // namespace

ChangedPages SelectChangedPages(const RunList &pages, const PageLastmods &lastmods, QByteArrayView record,
                                const QString &service)
{
    ChangedPages changed;
    TimeReader times;
    // Per first page of a URL.
    ZeroedArray<Latest> latest(pages.size());
    std::optional<PageIndex> index;
    if (!record.isEmpty() && !pages.isEmpty()) {
        index.emplace(pages);
        RecordMatch match(pages, *index, latest);
        const QByteArray serviceBytes = service.toUtf8();
        const char *recordEnd = record.data() + record.size();
        // Lines counted in 32 bits, to keep a page's state small: lines past
        // two thousand million share the last number, which still lets a
        // later line win over an earlier one of the same number.
        qint32 row = 0;
        workspace::ReadRunRecord(record, [&](const QList<QByteArrayView> &fields) {
            if (row < std::numeric_limits<qint32>::max())
                ++row;
            // Zeit;Dienst;URL;Ergebnis;Meldung
            if (fields.size() < 4 || fields.at(1) != serviceBytes)
                return;
            const QByteArrayView url = fields.at(2);
            const bool accepted = fields.at(3) == "angenommen";
            const std::optional<qint64> ms = accepted ? times.recordTime(fields.at(0)) : std::nullopt;
            // A field with a doubled quote is a copy that lasts only this call.
            const bool urlStays = url.data() >= record.data() && url.data() + url.size() <= recordEnd;
            match.line(row, url, accepted, ms.value_or(Latest::NoTime), urlStays);
        });
        match.finish();
    }
    changed.toSend.reserve(pages.size());
    for (qsizetype i = 0; i < pages.size(); ++i) {
        const Latest &l = latest[index ? index->firstOf(i) : i];
        bool unchanged = false;
        if (l.accepted) {
            const std::optional<qint64> lastmod = times.lastmod(lastmods.value(i));
            unchanged = !lastmod || (l.acceptedMs != Latest::NoTime && l.acceptedMs >= *lastmod);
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
