// The lastmod reader: any text of a <lastmod>, <updated> or <pubDate>.
#include "fuzzcheck.h"
#include "sitemap/lastmod.h"

#include <QString>

#include <cstddef>
#include <cstdint>

using namespace sitemap;

namespace {

constexpr qint64 MsPerDay = 86400000;

// days since 1970-01-01 -> year, month, day (proleptic Gregorian).
void civilFromDays(qint64 days, qint64 &year, int &month, int &day)
{
    days += 719468;
    const qint64 era = (days >= 0 ? days : days - 146096) / 146097;
    const qint64 dayOfEra = days - era * 146097;
    const qint64 yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const qint64 dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const qint64 mp = (5 * dayOfYear + 2) / 153;
    day = int(dayOfYear - (153 * mp + 2) / 5 + 1);
    month = int(mp < 10 ? mp + 3 : mp - 9);
    year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
}

// The instant in the fullest W3C form, in UTC.
QString w3cText(qint64 ms)
{
    const qint64 days = ms >= 0 ? ms / MsPerDay : -((-ms + MsPerDay - 1) / MsPerDay);
    const qint64 inDay = ms - days * MsPerDay;
    qint64 year = 0;
    int month = 0;
    int day = 0;
    civilFromDays(days, year, month, day);
    return QStringLiteral("%1-%2-%3T%4:%5:%6.%7Z")
            .arg(year, 4, 10, QChar(u'0'))
            .arg(month, 2, 10, QChar(u'0'))
            .arg(day, 2, 10, QChar(u'0'))
            .arg(inDay / 3600000, 2, 10, QChar(u'0'))
            .arg(inDay / 60000 % 60, 2, 10, QChar(u'0'))
            .arg(inDay / 1000 % 60, 2, 10, QChar(u'0'))
            .arg(inDay % 1000, 3, 10, QChar(u'0'));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString value = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const std::optional<qint64> read = ReadLastmod(value);
    FUZZ_CHECK(ReadLastmod(value) == read);
    // Blanks around a value do not matter; anything behind it does.
    FUZZ_CHECK(ReadLastmod(QStringLiteral(" ") + value + QStringLiteral("\t")) == read);
    FUZZ_CHECK(!ReadLastmod(value + QStringLiteral("x")));
    if (!read)
        return 0;
    // Every instant read lies in years 0 to 9999 (a zone may move it a day
    // out) and reads back the same from its fullest form.
    constexpr qint64 Earliest = Q_INT64_C(-62167219200000) - MsPerDay;
    constexpr qint64 Latest = Q_INT64_C(253402300800000) + MsPerDay;
    FUZZ_CHECK(*read >= Earliest && *read < Latest);
    if (*read >= Earliest + MsPerDay && *read < Latest - MsPerDay)
        FUZZ_CHECK(ReadLastmod(w3cText(*read)) == read);
    return 0;
}
