#pragma once

#include <QString>
#include <QStringView>
#include <QUrl>

#include <optional>

namespace sitemap {

// Whether text is an absolute http or https address: the scheme in any
// letter case, "://" and a host.
bool IsAbsoluteHttpAddress(QStringView text);

// The page or sitemap address an entry names. An absolute http or https
// address is taken as written. A relative reference is resolved against
// base, the address of the document that holds it (RFC 3986, 5.2), except
// one that begins with "www.": that is a host written without its scheme,
// and guessing the scheme would be guessing the page. Anything else names
// no address: another scheme, a relative reference in a document without
// an address (a local file, base empty), a result that is no http or https
// address.
std::optional<QString> ResolveEntryAddress(const QUrl &base, QStringView entry);

// The base for the entries of a document downloaded from address; empty
// for none.
QUrl EntryBase(const QString &address);

// Two addresses name the same sitemap when these are equal: the scheme and
// the host in lower case, no dot segments, the fragment (never sent) left
// out.
QString SitemapKey(const QString &address);

} // namespace sitemap
