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

bool isValid(const Fields &f)
{
    return f.month >= 1 && f.month <= 12 && f.day >= 1 && f.day <= daysInMonth(f.year, f.month) && f.hour <= 23
            && f.minute <= 59 && f.second <= 60; // 60: a leap second (RFC 3339, 5.7)
}

qint64 instantOf(const Fields &f)
{
    const qint64 seconds = daysFromCivil(f.year, f.month, f.day) * SecondsPerDay + f.hour * SecondsPerHour
            + f.minute * SecondsPerMinute + f.second - qint64(f.offsetMinutes) * SecondsPerMinute;
    return seconds * MsPerSecond + f.ms;
}

// A cursor over the value, in UTF-16 units or Latin-1 bytes: a harvest
// reads a lastmod per page straight from the document's bytes.
template<typename Unit>
class Reader
{
public:
    Reader(const Unit *units, qsizetype size)
        : m_p(units)
        , m_n(size)
    { }

    bool atEnd() const { return m_at >= m_n; }
    char16_t peek() const { return atEnd() ? u'\0' : char16_t(m_p[m_at]); }
    char16_t peekAt(qsizetype ahead) const { return m_at + ahead < m_n ? char16_t(m_p[m_at + ahead]) : u'\0'; }

    bool take(char16_t c)
    {
        if (peek() != c)
            return false;
        ++m_at;
        return true;
    }

    // One of two spellings of a letter (lower and upper case).
    bool takeEither(char16_t a, char16_t b) { return take(a) || take(b); }

    static bool isDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

    // Exactly two decimal digits; -1 when they are not there.
    int twoDigits()
    {
        const char16_t a = peek();
        const char16_t b = peekAt(1);
        if (!isDigit(a) || !isDigit(b))
            return -1;
        m_at += 2;
        return (a - u'0') * 10 + (b - u'0');
    }

    // At least one digit, at most max; -1 when there is none. count: how many.
    int digitsUpTo(int max, int &count)
    {
        int value = 0;
        count = 0;
        while (count < max && isDigit(peek())) {
            value = value * 10 + (peek() - u'0');
            ++m_at;
            ++count;
        }
        return count == 0 ? -1 : value;
    }

