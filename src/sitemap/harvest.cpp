#include "sitemap/harvest.h"

#include "common/apperror.h"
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
        attributes.append({m.captured(1), DecodeLocText(raw)});
    }
    return attributes;
}

QString attributeValue(const QList<Attribute> &attributes, QStringView name, bool *found = nullptr)
{
    for (const Attribute &a : attributes) {
        if (a.name == name) {
            if (found)
                *found = true;
            return a.value;
        }
    }
    if (found)
        *found = false;
    return {};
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

void appendEntry(QStringList &entries, QString entry, qsizetype maxEntries)
{
    entry = JoinLocLines(std::move(entry));
    if (entry.isEmpty())
        return;
    if (entries.size() >= maxEntries)
        throw AppError(TooManyEntriesText(maxEntries), AppError::Kind::Limit);
    entries.append(std::move(entry));
}

// The sitemaps a robots.txt names: its "Sitemap:" lines, field name in any
// letter case. A line ends at CR LF, LF or CR alone (RFC 9309, 2.2).
QStringList robotsSitemaps(QStringView text, qsizetype maxEntries)
{
    static const QRegularExpression field(u"(*ANYCRLF)^[ \\t]*sitemap[ \\t]*:[ \\t]*(\\S+)"_s,
                                          QRegularExpression::CaseInsensitiveOption
                                                  | QRegularExpression::MultilineOption);
    QStringList sitemaps;
    for (auto it = field.globalMatch(text); it.hasNext();)
        appendEntry(sitemaps, it.next().captured(1).trimmed(), maxEntries); // \S takes a no-break space
    return sitemaps;
}

// The lines of a text sitemap, or nothing when a non-blank line is no
// absolute http or https address.
QStringList textSitemapLines(QStringView text, qsizetype maxEntries)
{
    static const QRegularExpression address(u"^https?://\\S+$"_s, QRegularExpression::CaseInsensitiveOption);
    QStringList lines;
    for (const QStringView line : text.tokenize(u'\n')) {
        const QStringView trimmed = line.trimmed();
        if (trimmed.isEmpty())
            continue;
        if (!address.match(trimmed).hasMatch())
            return {};
        appendEntry(lines, trimmed.toString(), maxEntries);
    }
    return lines;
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

QStringList rssLinks(QStringView t, qsizetype maxEntries)
{
    QStringList links;
    int inItem = 0;
    walkTags(t, [&](bool close, QStringView name, QStringView, QStringView text) {
        if (name.compare(u"item", Qt::CaseInsensitive) == 0)
            inItem = std::max(0, inItem + (close ? -1 : 1));
        else if (!close && inItem > 0 && name.compare(u"link", Qt::CaseInsensitive) == 0)
            appendEntry(links, DecodeLocText(text), maxEntries);
    });
    return links;
}

QStringList atomLinks(QStringView t, qsizetype maxEntries)
{
    QStringList links;
    int inEntry = 0;
    walkTags(t, [&](bool close, QStringView name, QStringView attributeText, QStringView) {
        if (name.compare(u"entry", Qt::CaseInsensitive) == 0) {
            inEntry = std::max(0, inEntry + (close ? -1 : 1));
        } else if (!close && inEntry > 0 && name.compare(u"link", Qt::CaseInsensitive) == 0) {
            const QList<Attribute> attributes = attributesOf(attributeText);
            bool hasRel = false;
            const QString rel = attributeValue(attributes, u"rel", &hasRel).trimmed();
            if (!hasRel || rel == u"alternate")
                appendEntry(links, attributeValue(attributes, u"href").trimmed(), maxEntries);
        }
    });
    return links;
}

// The scan of the whole document, and the entries its kind calls for.
// decoded gives the whole text when a rule needs more than the scan.
template<typename Units, typename Decoded>
HarvestResult harvest(const Units *units, qsizetype size, HarvestScan scan, qsizetype maxEntries, QStringView head,
                      Decoded decoded)
{
    const DocumentHead doc = headOf(head);
    const bool sitemapRoot = doc.rootName == u"urlset" || doc.rootName == u"sitemapindex";
    const RootNamespaces root{doc.defaultNamespace, sitemapRoot ? doc.rootNamespace : QString()};
    ScanOutput scanned = ScanSitemapUnits(units, size, scan, root, maxEntries);
    HarvestResult result{std::move(scanned.splitText), std::move(scanned.entries), EntryKind::Pages};
    if (doc.xml) {
        if (doc.rootName == u"sitemapindex")
            result.kind = EntryKind::Sitemaps;
        else if (doc.rootName == u"rss")
            result.entries = rssLinks(decoded(), maxEntries);
        else if (doc.rootName == u"feed")
            result.entries = atomLinks(decoded(), maxEntries);
        return result;
    }
    const QString text = decoded();
    if (QStringList sitemaps = robotsSitemaps(text, maxEntries); !sitemaps.isEmpty()) {
        result.entries = std::move(sitemaps);
        result.kind = EntryKind::Sitemaps;
    } else if (QStringList lines = textSitemapLines(text, maxEntries); !lines.isEmpty()) {
        result.entries = std::move(lines);
    }
    return result;
}

} // namespace

HarvestResult HarvestSitemapText(const QString &text, HarvestScan scan, qsizetype maxEntries)
{
    return harvest(reinterpret_cast<const char16_t *>(text.constData()), text.size(), scan, maxEntries, text,
                   [&] { return text; });
}

HarvestResult HarvestSitemapBytes(const QByteArray &bytes, const QString &name, HarvestScan scan, qsizetype maxEntries)
{
    const QByteArray plain = IsGzipBytes(bytes) ? GunzipBytes(bytes, name) : bytes;
    // Most sitemaps are ASCII (addresses are percent-encoded); those need no
    // decoder and are harvested straight from the bytes.
    if (const auto ascii = workspace::AsciiLineListBody(plain)) {
        const QString head = QString::fromLatin1(ascii->first(std::min(ascii->size(), MaxHeadUnits)));
        return harvest(ascii->data(), ascii->size(), scan, maxEntries, head,
                       [&] { return QString::fromLatin1(*ascii); });
    }
    return HarvestSitemapText(workspace::DecodeLineListBytes(plain), scan, maxEntries);
}

HarvestResult HarvestSitemapFile(const QString &path, HarvestScan scan, qsizetype maxEntries)
{
    return HarvestSitemapBytes(workspace::ReadFileBytes(path), path, scan, maxEntries);
}

} // namespace sitemap
