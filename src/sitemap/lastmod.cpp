#include "sitemap/lastmod.h"

#include <array>

namespace sitemap {

namespace {

constexpr qint64 MsPerSecond = 1000;
constexpr qint64 SecondsPerMinute = 60;
constexpr qint64 SecondsPerHour = 3600;
constexpr qint64 SecondsPerDay = 86400;

// RFC 2822, 4.3: a two-digit year below this is in the 2000s, else the 1900s.
constexpr int TwoDigitYearPivot = 50;

bool isLeapYear(int year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int daysInMonth(int year, int month)
{
    static constexpr std::array<int, 12> Days{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && isLeapYear(year) ? 29 : Days[size_t(month - 1)];
}

// Days from 1970-01-01 to the given date of the proleptic Gregorian calendar.
qint64 daysFromCivil(int year, int month, int day)
{
    const int y = year - (month <= 2 ? 1 : 0);
    const int era = (y >= 0 ? y : y - 399) / 400;
    const int yearOfEra = y - era * 400;
    const int dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return qint64(era) * 146097 + dayOfEra - 719468;
}

// A cursor over the value.
class Reader
{
public:
    explicit Reader(QStringView text)
        : m_text(text)
    { }

    bool atEnd() const { return m_at >= m_text.size(); }
    char16_t peek() const { return atEnd() ? u'\0' : m_text[m_at].unicode(); }

    bool take(char16_t c)
    {
        if (peek() != c)
            return false;
        ++m_at;
        return true;
    }

    // One of two spellings of a letter (lower and upper case).
    bool takeEither(char16_t a, char16_t b) { return take(a) || take(b); }

    // Exactly count decimal digits.
    std::optional<int> digits(int count)
    {
        int value = 0;
        for (int i = 0; i < count; ++i) {
            const char16_t c = peek();
            if (c < u'0' || c > u'9')
                return std::nullopt;
            value = value * 10 + (c - u'0');
            ++m_at;
        }
        return value;
    }

    // At least one digit, at most max.
    std::optional<int> digitsUpTo(int max, int *count)
    {
        int value = 0;
        int n = 0;
        while (n < max && peek() >= u'0' && peek() <= u'9') {
            value = value * 10 + (peek() - u'0');
            ++m_at;
            ++n;
        }
        *count = n;
        return n == 0 ? std::nullopt : std::optional<int>(value);
    }

    // The milliseconds of a fraction of a second after its '.': one digit or
    // more, those past the third cut off.
    std::optional<int> fractionMs()
    {
        int ms = 0;
        int n = 0;
        while (peek() >= u'0' && peek() <= u'9') {
            if (n < 3)
                ms = ms * 10 + (peek() - u'0');
            ++m_at;
            ++n;
        }
        if (n == 0)
            return std::nullopt;
        for (; n < 3; ++n)
            ms *= 10;
        return ms;
    }

    bool skipBlanks()
    {
        const qsizetype from = m_at;
        while (peek() == u' ' || peek() == u'\t')
            ++m_at;
        return m_at > from;
    }

    // A run of ASCII letters, as typed.
    QStringView word()
    {
        const qsizetype from = m_at;
        while ((peek() >= u'a' && peek() <= u'z') || (peek() >= u'A' && peek() <= u'Z'))
            ++m_at;
        return m_text.sliced(from, m_at - from);
    }

private:
    QStringView m_text;
    qsizetype m_at = 0;
};

struct Fields
{
    int year = 0;
    int month = 1;
    int day = 1;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int ms = 0;
    int offsetMinutes = 0; // east of UTC
};

std::optional<qint64> instantOf(const Fields &f)
{
    if (f.month < 1 || f.month > 12 || f.day < 1 || f.day > daysInMonth(f.year, f.month) || f.hour > 23 || f.minute > 59
        || f.second > 60) // 60: a leap second (RFC 3339, 5.7)
        return std::nullopt;
    const qint64 seconds = daysFromCivil(f.year, f.month, f.day) * SecondsPerDay + f.hour * SecondsPerHour
            + f.minute * SecondsPerMinute + f.second - qint64(f.offsetMinutes) * SecondsPerMinute;
    return seconds * MsPerSecond + f.ms;
}

// "+hh:mm", "-hh:mm", "Z" (W3C Datetime, RFC 3339).
bool readColonOffset(Reader &r, int &offsetMinutes)
{
    if (r.takeEither(u'Z', u'z')) {
        offsetMinutes = 0;
        return true;
    }
    const bool east = r.take(u'+');
    if (!east && !r.take(u'-'))
        return false;
    const auto hours = r.digits(2);
    if (!hours || !r.take(u':'))
        return false;
    const auto minutes = r.digits(2);
    if (!minutes || *hours > 23 || *minutes > 59)
        return false;
    offsetMinutes = (east ? 1 : -1) * (*hours * 60 + *minutes);
    return true;
}

// W3C Datetime and RFC 3339: YYYY[-MM[-DD[Thh:mm[:ss[.s+]]TZD]]].
std::optional<qint64> readW3c(QStringView value)
{
    Reader r(value);
    Fields f;
    const auto year = r.digits(4);
    if (!year)
        return std::nullopt;
    f.year = *year;
    if (r.take(u'-')) {
        const auto month = r.digits(2);
        if (!month)
            return std::nullopt;
        f.month = *month;
        if (r.take(u'-')) {
            const auto day = r.digits(2);
            if (!day)
                return std::nullopt;
            f.day = *day;
            if (r.takeEither(u'T', u't')) {
                const auto hour = r.digits(2);
                if (!hour || !r.take(u':'))
                    return std::nullopt;
                const auto minute = r.digits(2);
                if (!minute)
                    return std::nullopt;
                f.hour = *hour;
                f.minute = *minute;
                if (r.take(u':')) {
                    const auto second = r.digits(2);
                    if (!second)
                        return std::nullopt;
                    f.second = *second;
                    if (r.take(u'.')) {
                        const auto ms = r.fractionMs();
                        if (!ms)
                            return std::nullopt;
                        f.ms = *ms;
                    }
                }
                if (!readColonOffset(r, f.offsetMinutes)) // a time needs its zone
                    return std::nullopt;
            }
        }
    }
    if (!r.atEnd())
        return std::nullopt;
    return instantOf(f);
}

// Month names and zones of RFC 822, 5.1, compared without regard to case.
int monthNumber(QStringView name)
{
    static constexpr std::array<QStringView, 12> Months{u"Jan", u"Feb", u"Mar", u"Apr", u"May", u"Jun",
                                                        u"Jul", u"Aug", u"Sep", u"Oct", u"Nov", u"Dec"};
    for (size_t i = 0; i < Months.size(); ++i) {
        if (name.compare(Months[i], Qt::CaseInsensitive) == 0)
            return int(i) + 1;
    }
    return 0;
}

bool isDayName(QStringView name)
{
    for (const QStringView day : {u"Mon", u"Tue", u"Wed", u"Thu", u"Fri", u"Sat", u"Sun"}) {
        if (name.compare(day, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

std::optional<int> namedZoneMinutes(QStringView name)
{
    struct Zone
    {
        QStringView name;
        int minutes;
    };
    static constexpr std::array<Zone, 12> Zones{{{u"GMT", 0},
                                                 {u"UT", 0},
                                                 {u"UTC", 0},
                                                 {u"Z", 0},
                                                 {u"EST", -5 * 60},
                                                 {u"EDT", -4 * 60},
                                                 {u"CST", -6 * 60},
                                                 {u"CDT", -5 * 60},
                                                 {u"MST", -7 * 60},
                                                 {u"MDT", -6 * 60},
                                                 {u"PST", -8 * 60},
                                                 {u"PDT", -7 * 60}}};
    for (const Zone &zone : Zones) {
        if (name.compare(zone.name, Qt::CaseInsensitive) == 0)
            return zone.minutes;
    }
    return std::nullopt;
}

// RFC 822 / 1123: [day ","] 1*2DIGIT month 2*4DIGIT hh:mm[:ss] zone.
std::optional<qint64> readRfc822(QStringView value)
{
    Reader r(value);
    Fields f;
    if (const QStringView dayName = r.word(); !dayName.isEmpty()) {
        if (!isDayName(dayName))
            return std::nullopt;
        r.skipBlanks();
        if (!r.take(u','))
            return std::nullopt;
        r.skipBlanks();
    }
    int count = 0;
    const auto day = r.digitsUpTo(2, &count);
    if (!day || !r.skipBlanks())
        return std::nullopt;
    f.day = *day;
    f.month = monthNumber(r.word());
    if (f.month == 0 || !r.skipBlanks())
        return std::nullopt;
    const auto year = r.digitsUpTo(4, &count);
    if (!year || (count != 2 && count != 4) || !r.skipBlanks())
        return std::nullopt;
    f.year = count == 4 ? *year : *year + (*year < TwoDigitYearPivot ? 2000 : 1900);
    const auto hour = r.digits(2);
    if (!hour || !r.take(u':'))
        return std::nullopt;
    const auto minute = r.digits(2);
    if (!minute)
        return std::nullopt;
    f.hour = *hour;
    f.minute = *minute;
    if (r.take(u':')) {
        const auto second = r.digits(2);
        if (!second)
            return std::nullopt;
        f.second = *second;
    }
    if (!r.skipBlanks())
        return std::nullopt;
    if (r.peek() == u'+' || r.peek() == u'-') {
        const bool east = r.take(u'+');
        r.take(u'-');
        const auto hours = r.digits(2);
        const auto minutes = hours ? r.digits(2) : std::nullopt;
        if (!minutes || *hours > 23 || *minutes > 59)
            return std::nullopt;
        f.offsetMinutes = (east ? 1 : -1) * (*hours * 60 + *minutes);
    } else if (const auto zone = namedZoneMinutes(r.word())) {
        f.offsetMinutes = *zone;
    } else {
        return std::nullopt;
    }
    if (!r.atEnd())
        return std::nullopt;
    return instantOf(f);
}

bool isBlank(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n';
}

} // namespace

std::optional<qint64> ReadLastmod(QStringView value)
{
    while (!value.isEmpty() && isBlank(value.front()))
        value = value.sliced(1);
    while (!value.isEmpty() && isBlank(value.back()))
        value.chop(1);
    if (value.isEmpty())
        return std::nullopt;
    // A W3C value starts with its four-digit year; an RFC 822 one with a
    // day name or a day of one or two digits.
    if (value.size() >= 4 && value[2].isDigit() && value[3].isDigit() && value[0].isDigit() && value[1].isDigit())
        return readW3c(value);
    return readRfc822(value);
}

} // namespace sitemap