    // The milliseconds of a fraction of a second after its '.': one digit or
    // more, those past the third cut off; -1 without a digit.
    int fractionMs()
    {
        int ms = 0;
        int n = 0;
        for (; isDigit(peek()); ++m_at, ++n) {
            if (n < 3)
                ms = ms * 10 + (peek() - u'0');
        }
        if (n == 0)
            return -1;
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
    Reader word()
    {
        const qsizetype from = m_at;
        while ((peek() >= u'a' && peek() <= u'z') || (peek() >= u'A' && peek() <= u'Z'))
            ++m_at;
        return Reader(m_p + from, m_at - from);
    }

    // Whether the whole text is name, without regard to letter case.
    bool is(const char *name) const
    {
        qsizetype i = 0;
        for (; name[i] != 0; ++i) {
            if (i >= m_n || (char16_t(m_p[i]) | 0x20) != char16_t(name[i] | 0x20))
                return false;
        }
        return i == m_n;
    }

    bool isEmpty() const { return m_n == 0; }

private:
    const Unit *m_p;
    qsizetype m_n;
    qsizetype m_at = 0;
};

// "+hh:mm", "-hh:mm", "Z" (W3C Datetime, RFC 3339).
template<typename Unit>
bool readColonOffset(Reader<Unit> &r, int &offsetMinutes)
{
    if (r.takeEither(u'Z', u'z')) {
        offsetMinutes = 0;
        return true;
    }
    const bool east = r.take(u'+');
    if (!east && !r.take(u'-'))
        return false;
    const int hours = r.twoDigits();
    if (hours < 0 || !r.take(u':'))
        return false;
    const int minutes = r.twoDigits();
    if (minutes < 0 || hours > 23 || minutes > 59)
        return false;
    offsetMinutes = (east ? 1 : -1) * (hours * 60 + minutes);
    return true;
}

// W3C Datetime and RFC 3339: YYYY[-MM[-DD[Thh:mm[:ss[.s+]]TZD]]], read
// by position (a harvest reads one a page).
template<typename Unit>
bool readW3c(const Unit *p, qsizetype n, Fields &f)
{
    const auto two = [&](qsizetype i) {
        const unsigned a = unsigned(p[i]) - '0';
        const unsigned b = unsigned(p[i + 1]) - '0';
        return a > 9 || b > 9 ? -1 : int(a * 10 + b);
    };
    const int century = two(0);
    const int inCentury = two(2);
    if (century < 0 || inCentury < 0)
        return false;
    f.year = century * 100 + inCentury;
    if (n == 4)
        return true;
    if (n < 7 || p[4] != '-' || (f.month = two(5)) < 0)
        return false;
    if (n == 7)
        return true;
    if (n < 10 || p[7] != '-' || (f.day = two(8)) < 0)
        return false;
    if (n == 10)
        return true;
    // A time: hh:mm, then :ss and .s+ when there, then the zone it needs.
    if (n < 17 || (p[10] != 'T' && p[10] != 't') || (f.hour = two(11)) < 0 || p[13] != ':' || (f.minute = two(14)) < 0)
        return false;
    qsizetype i = 16;
    if (p[i] == ':') {
        if (i + 3 >= n || (f.second = two(i + 1)) < 0)
            return false;
        i += 3;
        if (p[i] == '.') {
            const qsizetype digits = ++i;
            for (; i < n && unsigned(p[i]) - '0' <= 9; ++i) {
                if (i - digits < 3)
                    f.ms = f.ms * 10 + int(p[i] - '0');
            }
            if (i == digits)
                return false;
            for (qsizetype k = i - digits; k < 3; ++k)
                f.ms *= 10;
        }
    }
    if (i + 1 == n && (p[i] == 'Z' || p[i] == 'z'))
        return true;
    if (i + 6 != n || (p[i] != '+' && p[i] != '-') || p[i + 3] != ':')
        return false;
    const int hours = two(i + 1);
    const int minutes = two(i + 4);
    if (hours < 0 || minutes < 0 || hours > 23 || minutes > 59)
        return false;
    f.offsetMinutes = (p[i] == '+' ? 1 : -1) * (hours * 60 + minutes);
    return true;
}

// Month names and zones of RFC 822, 5.1, compared without regard to case.
template<typename Unit>
int monthNumber(const Reader<Unit> &name)
{
    static constexpr std::array<const char *, 12> Months{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    for (size_t i = 0; i < Months.size(); ++i) {
        if (name.is(Months[i]))
            return int(i) + 1;
    }
    return 0;
}

template<typename Unit>
bool isDayName(const Reader<Unit> &name)
{
    for (const char *day : {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"}) {
        if (name.is(day))
            return true;
    }
    return false;
}

template<typename Unit>
std::optional<int> namedZoneMinutes(const Reader<Unit> &name)
{
    struct Zone
    {
        const char *name;
        int minutes;
    };
    static constexpr std::array<Zone, 12> Zones{{{"GMT", 0},
                                                 {"UT", 0},
                                                 {"UTC", 0},
                                                 {"Z", 0},
                                                 {"EST", -5 * 60},
                                                 {"EDT", -4 * 60},
                                                 {"CST", -6 * 60},
                                                 {"CDT", -5 * 60},
                                                 {"MST", -7 * 60},
                                                 {"MDT", -6 * 60},
                                                 {"PST", -8 * 60},
                                                 {"PDT", -7 * 60}}};
    for (const Zone &zone : Zones) {
        if (name.is(zone.name))
            return zone.minutes;
    }
    return std::nullopt;
}

// RFC 822 / 1123: [day ","] 1*2DIGIT month 2*4DIGIT hh:mm[:ss] zone.
template<typename Unit>
bool readRfc822(Reader<Unit> r, Fields &f)
{
    if (const Reader dayName = r.word(); !dayName.isEmpty()) {
        if (!isDayName(dayName))
            return false;
        r.skipBlanks();
        if (!r.take(u','))
            return false;
        r.skipBlanks();
    }
    int count = 0;
    f.day = r.digitsUpTo(2, count);
    if (f.day < 0 || !r.skipBlanks())
        return false;
    f.month = monthNumber(r.word());
    if (f.month == 0 || !r.skipBlanks())
        return false;
    const int year = r.digitsUpTo(4, count);
    if (year < 0 || (count != 2 && count != 4) || !r.skipBlanks())
        return false;
    f.year = count == 4 ? year : year + (year < TwoDigitYearPivot ? 2000 : 1900);
    f.hour = r.twoDigits();
    if (f.hour < 0 || !r.take(u':'))
        return false;
    f.minute = r.twoDigits();
    if (f.minute < 0)
        return false;
    if (r.take(u':')) {
        f.second = r.twoDigits();
        if (f.second < 0)
            return false;
    }
    if (!r.skipBlanks())
        return false;
    if (r.peek() == u'+' || r.peek() == u'-') {
        const bool east = r.take(u'+');
        r.take(u'-');
        const int hours = r.twoDigits();
        const int minutes = hours < 0 ? -1 : r.twoDigits();
        if (minutes < 0 || hours > 23 || minutes > 59)
            return false;
        f.offsetMinutes = (east ? 1 : -1) * (hours * 60 + minutes);
    } else if (const std::optional<int> zone = namedZoneMinutes(r.word())) {
        f.offsetMinutes = *zone;
    } else {
        return false;
    }
    return r.atEnd();
}

bool isBlank(char16_t c)
{
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n';
}

// The fields of a value that has one of the forms, its date and time not
// checked yet.
template<typename Unit>
bool readFields(const Unit *p, qsizetype n, Fields &f)
{
    while (n > 0 && isBlank(char16_t(p[0]))) {
        ++p;
        --n;
    }
    while (n > 0 && isBlank(char16_t(p[n - 1])))
        --n;
    // A W3C value starts with its four-digit year; an RFC 822 one with a
    // day name or a day of one or two digits.
    const auto digit = [&](qsizetype i) { return unsigned(p[i]) - '0' <= 9; };
    if (n >= 4 && digit(0) && digit(1) && digit(2) && digit(3))
        return readW3c(p, n, f);
    return n > 0 && readRfc822(Reader<Unit>(p, n), f);
}

template<typename Unit>
std::optional<qint64> readLastmod(const Unit *p, qsizetype n)
{
    Fields f;
    if (!readFields(p, n, f) || !isValid(f))
        return std::nullopt;
    return instantOf(f);
}

} // namespace

std::optional<qint64> ReadLastmod(QStringView value)
{
    return readLastmod(value.utf16(), value.size());
}

std::optional<qint64> ReadLastmod(QLatin1StringView value)
{
    return readLastmod(reinterpret_cast<const uchar *>(value.data()), value.size());
}

bool IsReadableLastmod(QLatin1StringView value)
{
    Fields f;
    return readFields(reinterpret_cast<const uchar *>(value.data()), value.size(), f) && isValid(f);
}

} // namespace sitemap
