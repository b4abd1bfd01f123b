#include "sitemap/harvest.h"

#include "common/apperror.h"
#include "sitemap/entryaddress.h"
#include "sitemap/gunzip.h"
#include "sitemap/locdecode.h"
#include "workspace/linelistfile.h"

#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace sitemap {

namespace {

// The head of a document (prolog and root tag) is looked for in this many
// units at most.
constexpr qsizetype MaxHeadUnits = qsizetype(64) * 1024;

// What the start of a document tells: whether it is XML, and the local
// name and namespace of its root element.
struct DocumentHead
{
    bool xml = false;
    QString rootName; // local name, lower case
    QString rootNamespace;
    QString defaultNamespace; // the root's xmlns
};

qsizetype skipSpace(QStringView t, qsizetype i)
{
    while (i < t.size() && (t[i] == u' ' || t[i] == u'\t' || t[i] == u'\r' || t[i] == u'\n'))
        ++i;
    return i;
}

// Index behind what, from i on; the end when it is missing.
qsizetype behind(QStringView t, qsizetype i, QStringView what)
{
    const qsizetype at = t.indexOf(what, i);
    return at < 0 ? t.size() : at + what.size();
}

struct Attribute
{
    QString name;
    QString value; // references decoded
    bool broken = false; // it holds a reference that names nothing
};

// The attributes of a start tag's text (what stands between the name and
// the '>').
QList<Attribute> attributesOf(QStringView tag)
{
    static const QRegularExpression attribute(u"([^\\s=/>]+)\\s*=\\s*(?:\"([^\"]*)\"|'([^']*)')"_s);
    QList<Attribute> attributes;
    for (auto it = attribute.globalMatch(tag); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const QStringView raw = m.capturedView(2).isNull() ? m.capturedView(3) : m.capturedView(2);
        std::optional<QString> value = DecodeLocText(raw);
        attributes.append({m.captured(1), value.value_or(QString()), !value});
    }
    return attributes;
}

const Attribute *findAttribute(const QList<Attribute> &attributes, QStringView name)
{
    for (const Attribute &a : attributes) {
        if (a.name == name)
            return &a;
    }
    return nullptr;
}

QString attributeValue(const QList<Attribute> &attributes, QStringView name)
{
    const Attribute *a = findAttribute(attributes, name);
    return a ? a->value : QString();
}

DocumentHead headOf(QStringView t)
{
    DocumentHead head;
    t = t.first(std::min(t.size(), MaxHeadUnits));
    qsizetype i = t.startsWith(u'\uFEFF') ? 1 : 0;
    for (;;) {
        i = skipSpace(t, i);
        if (t.sliced(i).startsWith(u"<?"))
            i = behind(t, i + 2, u"?>");
        else if (t.sliced(i).startsWith(u"<!--"))
            i = behind(t, i + 4, u"-->");
        else if (t.sliced(i).startsWith(u"<!DOCTYPE")) {
            // The internal subset may hold '>': it ends at "]" + blanks + '>'.
            const qsizetype open = t.indexOf(u'[', i);
            const qsizetype gt = t.indexOf(u'>', i);
            if (open >= 0 && (gt < 0 || open < gt)) {
                static const QRegularExpression subsetEnd(u"\\]\\s*>"_s);
                const QRegularExpressionMatch m = subsetEnd.match(t, open);
                i = m.hasMatch() ? m.capturedEnd() : t.size();
            } else {
                i = gt < 0 ? t.size() : gt + 1;
            }
        } else
            break;
    }
    if (i >= t.size() || t[i] != u'<')
        return head;
    const qsizetype gt = t.indexOf(u'>', i);
    qsizetype nameEnd = i + 1;
    while (nameEnd < t.size() && !QStringView(u" \t\r\n/>").contains(t[nameEnd]))
        ++nameEnd;
    const QStringView qname = t.sliced(i + 1, nameEnd - i - 1);
    if (qname.isEmpty())
        return head;
    head.xml = true;
    const qsizetype colon = qname.indexOf(u':');
    const QStringView prefix = colon < 0 ? QStringView() : qname.first(colon);
    head.rootName = qname.sliced(colon + 1).toString().toLower();
    const QList<Attribute> attributes = attributesOf(t.sliced(nameEnd, (gt < 0 ? t.size() : gt) - nameEnd));
    head.defaultNamespace = attributeValue(attributes, u"xmlns").trimmed();
    head.rootNamespace = prefix.isEmpty()
            ? head.defaultNamespace
            : attributeValue(attributes, QString(u"xmlns:"_s + prefix.toString())).trimmed();
    return head;
}

// The sitemaps a robots.txt names: its "Sitemap:" lines, field name in any
// letter case, the value up to a blank or a '#' comment. A line ends at
// CR LF, LF or CR alone (RFC 9309, 2.2). A value that is empty once its
// comment is cut names nothing. Returns whether any line named one.
bool robotsSitemaps(QStringView text, HarvestEntries &entries)
{
    static const QRegularExpression field(u"(*ANYCRLF)^[ \\t]*sitemap[ \\t]*:([^#\\r\\n]*)"_s,
                                          QRegularExpression::CaseInsensitiveOption
                                                  | QRegularExpression::MultilineOption);
    bool named = false;
    for (auto it = field.globalMatch(text); it.hasNext();) {
        QStringView value = it.next().capturedView(1).trimmed(); // trimmed of a no-break space too
        const auto blank = std::find_if(value.begin(), value.end(), [](QChar c) { return c.isSpace(); });
        value = value.first(blank - value.begin());
        if (value.isEmpty())
            continue;
        named = true;
        entries.add(EntryPlace::Sitemap, value);
    }
    return named;
}

// The lines of a text sitemap, each ended by CR LF, LF or CR alone.
void textSitemapLines(QStringView text, HarvestEntries &entries)
{
    qsizetype from = 0;
    while (from < text.size()) {
        qsizetype end = from;
        while (end < text.size() && text[end] != u'\n' && text[end] != u'\r')
            ++end;
        const QStringView line = text.sliced(from, end - from).trimmed();
        if (!line.isEmpty() && !line.startsWith(u'#'))
            entries.addLine(line);
        from = end + (end + 1 < text.size() && text[end] == u'\r' && text[end + 1] == u'\n' ? 2 : 1);
    }
}

// Walks the tags of a feed: calls onTag(name, attributes text, element
// text) for each start tag; the element text runs up to the next '<'
// outside CDATA when the tag is not empty. Comments, PIs and a DOCTYPE are
// skipped.
template<typename OnTag>
void walkTags(QStringView t, OnTag onTag)
{
    qsizetype i = 0;
    while ((i = t.indexOf(u'<', i)) >= 0) {
        const QStringView rest = t.sliced(i);
        if (rest.startsWith(u"<!--")) {
            i = behind(t, i + 4, u"-->");
            continue;
        }
        if (rest.startsWith(u"<?")) {
            i = behind(t, i + 2, u"?>");
            continue;
        }
        if (rest.startsWith(u"<!")) {
            i = behind(t, i + 2, u">");
            continue;
        }
        const qsizetype gt = t.indexOf(u'>', i);
        if (gt < 0)
            return;
        const bool close = rest.startsWith(u"</");
        qsizetype nameEnd = i + (close ? 2 : 1);
        while (nameEnd < gt && !QStringView(u" \t\r\n/").contains(t[nameEnd]))
            ++nameEnd;
        const QStringView name = t.sliced(i + (close ? 2 : 1), nameEnd - i - (close ? 2 : 1));
        const bool empty = t[gt - 1] == u'/';
        qsizetype textEnd = gt + 1;
        // Text up to the next tag, CDATA sections included.
        for (;;) {
            const qsizetype lt = t.indexOf(u'<', textEnd);
            if (lt < 0) {
                textEnd = t.size();
                break;
            }
            if (t.sliced(lt).startsWith(u"<![CDATA[")) {
                textEnd = behind(t, lt + 9, u"]]>");
                continue;
            }
            textEnd = lt;
            break;
        }
        onTag(close, name, t.sliced(nameEnd, gt - nameEnd), empty ? QStringView() : t.sliced(gt + 1, textEnd - gt - 1));
        i = gt + 1;
    }
}

// An element's text (a feed's <link>, <pubDate>, <updated>) decoded as a
// loc's is; none when it names nothing.
std::optional<QString> elementText(QStringView raw)
{
    return DecodeLocText(raw);
}

// A feed's page: the decoded text, or what an element without one counts as.
void addFeedPage(HarvestEntries &entries, QStringView raw, const std::optional<QString> &text)
{
    if (!text || text->isEmpty()) {
        if (!raw.trimmed().isEmpty())
            entries.addBroken(EntryPlace::Page, raw);
        return;
    }
    entries.add(EntryPlace::Page, *text);
}

// The item of a feed (an RSS <item>, an Atom <entry>) the tags are in:
// nesting counted, its entries begun and ended, whether it gave its page.
struct FeedItem
{
    int depth = 0;
    bool linked = false;

