#pragma once

#include <QLatin1StringView>
#include <QStringView>
#include <QtGlobal>

#include <optional>

namespace sitemap {

// The instant a lastmod value names, in ms since the epoch (UTC); none when the value is unreadable.
//
// Read are, with blanks around the value ignored:
// - W3C Datetime, the sitemap's <lastmod>: YYYY, YYYY-MM, YYYY-MM-DD,
//   YYYY-MM-DDThh:mmTZD, YYYY-MM-DDThh:mm:ssTZD and YYYY-MM-DDThh:mm:ss.sTZD
//   (any number of fraction digits), TZD being Z or +hh:mm / -hh:mm;
// - RFC 3339, an Atom <updated> (the same forms with a time; "t" and "z"
//   in lower case too, second 60 of a leap second);
// - RFC 822 / RFC 1123, an RSS <pubDate>: [Sat,] 07 Sep 2002 00:00[:01]
//   with GMT, UT, Z, one of the US zones (EST ... PDT) or +hhmm / -hhmm; a
//   two-digit year is 1950 to 2049 (RFC 2822, 4.3).
// A value without a time names the start of its period (2024-05 is May 1st,
// 00:00); a value without a zone, which only the date forms may be, is taken
// in UTC. A date that does not exist (month 13, February 30th), a time
// without its zone, or anything behind the value makes it unreadable.
std::optional<qint64> ReadLastmod(QStringView value);
// The same for a value in Latin-1 bytes.
std::optional<qint64> ReadLastmod(QLatin1StringView value);
// Whether ReadLastmod reads the value, without working out the instant.
bool IsReadableLastmod(QLatin1StringView value);

} // namespace sitemap
