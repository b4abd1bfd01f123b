#pragma once

// Small sitemap documents for the tests that harvest or follow them.

#include "sitemap/pagelist.h"

#include <QByteArray>
#include <QStringList>

// The pages of a harvest, one string each.
inline QStringList pagesOf(const sitemap::PageList &pages)
{
    QStringList list = pages.text.split(u'\n');
    list.removeLast(); // the empty piece behind the last LF
    return list;
}

// A urlset in the sitemap namespace with one <url><loc> per page.
inline QByteArray urlset(const QStringList &pages)
{
    QByteArray out = "<?xml version=\"1.0\"?>\n<urlset xmlns=\"http://www.sitemaps.org/schemas/sitemap/0.9\">\n";
    for (const QString &page : pages)
        out += "<url><loc>" + page.toUtf8() + "</loc></url>\n";
    return out + "</urlset>\n";
}

// A sitemap index naming the given sitemaps.
inline QByteArray sitemapIndex(const QStringList &sitemaps)
{
    QByteArray out = "<?xml version=\"1.0\"?>\n<sitemapindex xmlns=\"http://www.sitemaps.org/schemas/sitemap/0.9\">\n";
    for (const QString &sitemap : sitemaps)
        out += "<sitemap><loc>" + sitemap.toUtf8() + "</loc></sitemap>\n";
    return out + "</sitemapindex>\n";
}