    void tag(bool close, HarvestEntries &entries)
    {
        if (!close && ++depth == 1) {
            entries.beginElement();
            linked = false;
        } else if (close && depth > 0 && --depth == 0) {
            entries.endElement();
        }
    }
};

// RSS 2.0 and RSS 1.0 alike: the first <link> of each <item> is its page,
// its <pubDate> (or Dublin Core's <dc:date>) the lastmod.
void rssLinks(QStringView t, HarvestEntries &entries)
{
    FeedItem item;
    walkTags(t, [&](bool close, QStringView name, QStringView, QStringView text) {
        if (name.compare(u"item", Qt::CaseInsensitive) == 0) {
            item.tag(close, entries);
        } else if (!close && item.depth > 0 && !text.isNull()) {
            if (name.compare(u"link", Qt::CaseInsensitive) == 0 && !item.linked) {
                item.linked = true;
                addFeedPage(entries, text, elementText(text));
            } else if (name.compare(u"pubDate", Qt::CaseInsensitive) == 0
                       || name.compare(u"dc:date", Qt::CaseInsensitive) == 0) {
                if (const std::optional<QString> value = elementText(text))
                    entries.setLastmod(*value);
            }
        }
    });
}

// Atom: the href of the first <link> of each <entry> that has no rel or
// rel="alternate" is its page, its <updated> the lastmod.
void atomLinks(QStringView t, HarvestEntries &entries)
{
    FeedItem item;
    walkTags(t, [&](bool close, QStringView name, QStringView attributeText, QStringView text) {
        if (name.compare(u"entry", Qt::CaseInsensitive) == 0) {
            item.tag(close, entries);
        } else if (!close && item.depth > 0 && name.compare(u"link", Qt::CaseInsensitive) == 0 && !item.linked) {
            const QList<Attribute> attributes = attributesOf(attributeText);
            const Attribute *rel = findAttribute(attributes, u"rel");
            const Attribute *href = findAttribute(attributes, u"href");
            if ((rel && rel->value.trimmed() != u"alternate") || !href)
                return;
            item.linked = true;
            const QString value = href->value.trimmed();
            if (href->broken)
                entries.addBroken(EntryPlace::Page, attributeText);
            else if (!value.isEmpty())
                entries.add(EntryPlace::Page, value);
        } else if (!close && item.depth > 0 && !text.isNull() && name.compare(u"updated", Qt::CaseInsensitive) == 0) {
            if (const std::optional<QString> value = elementText(text))
                entries.setLastmod(*value);
        }
    });
}

void take(HarvestResult &result, HarvestEntries &entries)
{
    result.pages = entries.takePages();
    result.sitemaps = std::move(entries.sitemaps);
    result.badSitemaps = std::move(entries.badSitemaps);
    result.skipped = entries.skipped;
}

// The scan of the whole document, and the entries its kind calls for.
// decoded gives the whole text when a rule needs more than the scan.
template<typename Units, typename Decoded>
HarvestResult harvest(const Units *units, qsizetype size, HarvestScan scan, qsizetype maxEntries,
                      const QString &address, QStringView head, Decoded decoded)
{
    const DocumentHead doc = headOf(head);
    const bool index = doc.rootName == u"sitemapindex";
    const bool sitemapRoot = doc.rootName == u"urlset" || index;
    const ScanRoot root{doc.defaultNamespace, sitemapRoot ? doc.rootNamespace : QString(),
                        index ? EntryPlace::Sitemap : EntryPlace::Page};
    const QUrl base = EntryBase(address);
    HarvestEntries locs(base, maxEntries);
    locs.expectDocument(size / 3);
    HarvestResult result;
    result.splitText = ScanSitemapUnits(units, size, scan, root, locs);
    if (doc.xml) {
        const bool rss = doc.rootName == u"rss" || doc.rootName == u"rdf";
        if (rss || doc.rootName == u"feed") {
            HarvestEntries feed(base, maxEntries);
            if (rss)
                rssLinks(decoded(), feed);
            else
                atomLinks(decoded(), feed);
            take(result, feed);
            result.recognised = true;
        } else {
            take(result, locs);
            result.recognised = sitemapRoot || locs.met() > 0;
        }
        return result;
    }
    const QString text = decoded();
    if (HarvestEntries robots(base, maxEntries); robotsSitemaps(text, robots)) {
        take(result, robots);
        result.recognised = true;
    } else if (HarvestEntries lines(base, maxEntries); textSitemapLines(text, lines), lines.pageCount() > 0) {
        take(result, lines);
        result.recognised = true;
    } else {
        take(result, locs);
        result.recognised = locs.met() > 0;
    }
    return result;
}

} // namespace

