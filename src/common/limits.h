#pragma once

#include <QtGlobal>

// Named limits that more than one folder uses, so each has one value. A
// limit only one folder knows stays beside the code that keeps it.

// The most a download, a sitemap file or an imported list may hold.
inline constexpr qint64 MaxDownloadBytes = qint64(1024) * 1024 * 1024;

// A harvest takes at most this many entries in all (a sitemap file holds at
// most 50,000; this leaves room for a large index without letting a small
// compressed file fill the memory).
inline constexpr qsizetype MaxHarvestEntries = 5'000'000;

// At most this many child sitemaps are loaded for one harvest (an index and
// the indexes it names).
inline constexpr int MaxChildSitemaps = 1000;
