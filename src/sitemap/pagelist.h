#pragma once

#include <QByteArray>
#include <QString>

namespace sitemap {

// The pages a harvest found, in the form the URL list takes them: no string
// per page, so a million of them cost two buffers.
struct PageList
{
    // Every page followed by LF (a text box's own line form); a page holds
    // no line break.
    QString text;
    // One LF-ended line per page, in the order of text: the page's lastmod
    // as the document wrote it (trimmed, ASCII; ReadLastmod reads it), or an
    // empty line when it has none or an unreadable one. The sitemap's
    // <lastmod> of the page's <url>, an Atom entry's <updated>, an RSS
    // item's <pubDate> (or <dc:date>).
    QByteArray lastmods;
    qsizetype count = 0;

    // Appends the pages of other behind these.
    void append(const PageList &other)
    {
        text += other.text;
        lastmods += other.lastmods;
        count += other.count;
    }
};

} // namespace sitemap