HarvestResult HarvestSitemapText(const QString &text, HarvestScan scan, qsizetype maxEntries, const QString &address)
{
    return harvest(reinterpret_cast<const char16_t *>(text.constData()), text.size(), scan, maxEntries, address, text,
                   [&] { return text; });
}

HarvestResult HarvestSitemapBytes(const QByteArray &bytes, const QString &name, HarvestScan scan, qsizetype maxEntries,
                                  const QString &address)
{
    const QByteArray plain = IsGzipBytes(bytes) ? GunzipBytes(bytes, name) : bytes;
    // Most sitemaps are ASCII (addresses are percent-encoded); those need no
    // decoder and are harvested straight from the bytes.
    if (const auto ascii = workspace::AsciiLineListBody(plain)) {
        const QString head = QString::fromLatin1(ascii->first(std::min(ascii->size(), MaxHeadUnits)));
        return harvest(ascii->data(), ascii->size(), scan, maxEntries, address, head,
                       [&] { return QString::fromLatin1(*ascii); });
    }
    return HarvestSitemapText(workspace::DecodeLineListBytes(plain), scan, maxEntries, address);
}

HarvestResult HarvestSitemapFile(const QString &path, HarvestScan scan, qsizetype maxEntries, const QString &address)
{
    return HarvestSitemapBytes(workspace::ReadFileBytes(path), path, scan, maxEntries, address);
}

} // namespace sitemap
