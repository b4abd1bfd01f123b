/*
 * Feeds documents to the sitemap harvest and compares what comes out: page addresses, sitemaps to
 * follow, entries left out, dates and the split text. Rows of the tables mostly go to
 * HarvestSitemapBytes, which unpacks, decodes and scans. Several tests also send the decoded text
 * through HarvestSitemapText and demand the same answer, some of them for more than one
 * HarvestScan. The others cover the size and entry limits, damaged gzip data and reading from
 * disk. Failures arrive as AppError and are compared by message text, so rewording a message means
 * changing it here as well.
 */
#include "common/apperror.h"
#include "sitemap/gunzip.h"
#include "sitemap/harvest.h"
#include "support/gzip.h"
#include "support/sitemapdocuments.h"
#include "workspace/linelistfile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace sitemap;
using namespace workspace;
using namespace Qt::StringLiterals;

namespace {

// The addresses shared by the rows. P1 ends in a slash so that rows can append a file name to it.
// None holds a character that XML would want escaped, so they go into markup as they are and come
// out unchanged.
const QString P1 = QStringLiteral("http://example.org/");
const QString P2 = QStringLiteral("http://example.org/a.html");
const QString P3 = QStringLiteral("http://example.org/b/?q=1");

QByteArray b(const QString &s)
{
    return s.toUtf8();
}

// The worked layouts, with breaks as given (LF) and the three addresses.
QByteArray example1(const char *br = "\n")
{
    // The break is a parameter so that one document can be built with LF, CR LF or a lone CR. The
    // expected entries are the same for the three, which is what the crlf and lone-cr rows rely
    // on.
    const QString nl = QString::fromLatin1(br);
    return b(QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>") + nl + "<urlset>" + nl + "  <url>" + nl
             + "    <loc>" + P1 + "</loc>" + nl + "    <lastmod>2009-01-01</lastmod>" + nl + "  </url>" + nl + "  <url>"
             + nl + "    <loc>" + P2 + "</loc>" + nl + "  </url>" + nl + "</urlset>" + nl);
}

QByteArray example2()
{
    // The whole document is one line without a final break, so nothing here can depend on line
    // ends to separate entries.
    return b("<?xml version=\"1.0\" encoding=\"UTF-8\"?><urlset><url><loc>" + P1 + "</loc></url><url><loc>" + P2
             + "</loc></url><url><loc>" + P3 + "</loc></url></urlset>");
}

QByteArray example3()
{
    // There is no XML declaration, which puts the first loc on the very first line.
    return b("<urlset><url><loc>" + P1 + "</loc></url>\n<url><loc>" + P2 + "</loc></url>\n<url><loc>" + P3
             + "</loc></url>\n</urlset>");
}

QByteArray example4()
{
    return b("<?xml version=\"1.0\"?>\n<urlset><url><loc>" + P1 + "</loc></url>\n<url><loc>" + P2
             + "</loc></url>\n</urlset>");
}

QByteArray utf16(const QString &s, bool littleEndian)
{
    // The byte order mark goes first, as it is what tells the reader the byte order. Neither mark
    // contains a zero byte, so building the array from a plain C string keeps both bytes.
    QByteArray out(littleEndian ? "\xFF\xFE" : "\xFE\xFF");
    // The loop goes by UTF-16 code units, so a character outside the basic plane would be written
    // as its two surrogates in order, with the bytes swapped inside each unit as needed.
    for (const QChar ch : s) {
        const char lo = char(ch.unicode() & 0xFF);
        const char hi = char(ch.unicode() >> 8);
        out.append(littleEndian ? lo : hi);
        out.append(littleEndian ? hi : lo);
    }
    return out;
}

QString crlfLines(const QStringList &lines)
{
    // Each line gets its break, the last one too. Rows that expect a text without a final break
    // append the last piece themselves.
    QString text;
    for (const QString &line : lines)
        text += line + "\r\n";
    return text;
}

} // namespace

// The slots share no state: each row builds its own document. The files test is the exception in
// touching the process, as it changes the current folder, and it puts it back before it ends.
class tst_Harvest : public QObject
{
    Q_OBJECT

private slots:
    // Document bytes -> harvested entries.
    void entries_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QStringList>("entries");

        QTest::newRow("example1-pretty") << example1() << QStringList{P1, P2};
        QTest::newRow("example2-one-line") << example2() << QStringList{P1, P2, P3};
        QTest::newRow("example2-one-element")
                << b("<urlset><url><loc>" + P1 + "</loc></url></urlset>") << QStringList{P1};
        QTest::newRow("example3-loc-on-first-line") << example3() << QStringList{P1, P2, P3};
        QTest::newRow("example4-loc-on-second-line") << example4() << QStringList{P1, P2};
        QTest::newRow("crlf") << example1("\r\n") << QStringList{P1, P2};
        QTest::newRow("lone-cr") << example1("\r") << QStringList{P1, P2};
        QTest::newRow("upper-case") << b("<URLSET><URL><LOC>" + P1 + "</LOC></URL></URLSET>") << QStringList{P1};
        // The closing tag need not repeat the case of the opening one; bare loc tags are compared
        // without regard to case on both sides.
        QTest::newRow("mixed-case") << b("<Loc>" + P1 + "</lOC><lOc>" + P2 + "</LoC>") << QStringList{P1, P2};
        QTest::newRow("address-on-own-line")
                << b("<url>\n  <loc>\n    " + P1 + "\n  </loc>\n</url>\n") << QStringList{P1};
        QTest::newRow("blanks-and-tabs") << b("<loc> \t" + P1 + "\t </loc>") << QStringList{P1};
        // Blanks and breaks are trimmed before an entry is judged empty, so the second loc is
        // dropped just like the first.
        QTest::newRow("empty-elements-dropped")
                << b("<loc></loc><loc> \n </loc><loc>" + P1 + "</loc>") << QStringList{P1};
        QTest::newRow("duplicates-kept") << b("<loc>" + P1 + "</loc><loc>" + P2 + "</loc><loc>" + P1 + "</loc>")
                                         << QStringList{P1, P2, P1};
        // Decimal and hexadecimal references are decoded beside the five named ones. The
        // hexadecimal marker has to be a small x: the reference written with a capital X stays in
        // the address as plain text.
        QTest::newRow("entities") << QByteArray("<loc>http://e.org/?a=1&amp;b=2&#38;c=&#x26;d=&#X26;&lt;&gt;&quot;"
                                                "&apos;</loc>")
                                  << QStringList{"http://e.org/?a=1&b=2&c=&d=&#X26;<>\"'"};
        // An '&' that begins no reference stays as written.
        QTest::newRow("no-references-kept")
                << QByteArray("<loc>http://e.org/?a&b &amp &#; &#x; &#12a; &#99999999999; &; &a b;</loc>")
                << QStringList{"http://e.org/?a&b &amp &#; &#x; &#12a; &#99999999999; &; &a b;"};
        // A reference is looked for within 12 characters, '&' and ';' counted.
        QTest::newRow("reference-of-12-characters")
                << QByteArray("<loc>http://e.org/a&#000000038;b</loc>") << QStringList{"http://e.org/a&b"};
        // With ten digits this reference is 13 characters long, one past the reach of the search,
        // so it stays as written. The ordinary reference behind it is still decoded, so an
        // overlong one does not stop the decoding of the rest.
        QTest::newRow("reference-of-13-characters-kept") << QByteArray("<loc>http://e.org/a&#0000000038;b&amp;</loc>")
                                                         << QStringList{"http://e.org/a&#0000000038;b&"};
        // Decoding continues behind the character it has just produced. A second pass over the
        // result would find a new reference here and swallow the amp; that belongs to the address.
        QTest::newRow("reference-not-decoded-twice")
                << QByteArray("<loc>http://e.org/a&amp;amp;b</loc>") << QStringList{"http://e.org/a&amp;b"};
        // The same character, U+1F600, in hexadecimal and in decimal. It lies beyond 16 bits, so
        // each reference must become a surrogate pair; cutting the number to one code unit would
        // give a different character.
        QTest::newRow("astral-reference")
                << QByteArray("<loc>http://e.org/x&#x1F600;&#128512;</loc>")
                << QStringList{QString::fromUtf8("http://e.org/x\xF0\x9F\x98\x80\xF0\x9F\x98\x80")};
        // Inside CDATA nothing is decoded and angle brackets are plain text, so the content comes
        // out letter for letter.
        QTest::newRow("cdata") << QByteArray("<loc><![CDATA[http://e.org/?a=1&amp;b=<2>]]></loc>")
                               << QStringList{"http://e.org/?a=1&amp;b=<2>"};
        QTest::newRow("cdata-with-blanks") << b("<loc>\n  <![CDATA[ " + P1 + " ]]>\n</loc>") << QStringList{P1};
        // Text and CDATA parts are joined into one entry, each by its own rule: the reference
        // outside becomes an ampersand, the same letters inside CDATA stay as they are.
        QTest::newRow("cdata-beside-text") << QByteArray("<loc>http://e.org/a&amp;<![CDATA[&amp;]]>b</loc>")
                                           << QStringList{"http://e.org/a&&amp;b"};
        // Without its end mark the CDATA section takes in the rest of the document, closing tags
        // included. The loc is therefore not closed, and an unclosed loc gives no entry.
        QTest::newRow("cdata-unterminated-runs-to-the-end")
                << QByteArray("<loc><![CDATA[a&amp;b</loc><loc>c</loc>") << QStringList{};
        // The names have to match as a whole: neither image:loc nor content_loc counts, although
        // both end in loc.
        QTest::newRow("image-loc-beside-loc")
                << b("<url><loc>" + P1 + "</loc><image:image><image:loc>" + P2
                     + "</image:loc></image:image><video:content_loc>" + P3 + "</video:content_loc></url>")
                << QStringList{P1};
        QTest::newRow("sitemap-index") << b("<sitemapindex><sitemap><loc>" + P1
                                            + "s1.xml.gz</loc></sitemap>\n"
                                              "<sitemap><loc>"
                                            + P1 + "s2.xml</loc></sitemap></sitemapindex>")
                                       << QStringList{P1 + "s1.xml.gz", P1 + "s2.xml"};
        // Attributes, a blank before the closing bracket and a line break inside the tag are all
        // accepted, as XML allows them.
        QTest::newRow("loc-with-attribute")
                << b("<loc x=\"1\">" + P1 + "</loc ><loc\n>" + P2 + "</loc>") << QStringList{P1, P2};
        // An empty element opens nothing, so P1, which follows two of them, is loose text.
        // Treating them as opening tags would make P1 part of an entry.
        QTest::newRow("empty-loc-element") << b("<loc/><loc />" + P1 + "<loc>" + P2 + "</loc>") << QStringList{P2};
        QTest::newRow("locale-is-no-loc") << b("<locale>de</locale><loc>" + P1 + "</loc>") << QStringList{P1};

        // Namespaces, as a namespace-aware reader sees them.
        const QString sm = QStringLiteral("http://www.sitemaps.org/schemas/sitemap/0.9");
        // A prefix counts when it is bound to the sitemap namespace. Unlike bare loc tags,
        // prefixed ones are matched in their exact case, so the element in capitals gives nothing
        // and P2 is not expected.
        QTest::newRow("prefixed-namespace")
                << b("<sm:urlset xmlns:sm=\"" + sm + "\"><sm:url><sm:loc>" + P1 + "</sm:loc></sm:url>\n<sm:url><SM:LOC>"
                     + P2 + "</SM:LOC></sm:url></sm:urlset>")
                << QStringList{P1};
        QTest::newRow("default-namespace")
                << b("<urlset xmlns=\"" + sm + "\"><url><loc>" + P1 + "</loc></url></urlset>") << QStringList{P1};
        QTest::newRow("older-namespace-prefixed")
                << b("<g:urlset xmlns:g='http://www.google.com/schemas/sitemap/0.84'><g:url><g:loc>" + P1
                     + "</g:loc></g:url></g:urlset>")
                << QStringList{P1};
        QTest::newRow("no-namespace") << b("<urlset><url><loc>" + P1 + "</loc></url></urlset>") << QStringList{P1};
        // This namespace differs from sm in its scheme and its final slash, yet the urlset is
        // still harvested. The foreign-default-namespace row further down shows that not every
        // unknown default namespace is let through.
        QTest::newRow("misspelt-root-namespace")
                << b("<urlset xmlns=\"https://www.sitemaps.org/schemas/sitemap/0.9/\"><url><loc>" + P1
                     + "</loc></url></urlset>")
                << QStringList{P1};
        QTest::newRow("foreign-namespace-loc")
                << b("<urlset xmlns=\"" + sm
                     + "\" xmlns:image=\"http://www.google.com/schemas/sitemap-image/1.1\" "
                       "xmlns:xhtml=\"http://www.w3.org/1999/xhtml\"><url><loc>"
                     + P1 + "</loc><image:image><image:loc>" + P2 + "</image:loc></image:image><xhtml:loc>" + P3
                     + "</xhtml:loc></url></urlset>")
                << QStringList{P1};
        // The declaration on the first loc replaces the inherited one for that element alone. The
        // second loc is back in the sitemap namespace and counts.
        QTest::newRow("foreign-default-on-loc-itself")
                << b("<urlset xmlns=\"" + sm + "\"><url><loc xmlns=\"http://example.org/other\">" + P1 + "</loc><loc>"
                     + P2 + "</loc></url></urlset>")
                << QStringList{P2};
        QTest::newRow("foreign-default-namespace")
                << b("<root xmlns=\"http://example.org/other\"><loc>" + P1 + "</loc></root>") << QStringList{};
        // A prefix that is declared nowhere does not fall back to the bare name; q:loc is ignored
        // and the plain loc beside it is taken.
        QTest::newRow("unbound-prefix") << b("<urlset><q:loc>" + P1 + "</q:loc><loc>" + P2 + "</loc></urlset>")
                                        << QStringList{P2};

        // Markup that holds no entries.
        QTest::newRow("commented-entry") << b("<urlset><!-- <url><loc>" + P1 + "</loc></url> --><url><loc>" + P2
                                              + "</loc></url></urlset>")
                                         << QStringList{P2};
        // Two near misses of the comment end stand inside the comment. Stopping at either would
        // bring P1 back to life; the comment runs on to the real end mark behind the closing url
        // tag.
        QTest::newRow("comment-with-arrow-like-text-in-attribute")
                << b("<urlset><!-- <url><loc a=\"- ->\" b=\"--!>\">" + P1 + "</loc></url> --><url><loc>" + P2
                     + "</loc></url></urlset>")
                << QStringList{P2};
        // The counterpart to the row above: outside a comment the same characters in an attribute
        // value mean nothing, and the bracket within the quotes must not end the tag early.
        QTest::newRow("arrow-in-attribute-outside-comment")
                << b("<urlset><url note=\"-->\"><loc>" + P1 + "</loc></url></urlset>") << QStringList{P1};
        QTest::newRow("processing-instruction") << b("<?xml version=\"1.0\"?><urlset><?note <loc>" + P1
                                                     + "</loc> ?><url><loc>" + P2 + "</loc></url></urlset>")
                                                << QStringList{P2};
        // The loc inside an entity value is no entry, since the DOCTYPE is passed over as a whole.
        // The first real loc uses a declared entity, which would unfold to 1000 letters; it is
        // left alone and its address dropped, so the second loc is what remains.
        QTest::newRow("doctype-entity-bomb") << QByteArray(
                "<?xml version=\"1.0\"?>\n<!DOCTYPE urlset [\n <!ENTITY a \"aaaaaaaaaa\">\n"
                " <!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">\n <!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">\n"
                " <!ENTITY l \"<loc>http://e.org/in-doctype</loc>\">\n]>\n"
                "<urlset><url><loc>http://e.org/&c;</loc></url><url><loc>http://e.org/x</loc></url></urlset>")
                                             << QStringList{"http://e.org/x"}; // &c; is never expanded
        // Between elements a CDATA section is just character data, so the loc spelled inside it is
        // not a tag.
        QTest::newRow("cdata-outside-element")
                << b("<urlset><![CDATA[<loc>" + P1 + "</loc>]]><url><loc>" + P2 + "</loc></url></urlset>")
                << QStringList{P2};
        // The closing tag inside the comment does not end the entry. The comment is cut out and
        // the text on both sides is joined without a gap.
        QTest::newRow("comment-inside-loc")
                << QByteArray("<loc>http://e.org/a<!-- </loc> -->b</loc>") << QStringList{"http://e.org/ab"};
        QTest::newRow("processing-instruction-inside-loc")
                << QByteArray("<loc>http://e.org/a<?p </loc> ?>b</loc>") << QStringList{"http://e.org/ab"};
        // An opening tag inside a processing instruction must not restart the entry, as a real one
        // would in the reopened-loc-starts-over row. The second loc holds nothing else, so it is
        // empty and dropped.
        QTest::newRow("loc-tag-in-processing-instruction-inside-loc")
                << QByteArray("<loc>http://e.org/a<?<loc>?>b</loc><loc><?<LOC>?></loc>")
                << QStringList{"http://e.org/ab"};

        // One entry, one line.
        QTest::newRow("inner-break") << QByteArray("<loc> http://a.test/x\n  /y </loc>")
                                     << QStringList{"http://a.test/x/y"};
        // A break goes together with the blanks and tabs on both sides of it, and several breaks
        // in a row go at once. This keeps an entry on one line, which a list with one address per
        // line depends on.
        QTest::newRow("inner-breaks-with-tabs")
                << QByteArray("<loc>http://a.test/x \t\r\n\t/y\r\r/z</loc>") << QStringList{"http://a.test/x/y/z"};
        // References are decoded before breaks are removed, so a break written as a reference
        // cannot slip into an entry. The one at the end goes as well.
        QTest::newRow("break-from-reference")
                << QByteArray("<loc>http://a.test/x&#10; /y&#13;</loc>") << QStringList{"http://a.test/x/y"};

        // Other forms: text sitemaps, feeds, robots.txt.
        QTest::newRow("text-sitemap") << QByteArray(
                "http://a.test/1\r\n\r\n  https://a.test/2?a=1&amp;b  \nHTTP://A.TEST/3")
                                      << QStringList{"http://a.test/1", "https://a.test/2?a=1&amp;b",
                                                     "HTTP://A.TEST/3"};
        // A line of prose does not spoil a text sitemap: the address above it is still taken. In
        // this form lines are used as written, so the reference in the row above is not decoded.
        QTest::newRow("text-with-prose") << QByteArray("http://a.test/1\nhello world\n")
                                         << QStringList{"http://a.test/1"};
        QTest::newRow("text-relative-address") << QByteArray("http://a.test/1\n/2\n") << QStringList{"http://a.test/1"};
        // Only the link of an item counts. The channel's own link, the atom:link and the commented
        // item are passed over. CDATA content is trimmed and kept as written, while the last link
        // has its reference decoded.
        QTest::newRow("rss") << QByteArray(
                "<?xml version=\"1.0\"?>\n<rss version=\"2.0\" xmlns:atom=\"http://www.w3.org/2005/Atom\">"
                "<channel><title>T</title><link>http://a.test/</link>"
                "<atom:link href=\"http://a.test/feed\" rel=\"self\"/>"
                "<item><title>x</title><link>http://a.test/1</link></item>\n"
                "<!-- <item><link>http://a.test/gone</link></item> -->"
                "<item><link><![CDATA[ http://a.test/2?a=1&b=2 ]]></link></item>"
                "<item><link>http://a.test/3?a=1&amp;b=2</link></item></channel></rss>")
                             << QStringList{"http://a.test/1", "http://a.test/2?a=1&b=2", "http://a.test/3?a=1&b=2"};
        // A link counts inside an entry when it has no rel or says alternate. The feed's own
        // links, the edit link and the enclosure are left out, although each carries an address in
        // href.
        QTest::newRow("atom-with-several-links") << QByteArray(
                "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<feed xmlns=\"http://www.w3.org/2005/Atom\">"
                "<link href=\"http://a.test/\"/><link rel=\"self\" href=\"http://a.test/atom\"/>"
                "<entry><title>1</title><link rel=\"alternate\" type=\"text/html\" href=\"http://a.test/1\"/>"
                "<link rel=\"edit\" href=\"http://a.test/edit/1\"/></entry>\n"
                "<entry><link href='http://a.test/2?a=1&amp;b=2'/>"
                "<link rel=\"enclosure\" href=\"http://a.test/2.mp3\"/></entry></feed>")
                                                 << QStringList{"http://a.test/1", "http://a.test/2?a=1&b=2"};
        // The field name is matched without regard to case, may be indented and needs no blank
        // behind the colon. A line that begins with # is a comment even if it names a sitemap, and
        // a trailing comment is cut off.
        QTest::newRow("robots-two-sitemaps-and-comments")
                << QByteArray("# robots for a.test\nUser-agent: *\nDisallow: /private/\n\n"
                              "Sitemap: http://a.test/sitemap1.xml\n# Sitemap: http://a.test/old.xml\n"
                              "  sitemap:http://a.test/sitemap2.xml.gz   # the news\r\n")
                << QStringList{"http://a.test/sitemap1.xml", "http://a.test/sitemap2.xml.gz"};
        QTest::newRow("robots-cr-line-breaks")
                << QByteArray("User-agent: *\rSitemap: http://a.test/1.xml\rSitemap: http://a.test/2.xml\r")
                << QStringList{"http://a.test/1.xml", "http://a.test/2.xml"};
        // A no-break space is trimmed as around a <loc>; the address is kept.
        QTest::newRow("robots-no-break-space")
                << QByteArray("Sitemap:\xC2\xA0http://a.test/s.xml\xC2\xA0\n") << QStringList{"http://a.test/s.xml"};
        // An entry exists once its closing tag is seen. What follows the last opening tag is
        // dropped here, so a document cut off in the middle yields no half address.
        QTest::newRow("unclosed-final-loc") << b("<loc>" + P1 + "</loc><loc>" + P2) << QStringList{P1};
        // A second opening tag before the closing one throws away the text gathered so far, so P1
        // is lost and does not run together with P2.
        QTest::newRow("reopened-loc-starts-over") << b("<loc>" + P1 + "<loc>" + P2 + "</loc>") << QStringList{P2};
        QTest::newRow("stray-close-tag") << b("</loc>" + P1 + "</loc><loc>" + P2 + "</loc>") << QStringList{P2};
        QTest::newRow("tags-cut-at-end") << b("<loc>" + P1 + "</loc><loc") << QStringList{P1};
        // The closing tag must be complete with its bracket. The scan meets the end of the text in
        // the middle of a tag here and must stop there without taking P1.
        QTest::newRow("close-tag-cut-at-end") << b("<loc>" + P1 + "</loc") << QStringList{};
        // An address longer than the 4096 characters a RunList keeps of a line comes out whole,
        // and the next entry is still found behind it.
        QTest::newRow("long-address-not-cut") << b("<loc>" + P1 + QString(5000, u'x') + "</loc>\n<loc>" + P2 + "</loc>")
                                              << QStringList{P1 + QString(5000, u'x'), P2};
        // The literal is split after the second byte on purpose: a hexadecimal escape takes in as
        // many hex digits as follow, so the letter e would otherwise become part of it. The mark
        // at the front is not part of the text.
        QTest::newRow("utf8-with-mark") << QByteArray("\xEF\xBB\xBF<loc>http://e.org/stra\xC3\x9F"
                                                      "e</loc>")
                                        << QStringList{QString::fromUtf8("http://e.org/stra\xC3\x9F"
                                                                         "e")};
        QTest::newRow("utf8-without-mark") << QByteArray("<loc>http://e.org/stra\xC3\x9F"
                                                         "e</loc>")
                                           << QStringList{QString::fromUtf8("http://e.org/stra\xC3\x9F"
                                                                            "e")};
        QTest::newRow("utf16le") << utf16("<urlset>\r\n<url><LOC>" + P1 + "\u00e4</loc></url>", true)
                                 << QStringList{P1 + "\u00e4"};
        QTest::newRow("utf16be") << utf16("<url><loc>" + P1 + "</loc></url>", false) << QStringList{P1};
        // The text ends at the first zero character, so P2 is not seen. The zero is added as an
        // array of size 1 because a C string would stop in front of it.
        QTest::newRow("nul-ends-text") << "<loc>" + b(P1) + "</loc>" + QByteArray(1, '\0') + "<loc>" + b(P2) + "</loc>"
                                       << QStringList{P1};
        QTest::newRow("empty-file") << QByteArray() << QStringList{};
        QTest::newRow("no-tags") << QByteArray("<urlset>\n</urlset>\n") << QStringList{};
        QTest::newRow("gzip") << gzip(example1()) << QStringList{P1, P2};
        // Neither half is a document by itself. The members have to be unpacked one after the
        // other and joined before anything is scanned.
        QTest::newRow("gzip-two-members")
                << gzip(example1().left(60)) + gzip(example1().mid(60)) << QStringList{P1, P2};
        // Unpacking comes before the encoding is looked at, so the byte order mark inside the
        // packed data still decides how it is read.
        QTest::newRow("gzip-of-utf16") << gzip(utf16("<loc>" + P1 + "</loc>", true)) << QStringList{P1};
        QTest::newRow("gzip-empty") << gzip(QByteArray()) << QStringList{};
    }

    void entries()
    {
        QFETCH(QByteArray, file);
        QFETCH(QStringList, entries);
        QVERIFY(!file.startsWith("\x1F\x8B") || file.size() > 10); // the gzip helper worked
        const HarvestResult result = HarvestSitemapBytes(file, QStringLiteral("sitemap.xml"));
        // The three lists are joined so that a row can name its entries without saying which kind
        // they are. This test therefore cannot tell a page from a sitemap; the documents test
        // below does that.
        QCOMPARE(pagesOf(result.pages) + result.sitemaps + result.badSitemaps, entries);

        // Plain ASCII documents take a shortcut past the decoder; it must
        // give what the decoded text gives.
        if (!file.startsWith("\x1F\x8B")) {
            // The packed rows are left out because this path does its own decoding and does not
            // unpack. Breaks are normalised first, so both calls work on the same text and even
            // the split text has to match.
            const HarvestResult decoded = HarvestSitemapText(NormalizeLineBreaks(DecodeLineListBytes(file)));
            QCOMPARE(decoded.pages.text, result.pages.text);
            QCOMPARE(decoded.sitemaps, result.sitemaps);
            QCOMPARE(result.splitText, decoded.splitText);
        }
    }

    // What a document gives beside its pages: the sitemaps it names, those
    // that name no address, and how many page entries were left out. "local"
    // is a file without an address; the others came from Site.
    void documents_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QStringList>("pages");
        QTest::addColumn<QStringList>("sitemaps");
        QTest::addColumn<QStringList>("bad");
        // Counts what stood where a page was expected but gave no usable address, such as a
        // relative loc in a local file or a line of prose. Empty locs, blank lines and # lines do
        // not count, and unusable sitemaps go to the bad list instead.
        QTest::addColumn<int>("skipped");

        const QString site = u"http://s.test/dir/sitemap.xml"_s;
        const QString local = QString(); // a local file has no address

        // An entry is the character data of its loc, markup left out.
        QTest::newRow("markup-inside-loc")
                << QByteArray("<urlset><url><loc><url><![CDATA[http://e.org/j/1]]></url></loc></url>"
                              "<url><loc> <b>http://e.org/j/2</b> </loc></url></urlset>")
                << local << QStringList{"http://e.org/j/1", "http://e.org/j/2"} << QStringList() << QStringList() << 0;
        // The loc holds an element but no text. It gives no address and is counted as skipped,
        // unlike the blank locs in the next row, which count for nothing. The address in href is
        // not followed.
        QTest::newRow("xinclude-inside-loc")
                << QByteArray("<urlset xmlns:xi=\"http://www.w3.org/2001/XInclude\"><url><loc><xi:include "
                              "href=\"http://e.org/pages.xml\"/></loc></url><url><loc>http://e.org/1</loc></url>"
                              "</urlset>")
                << local << QStringList{"http://e.org/1"} << QStringList() << QStringList() << 1;
        QTest::newRow("empty-locs-are-no-entries")
                << QByteArray("<urlset><url><loc></loc></url><url><loc>\n </loc></url></urlset>") << local
                << QStringList() << QStringList() << QStringList() << 0;
        // Relative entries resolve against the document's address; in a
        // local file they name nothing, and neither does a host without its
        // scheme, another scheme or an undeclared reference.
        const QByteArray relative
                = "<urlset><url><loc>/a</loc></url><url><loc>b/c.html</loc></url><url><loc>../d?x=1</loc></url>"
                  "<url><loc>//other.test/e</loc></url><url><loc>?q=1</loc></url><url><loc>www.e.org/p</loc></url>"
                  "<url><loc>mailto:info@e.org</loc></url><url><loc>http:/x</loc></url>"
                  "<url><loc>&test;</loc></url><url><loc>http://e.org/?a=&test;</loc></url>"
                  "<url><loc>HTTPS://E.ORG/abs</loc></url></urlset>";
        // Of eleven entries six become pages. A path starting with a slash replaces the whole
        // path, ../ climbs out of dir, and a bare query keeps the file name. The host without a
        // scheme is refused, not resolved as a relative path. With mailto, the single slash and
        // the two undeclared references that makes five skipped.
        QTest::newRow("relative-entries-downloaded")
                << relative << site
                << QStringList{"http://s.test/a",     "http://s.test/dir/b/c.html",        "http://s.test/d?x=1",
                               "http://other.test/e", "http://s.test/dir/sitemap.xml?q=1", "HTTPS://E.ORG/abs"}
                << QStringList() << QStringList() << 5;
        // Without a base the five relative forms fail as well, so ten are skipped. The absolute
        // address is left, with its capitals as written.
        QTest::newRow("relative-entries-local")
                << relative << local << QStringList{"HTTPS://E.ORG/abs"} << QStringList() << QStringList() << 10;
        // These have the form of a reference but stand for no character: names are case-sensitive,
        // zero is not allowed and 110000 hex is past the end of Unicode. The address is dropped
        // and counted, whereas an ampersand that begins no reference is kept as text.
        QTest::newRow("undeclared-references")
                << QByteArray("<urlset><url><loc>http://e.org/&AMP;</loc></url><url><loc>http://e.org/&#0;</loc></url>"
                              "<url><loc>http://e.org/&#x110000;</loc></url><url><loc>http://e.org/&bogus;</loc></url>"
                              "<url><loc>http://e.org/&amp;</loc></url></urlset>")
                << site << QStringList{"http://e.org/&"} << QStringList() << QStringList() << 4;

        // The enclosing element decides, whatever the root.
        QTest::newRow("sitemap-inside-urlset")
                << QByteArray("<urlset><url><loc>http://e.org/p</loc></url>"
                              "<sitemap><loc>http://e.org/s.xml</loc></sitemap></urlset>")
                << local << QStringList{"http://e.org/p"} << QStringList{"http://e.org/s.xml"} << QStringList() << 0;
        // One index can give both kinds: the url element makes a page even though the root speaks
        // of sitemaps.
        QTest::newRow("url-inside-index")
                << QByteArray("<sitemapindex><sitemap><loc>http://e.org/s.xml</loc></sitemap>"
                              "<url><loc>http://e.org/p</loc></url></sitemapindex>")
                << local << QStringList{"http://e.org/p"} << QStringList{"http://e.org/s.xml"} << QStringList() << 0;
        QTest::newRow("prefixed-elements")
                << QByteArray("<sm:urlset xmlns:sm=\"http://www.sitemaps.org/schemas/sitemap/0.9\"><sm:sitemap>"
                              "<sm:loc>http://e.org/s.xml</sm:loc></sm:sitemap><sm:url><sm:loc>http://e.org/p</sm:loc>"
                              "</sm:url></sm:urlset>")
                << local << QStringList{"http://e.org/p"} << QStringList{"http://e.org/s.xml"} << QStringList() << 0;
        // With neither url nor sitemap around it, a loc takes its kind from the root. Here that
        // makes it a sitemap; under the root pages in the forms test it is a page.
        QTest::newRow("loc-outside-both-goes-by-the-root")
                << QByteArray("<sitemapindex><loc>http://e.org/s.xml</loc></sitemapindex>") << local << QStringList()
                << QStringList{"http://e.org/s.xml"} << QStringList() << 0;
        // Sitemaps are resolved like pages, but one with an unusable scheme is kept as written in
        // the bad list and not added to the skipped count.
        QTest::newRow("relative-sitemaps")
                << QByteArray("<sitemapindex><sitemap><loc>s1.xml</loc></sitemap><sitemap><loc>/s2.xml</loc>"
                              "</sitemap><sitemap><loc>ftp://e.org/s3.xml</loc></sitemap></sitemapindex>")
                << site << QStringList() << QStringList{"http://s.test/dir/s1.xml", "http://s.test/s2.xml"}
                << QStringList{"ftp://e.org/s3.xml"} << 0;
        // Without an address to resolve against, the relative name goes to the bad list unchanged.
        QTest::newRow("relative-sitemaps-local")
                << QByteArray("<sitemapindex><sitemap><loc>s1.xml</loc></sitemap></sitemapindex>") << local
                << QStringList() << QStringList() << QStringList{"s1.xml"} << 0;

        // Feeds.
        QTest::newRow("atom-entry-with-two-links")
                << QByteArray("<feed xmlns=\"http://www.w3.org/2005/Atom\"><entry><link href=\"http://a.test/1\"/>"
                              "<link rel=\"alternate\" href=\"http://a.test/1.html\"/></entry>"
                              "<entry><link rel=\"edit\" href=\"http://a.test/e/2\"/>"
                              "<link rel=\"alternate\" href=\"http://a.test/2\"/><link href=\"http://a.test/2b\"/>"
                              "</entry></feed>")
                << local << QStringList{"http://a.test/1", "http://a.test/2"} << QStringList() << QStringList() << 0;
        // In this form the items stand beside the channel, not inside it. The channel's link is
        // ignored, and so are the addresses in rdf:about and rdf:resource attributes; otherwise
        // the pages would appear twice.
        QTest::newRow("rss-1.0") << QByteArray(
                "<?xml version=\"1.0\"?>\n<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\" "
                "xmlns=\"http://purl.org/rss/1.0/\"><channel rdf:about=\"http://a.test/\"><title>T</title>"
                "<link>http://a.test/</link><items><rdf:Seq><rdf:li resource=\"http://a.test/1\"/></rdf:Seq></items>"
                "</channel><item rdf:about=\"http://a.test/1\"><title>1</title><link>http://a.test/1</link></item>"
                "<item rdf:about=\"http://a.test/2\"><link>http://a.test/2</link></item></rdf:RDF>")
                                 << local << QStringList{"http://a.test/1", "http://a.test/2"} << QStringList()
                                 << QStringList() << 0;
        QTest::newRow("rss-relative-link")
                << QByteArray("<rss><channel><item><link>/p</link></item></channel></rss>") << site
                << QStringList{"http://s.test/p"} << QStringList() << QStringList() << 0;

        // Text sitemaps and robots.txt.
        QTest::newRow("text-sitemap-comments-and-prose")
                << QByteArray("# Seiten\nhttp://a.test/1\n\nDas ist Prosa.\nhttp://a.test/2 und mehr\n"
                              "  # eingerückt\nhttps://a.test/3\n/4\n")
                << site << QStringList{"http://a.test/1", "https://a.test/3"} << QStringList() << QStringList() << 3;
        QTest::newRow("text-sitemap-cr-breaks")
                << QByteArray("http://a.test/1\rhttp://a.test/2\r\rhttp://a.test/3") << local
                << QStringList{"http://a.test/1", "http://a.test/2", "http://a.test/3"} << QStringList()
                << QStringList() << 0;
        // In robots.txt everything from the first # on is a comment, even without a blank before
        // it, so the fragment is cut from the address. A Sitemap line with nothing but a comment
        // names nothing and is not reported as bad.
        QTest::newRow("robots-sitemap-comment-ignored")
                << QByteArray("User-agent: *\nSitemap: # none\nSitemap: http://a.test/s.xml#x # the one\n") << site
                << QStringList() << QStringList{"http://a.test/s.xml"} << QStringList() << 0;
        // A leading slash resolves against the address of the robots.txt itself. The name without
        // a scheme is refused here too and lands in the bad list as written.
        QTest::newRow("robots-relative-sitemap")
                << QByteArray("Sitemap: /s.xml\nSitemap: www.a.test/s.xml\n") << u"http://s.test/robots.txt"_s
                << QStringList() << QStringList{"http://s.test/s.xml"} << QStringList{"www.a.test/s.xml"} << 0;
        QTest::newRow("robots-relative-sitemap-local") << QByteArray("Sitemap: /s.xml\n") << local << QStringList()
                                                       << QStringList() << QStringList{"/s.xml"} << 0;
    }

    void documents()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, address);
        // The scan and the cap have to be passed because address comes after them in the parameter
        // list.
        const HarvestResult result = HarvestSitemapBytes(file, QStringLiteral("sitemap.xml"), HarvestScan::Best,
                                                         MaxHarvestEntries, address);
        QTEST(pagesOf(result.pages), "pages");
        QTEST(result.sitemaps, "sitemaps");
        QTEST(result.badSitemaps, "bad");
        // QTEST fetches the column named in its second argument and compares it as the same type,
        // hence the cast to the int of the table.
        QTEST(int(result.skipped), "skipped");
        // Holds for each row, also those that give neither a page nor a sitemap: a document can be
        // a proper sitemap and still be empty.
        QVERIFY(result.recognised);
    }

    // Each page's lastmod, a line each in the order of the pages.
    void lastmods_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QByteArray>("lastmods");

        // Seven pages give seven lines. The dates may stand before or after the loc and are
        // trimmed. Page 3 has none and page 4 has month 13, so both lines are empty. Pages 5 and 6
        // share one url and both get 2024, the first date. The relative loc is no page, so it gets
        // no line, and its date does not pass to page 7.
        QTest::newRow("urlset") << QByteArray(
                "<urlset><url><lastmod>2024-01-02</lastmod><loc>http://e.org/1</loc></url>\n"
                "<url><loc>http://e.org/2</loc><lastmod> 2024-01-03T10:00:00+01:00 </lastmod></url>\n"
                "<url><loc>http://e.org/3</loc></url>\n"
                "<url><loc>http://e.org/4</loc><lastmod>2024-13-01</lastmod></url>\n"
                "<url><loc>http://e.org/5</loc><loc>http://e.org/6</loc><lastmod>2024</lastmod>"
                "<lastmod>2025</lastmod></url>\n"
                "<url><loc>relative</loc><lastmod>2024-05</lastmod></url><url><loc>http://e.org/7</loc></url></urlset>")
                                << QByteArray("2024-01-02\n2024-01-03T10:00:00+01:00\n\n\n2024\n2024\n\n");
        // Each W3C Datetime form, with and without its zone: a time needs
        // one, a date does not.
        QTest::newRow("w3c-forms") << QByteArray(
                "<urlset><url><loc>http://e.org/1</loc><lastmod>2024</lastmod></url>"
                "<url><loc>http://e.org/2</loc><lastmod>2024-05</lastmod></url>"
                "<url><loc>http://e.org/3</loc><lastmod>2024-05-06</lastmod></url>"
                "<url><loc>http://e.org/4</loc><lastmod>2024-05-06T07:08Z</lastmod></url>"
                "<url><loc>http://e.org/5</loc><lastmod>2024-05-06T07:08:09+02:00</lastmod></url>"
                "<url><loc>http://e.org/6</loc><lastmod>2024-05-06T07:08:09.5-05:30</lastmod></url>"
                "<url><loc>http://e.org/7</loc><lastmod>2024-05-06T07:08:09</lastmod></url>"
                "<url><loc>http://e.org/8</loc><lastmod>2024-02-30</lastmod></url>"
                "<url><loc>http://e.org/9</loc><lastmod>2024-05-06 Uhr</lastmod></url></urlset>")
                                   << QByteArray("2024\n2024-05\n2024-05-06\n2024-05-06T07:08Z\n"
                                                 "2024-05-06T07:08:09+02:00\n2024-05-06T07:08:09.5-05:30\n\n\n\n");
        // The first date that can be read wins, not the first one given: an unreadable lastmod
        // leaves the place open for the next.
        QTest::newRow("unreadable-then-readable") << QByteArray(
                "<urlset><url><loc>http://e.org/1</loc><lastmod>gestern</lastmod><lastmod>2024-05</lastmod>"
                "</url></urlset>") << QByteArray("2024-05\n");
        // The date is gathered like an address: CDATA content counts as text and a comment inside
        // the element is left out.
        QTest::newRow("markup-in-lastmod")
                << QByteArray("<urlset><url><loc>http://e.org/1</loc><lastmod><![CDATA[2024-05-06]]><!-- x -->"
                              "</lastmod></url></urlset>")
                << QByteArray("2024-05-06\n");
        // The hyphen is U+2011, which looks like the plain one but is not part of a date. The page
        // stays and its line is empty. The literal is split so that the digits do not run into the
        // hexadecimal escape.
        QTest::newRow("non-ascii-lastmod")
                << QByteArray("<urlset><url><loc>http://e.org/1</loc><lastmod>2024\xE2\x80\x91"
                              "05</lastmod></url></urlset>")
                << QByteArray("\n");
        QTest::newRow("prefixed") << QByteArray(
                "<sm:urlset xmlns:sm=\"http://www.sitemaps.org/schemas/sitemap/0.9\"><sm:url><sm:loc>http://e.org/1"
                "</sm:loc><sm:lastmod>2024-05</sm:lastmod></sm:url></sm:urlset>")
                                  << QByteArray("2024-05\n");
        // A date belongs to a page when it stands inside the same url. Dates directly under the
        // root or inside a sitemap element are dropped, and the sitemap gets no line, as lastmods
        // covers pages.
        QTest::newRow("outside-url-or-of-a-sitemap")
                << QByteArray("<urlset><lastmod>2024-01-01</lastmod><sitemap><loc>http://e.org/s.xml</loc>"
                              "<lastmod>2024-01-02</lastmod></sitemap><url><loc>http://e.org/1</loc></url>"
                              "<lastmod>2024-01-03</lastmod></urlset>")
                << QByteArray("\n");
        QTest::newRow("in-a-comment") << QByteArray(
                "<urlset><url><loc>http://e.org/1</loc><!-- <lastmod>2024-01-01</lastmod> --></url></urlset>")
                                      << QByteArray("\n");
        // In an Atom entry the date comes from updated. The second entry has none and does not
        // take over the date of the first.
        QTest::newRow("atom-updated") << QByteArray(
                "<feed><entry><updated>2024-05-06T07:08:09Z</updated><link href=\"http://a.test/1\"/></entry>"
                "<entry><link href=\"http://a.test/2\"/></entry></feed>")
                                      << QByteArray("2024-05-06T07:08:09Z\n\n");
        // The RSS date form is accepted and kept as written, not converted. The channel's own date
        // does not stand in for an item, so the second item, whose date is unreadable, gets an
        // empty line.
        QTest::newRow("rss-pubdate") << QByteArray(
                "<rss><channel><pubDate>Sat, 07 Sep 2002 00:00:01 GMT</pubDate><item><link>http://a.test/1</link>"
                "<pubDate>Sat, 07 Sep 2002 00:00:01 GMT</pubDate></item><item><pubDate>bald</pubDate>"
                "<link>http://a.test/2</link></item></channel></rss>")
                                     << QByteArray("Sat, 07 Sep 2002 00:00:01 GMT\n\n");
        QTest::newRow("rss-1.0-dc-date") << QByteArray(
                "<rdf:RDF xmlns=\"http://purl.org/rss/1.0/\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\">"
                "<item><link>http://a.test/1</link><dc:date>2024-05-06T07:08+02:00</dc:date></item></rdf:RDF>")
                                         << QByteArray("2024-05-06T07:08+02:00\n");
    }

    void lastmods()
    {
        QFETCH(QByteArray, file);
        // Both scans and both ways in are tried, as the dates have to come out the same from bytes
        // and from text. The text is passed with its breaks as they came.
        for (const HarvestScan scan : {HarvestScan::Best, HarvestScan::Scalar}) {
            const HarvestResult fromBytes = HarvestSitemapBytes(file, QStringLiteral("sitemap.xml"), scan);
            QTEST(fromBytes.pages.lastmods, "lastmods");
            // One line per page, empty ones included, is what allows the n-th line to be matched
            // with the n-th page. Leaving out a single empty line would shift the dates after it.
            QCOMPARE(fromBytes.pages.lastmods.count('\n'), fromBytes.pages.count);
            const HarvestResult fromText = HarvestSitemapText(DecodeLineListBytes(file), scan);
            QTEST(fromText.pages.lastmods, "lastmods");
        }
    }

    // Which documents are sitemaps at all, and which name sitemaps to follow.
    void forms_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<bool>("recognised");
        QTest::addColumn<bool>("namesSitemaps");

        QTest::newRow("urlset") << b("<urlset><url><loc>" + P1 + "</loc></url></urlset>") << true << false;
        // The root alone is enough to recognise a sitemap; it need not hold an entry.
        QTest::newRow("empty-urlset") << QByteArray("<?xml version=\"1.0\"?>\n<urlset/>\n") << true << false;
        // The declaration, a comment and a break before the root must not hide it.
        QTest::newRow("sitemap-index") << QByteArray(
                "<?xml version=\"1.0\"?>\n<!-- made by hand -->\n"
                "<sitemapindex xmlns=\"http://www.sitemaps.org/schemas/sitemap/0.9\">"
                "<sitemap><loc>http://a.test/1.xml</loc></sitemap></sitemapindex>")
                                       << true << true;
        QTest::newRow("prefixed-index") << QByteArray(
                "<s:sitemapindex xmlns:s=\"http://www.sitemaps.org/schemas/sitemap/0.9\">"
                "<s:sitemap><s:loc>http://a.test/1.xml</s:loc></s:sitemap>"
                "</s:sitemapindex>") << true
                                        << true;
        QTest::newRow("robots") << QByteArray("User-agent: *\nSITEMAP: http://a.test/s.xml\n") << true << true;
        QTest::newRow("text-sitemap") << QByteArray("http://a.test/1\n") << true << false;
        QTest::newRow("gzip-index") << gzip(
                "<sitemapindex><sitemap><loc>http://a.test/1.xml</loc></sitemap></sitemapindex>")
                                    << true << true;
        QTest::newRow("feed-without-entries") << QByteArray("<rss version=\"2.0\"><channel/></rss>") << true << false;
        // A root of another name is accepted when it holds locs, and they count as pages.
        QTest::newRow("other-root-with-locs") << b("<pages><loc>" + P1 + "</loc></pages>") << true << false;
        // No sitemap in any form.
        QTest::newRow("html-page") << QByteArray("<!DOCTYPE html>\n<html><head><title>Anmelden</title></head>"
                                                 "<body><a href=\"http://a.test/1\">1</a></body></html>\n")
                                   << false << false;
        QTest::newRow("prose") << QByteArray("Diese Seite gibt es nicht.\nBitte melden Sie sich an.\n") << false
                               << false;
        // A robots.txt counts as a sitemap document by the sitemaps it names. Without a Sitemap
        // line, or with nothing but a comment on it as in the next row, it is not recognised.
        QTest::newRow("robots-without-sitemap") << QByteArray("User-agent: *\nDisallow: /\n") << false << false;
        QTest::newRow("robots-sitemap-comment-only")
                << QByteArray("User-agent: *\nSitemap: # none\nSitemap:#\n") << false << false;
        // Relative lines are no evidence of a text sitemap: one absolute address is needed, as in
        // the text-sitemap row above.
        QTest::newRow("text-of-relative-lines") << QByteArray("/1\n/2\n") << false << false;
        QTest::newRow("empty-file") << QByteArray() << false << false;
        QTest::newRow("only-blanks") << QByteArray(" \r\n\t\n") << false << false;
    }

    void forms()
    {
        QFETCH(QByteArray, file);
        const HarvestResult result = HarvestSitemapBytes(file, QStringLiteral("sitemap.xml"));
        QTEST(result.recognised, "recognised");
        // Looks at the usable sitemaps alone; names in badSitemaps would not make this true.
        QTEST(!result.sitemaps.isEmpty(), "namesSitemaps");
    }

    // Tags, breaks, entities and CDATA at every place within the scan's
    // blocks, and documents whose split text outgrows the room first made for
    // it, against the two replacements done the plain way; with each scan.
    void blockPlacement_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("entries");

        // An SSE2 register holds 16 bytes, so 40 leading blanks move each tag through all
        // positions in it more than once. The text mixes real entries with near misses: a prefixed
        // loc, a stray closing tag, locs in a comment and in a processing instruction, and a
        // closing tag cut off at the end. The declaration of sm stands on the empty element before
        // sm:loc and is expected to hold there.
        for (int pad = 0; pad < 40; ++pad) {
            QTest::addRow("pad-%d", pad) << QString(pad, u' ') + "<LoC>" + P1 + "</lOc>\nx\r<loc>" + P2
                            + "</loc>\r\n<image:loc>y</image:loc><loc>" + P3
                            + "</loc><lastmod/><loc>http://x/a&amp;b</loc>"
                            + "\n\r<loc><![CDATA[http://x/c]]></loc><url></loc><x "
                              "xmlns:sm=\"http://www.sitemaps.org/schemas/sitemap/0.9\"/>"
                            + "<sm:loc>http://x/d</sm:loc><!-- <loc>e</loc> --><?p "
                              "<loc>e</loc>?><loc\r>http://x/f</loc><image:loc>g</image:loc></lo"
                                         << QStringList{P1,           P2,           P3,          "http://x/a&b",
                                                        "http://x/c", "http://x/d", "http://x/f"};
        }
        // Splitting adds two characters at each of the two tags and one at the break, five per
        // line, so 3000 lines grow by 15000 characters.
        QStringList many;
        QString text;
        for (int i = 0; i < 3000; ++i) {
            text += QStringLiteral("<loc>http://x/%1</loc>\n").arg(i);
            many << QStringLiteral("http://x/%1").arg(i);
        }
        QTest::newRow("outgrows-room") << text << many;
        // Each LF becomes CR LF, which doubles the text without a single tag in it.
        QTest::newRow("only-breaks") << QString(5000, u'\n') << QStringList{};
    }

    void blockPlacement()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, entries);
        // The expected text is made by plain search and replace, so tags inside comments are split
        // too, and the loc with a break inside its tag is not, although it gives an entry. The
        // split text is a matter of characters; the entries follow the markup. Replacing also
        // lower-cases the tags, as the inserted text is in lower case.
        const QString split
                = NormalizeLineBreaks(text)
                          .replace(QStringLiteral("<loc>"), QStringLiteral("<loc>\r\n"), Qt::CaseInsensitive)
                          .replace(QStringLiteral("</loc>"), QStringLiteral("\r\n</loc>"), Qt::CaseInsensitive);

        // Results may not depend on the scan in use. The expected values are worked out once, so
        // the scans are held to the same answer and not just to each other.
        for (const HarvestScan scan : {HarvestScan::Best, HarvestScan::Sse2, HarvestScan::Scalar}) {
            const HarvestResult fromText = HarvestSitemapText(text, scan);
            QCOMPARE(fromText.splitText, split);
            QCOMPARE(pagesOf(fromText.pages), entries);
            // The text is plain ASCII, so its Latin-1 bytes are also its UTF-8 bytes and the
            // document stays the same.
            const HarvestResult fromBytes = HarvestSitemapBytes(text.toLatin1(), QStringLiteral("sitemap.xml"), scan);
            QCOMPARE(fromBytes.splitText, split);
            QCOMPARE(pagesOf(fromBytes.pages), entries);
        }
    }

    // Document bytes -> the exact split text written to "tmp.txt".
    void splitText_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("splitText");

        // Each address gets a line of its own: the break comes behind the opening tag and before
        // the closing one. The indent stays in front of the opening tag, and other elements are
        // not split.
        const QStringList example1Lines{
                "<?xml version=\"1.0\" encoding=\"UTF-8\"?>",
                "<urlset>",
                "  <url>",
                "    <loc>",
                P1,
                "</loc>",
                "    <lastmod>2009-01-01</lastmod>",
                "  </url>",
                "  <url>",
                "    <loc>",
                P2,
                "</loc>",
                "  </url>",
                "</urlset>",
        };
        QTest::newRow("example1-lf") << example1() << crlfLines(example1Lines);
        QTest::newRow("example1-cr") << example1("\r") << crlfLines(example1Lines);
        // No break is added at the end of the text, so the last piece is appended outside
        // crlfLines.
        QTest::newRow("example2-no-final-break")
                << example2()
                << crlfLines({"<?xml version=\"1.0\" encoding=\"UTF-8\"?><urlset><url><loc>", P1,
                              "</loc></url><url><loc>", P2, "</loc></url><url><loc>", P3})
                        + "</loc></url></urlset>";
        // The loc tags come out in lower case whichever way they were written, while URL keeps its
        // capitals.
        QTest::newRow("tags-lower-cased") << QByteArray("<URL><LOC>a</Loc><loc>b</LOC></URL>")
                                          << "<URL><loc>\r\na\r\n</loc><loc>\r\nb\r\n</loc></URL>";
        QTest::newRow("prefixed-tags-untouched")
                << QByteArray("<image:loc>a</image:loc>") << "<image:loc>a</image:loc>";
        // The split text keeps references as written; decoding concerns the entries.
        QTest::newRow("entities-kept") << QByteArray("<loc>a&amp;b</loc>") << "<loc>\r\na&amp;b\r\n</loc>";
        QTest::newRow("empty-file") << QByteArray() << QString();
        QTest::newRow("gzip") << gzip("<LOC>a</LOC>\n") << "<loc>\r\na\r\n</loc>\r\n";
    }

    void splitText()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, splitText);
        QCOMPARE(HarvestSitemapBytes(file, QStringLiteral("sitemap.xml")).splitText, splitText);
    }

    // Tags are found in an upper-cased copy of the text, one character at a
    // time. Put every UTF-16 code unit in place of each tag character: the
    // tag must be seen exactly when that unit upper-cases to the tag's
    // upper-case character.
    void tagCaseFoldingMatchesUpperCasing()
    {
        const QString open = QStringLiteral("<loc>");
        const QString close = QStringLiteral("</loc>");
        // The close tag has six characters and the open tag five, so this loop covers both; the
        // last position concerns the close tag alone.
        for (int at = 0; at < close.size(); ++at) {
            // The counter is an int because a 16-bit one would wrap from FFFF to 0 and the loop
            // would not end.
            for (int u = 0; u <= 0xFFFF; ++u) {
                const QChar c{char16_t(u)};
                // Half a surrogate pair is no character and has no upper case to compare with.
                if (c.isSurrogate())
                    continue;
                QString closeVariant = close;
                closeVariant[at] = c;
                // An entry counts once it is closed, so a count of 1 means that the changed tag
                // was recognised. With L at position 2 both sides are true; with A there both are
                // false. A difference between the two is the failure.
                if ((HarvestSitemapText("<loc>http://x" + closeVariant).pages.count == 1)
                    != (c.toUpper() == close[at].toUpper()))
                    QFAIL(qPrintable(QStringLiteral("close tag, U+%1 at %2").arg(u, 4, 16, QChar(u'0')).arg(at)));
                if (at >= open.size())
                    continue;
                // The same test for the open tag, with a proper close tag behind it: if the
                // changed tag is not seen, the close tag is a stray one and the count is 0.
                QString openVariant = open;
                openVariant[at] = c;
                if ((HarvestSitemapText(openVariant + "http://x</loc>").pages.count == 1)
                    != (c.toUpper() == open[at].toUpper()))
                    QFAIL(qPrintable(QStringLiteral("open tag, U+%1 at %2").arg(u, 4, 16, QChar(u'0')).arg(at)));
            }
        }
    }

    void gzipErrors_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("message");

        const QByteArray good = gzip(example1());
        QByteArray corrupt = good;
        // The exclusive or with a value other than zero changes the byte whatever it held, so the
        // row does not depend on how the data was packed. The middle lies in the packed data,
        // between header and trailer.
        corrupt[corrupt.size() / 2] = char(corrupt[corrupt.size() / 2] ^ 0x55);
        QByteArray badCrc = good;
        // A gzip member ends with four bytes of checksum and four of length. The sixth byte from
        // the end is therefore in the checksum, and the packed data itself stays whole.
        badCrc[badCrc.size() - 6] = char(badCrc[badCrc.size() - 6] ^ 0x01);

        const QString broken = QStringLiteral("ist beschädigt oder unvollständig");
        // Twelve bytes take away the eight-byte trailer and the last four bytes of packed data.
        // The next row cuts just the length field, so the data unpacks but cannot be confirmed.
        QTest::newRow("truncated") << good.left(good.size() - 12) << broken;
        QTest::newRow("trailer-missing") << good.left(good.size() - 4) << broken;
        QTest::newRow("magic-only") << QByteArray("\x1F\x8B") << broken;
        QTest::newRow("corrupt-data") << corrupt << broken;
        QTest::newRow("bad-checksum") << badCrc << broken;
        // Bytes behind a complete member that begin no further member are an error, not something
        // to ignore, even though the document before them is whole.
        QTest::newRow("garbage-after-member") << good + "junk" << broken;
        // The length is given because the header holds zero bytes, at which a C string would end.
        // The third byte is the method; gzip uses 8 for deflate, so 9 has to be refused.
        QTest::newRow("bad-method") << QByteArray("\x1F\x8B\x09\x00\x00\x00\x00\x00\x00\x03", 10) + "xyz" << broken;
    }

    void gzipErrors()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, message);
        try {
            // The file need not exist: the bytes are handed over and the name serves the message.
            // QFAIL returns from the function, so it is not caught by the handler below.
            HarvestSitemapBytes(file, QStringLiteral("sitemap.xml.gz"));
            QFAIL("no error");
        } catch (const AppError &e) {
            QVERIFY2(e.message().contains(message), qPrintable(e.message()));
            // The name was passed without a folder, yet the message has to show the full path.
            QVERIFY2(e.message().contains(QDir::current().absoluteFilePath("sitemap.xml.gz")), qPrintable(e.message()));
        }
    }

    // The size limit, tried with a small limit so no test inflates 256 MB.
    void gunzipLimit_data()
    {
        QTest::addColumn<qsizetype>("size");
        QTest::addColumn<qsizetype>("limit");
        QTest::addColumn<bool>("fits");

        QTest::newRow("below") << qsizetype(99999) << qsizetype(100000) << true;
        // The limit itself still fits; the next row shows that one byte more does not.
        QTest::newRow("exactly") << qsizetype(100000) << qsizetype(100000) << true;
        QTest::newRow("one-past") << qsizetype(100001) << qsizetype(100000) << false;
        // A run of one letter packs very small, so this input is far below the limit while its
        // content is 200 times above it. The limit has to be held against the unpacked size.
        QTest::newRow("bomb") << qsizetype(20'000'000) << qsizetype(100000) << false;
    }

    void gunzipLimit()
    {
        QFETCH(qsizetype, size);
        QFETCH(qsizetype, limit);
        QFETCH(bool, fits);
        const QByteArray plain(size, 'a');
        const QByteArray packed = gzip(plain);
        try {
            // Both outcomes are checked: a size that should be refused but unpacks fails at the
            // next line, and one that should fit but throws fails in the handler.
            QCOMPARE(GunzipBytes(packed, QStringLiteral("big.xml.gz"), limit), plain);
            QVERIFY(fits);
        } catch (const AppError &e) {
            QVERIFY2(!fits, qPrintable(e.message()));
            QVERIFY2(e.message().contains(QStringLiteral("ist entpackt größer als")), qPrintable(e.message()));
        }
    }

    // The entry cap holds for every kind of document, tried with a small cap:
    // as many entries as the cap are taken, one more ends the harvest.
    void entryCap_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<int>("entries"); // -1: refused

        // Builds n copies numbered from 1, so the entries differ and cannot be taken for repeats.
        // The pattern is copied for each round because replace changes the array it is called on,
        // and the next round needs the placeholder again.
        const auto repeated = [](int n, const QByteArray &pattern) {
            QByteArray out;
            for (int i = 1; i <= n; ++i)
                out += QByteArray(pattern).replace("%1", QByteArray::number(i));
            return out;
        };
        const QByteArray loc = "<url><loc>http://a.test/%1</loc></url>\n";
        const QByteArray robots = "Sitemap: http://a.test/s%1.xml\n";
        const QByteArray text = "http://a.test/%1\n";
        const QByteArray rss = "<item><link>http://a.test/%1</link></item>";
        const QByteArray atom = "<entry><link href=\"http://a.test/%1\"/></entry>";
        QTest::newRow("urlset-at-the-cap") << "<urlset>" + repeated(3, loc) + "</urlset>" << 3;
        QTest::newRow("urlset-past-the-cap") << "<urlset>" + repeated(4, loc) + "</urlset>" << -1;
        // Sitemaps named in a robots.txt count towards the same cap as pages.
        QTest::newRow("robots-at-the-cap") << repeated(3, robots) << 3;
        QTest::newRow("robots-past-the-cap") << repeated(4, robots) << -1;
        QTest::newRow("text-at-the-cap") << repeated(3, text) << 3;
        QTest::newRow("text-past-the-cap") << repeated(4, text) << -1;
        QTest::newRow("rss-past-the-cap") << "<rss><channel>" + repeated(4, rss) + "</channel></rss>" << -1;
        QTest::newRow("atom-past-the-cap") << "<feed>" + repeated(4, atom) + "</feed>" << -1;
    }

    void entryCap()
    {
        QFETCH(QByteArray, file);
        QFETCH(int, entries);
        try {
            // The cap of 3 is passed in so that four entries are enough to go past it.
            const HarvestResult result = HarvestSitemapBytes(file, QStringLiteral("sitemap.xml"), HarvestScan::Best, 3);
            // Adds pages and sitemaps because the rows hold one or the other. Where -1 is
            // expected, a harvest that returns fails here, as the sum cannot be negative.
            QCOMPARE(result.pages.count + result.sitemaps.size(), entries);
        } catch (const AppError &e) {
            QCOMPARE(entries, -1);
            // The whole message is compared, and the number in it is the cap that was passed, not
            // a fixed one.
            QCOMPARE(e.message(),
                     QStringLiteral("Die Sitemap nennt mehr als 3 Einträge, mehr als die URL-Liste "
                                    "aufnimmt; die URL-Liste bleibt, wie sie war"));
            QCOMPARE(e.kind(), AppError::Kind::Limit);
        }
    }

    // Files: a relative name resolves against the current folder; a missing
    // file gives the open error of the line-list files.
    void files()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString before = QDir::currentPath();
        QVERIFY(QDir::setCurrent(dir.path()));
        // The guard puts the old folder back on each way out, including the early return of a
        // failed check; later tests would otherwise start in a folder that is gone. It is declared
        // after dir and so runs before the temporary folder is removed, which some systems refuse
        // for the current folder.
        auto restore = qScopeGuard([&] { QDir::setCurrent(before); });

        for (const auto &[name, bytes] : {std::pair{"sitemap.xml", example1()}, {"sitemap.xml.gz", gzip(example1())}}) {
            QFile f(QString::fromLatin1(name));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(bytes);
            // Closing writes out the buffered bytes; the harvest opens the file by name right
            // after and could otherwise read less than was written.
            f.close();
            const HarvestResult first = HarvestSitemapFile(QString::fromLatin1(name));
            QCOMPARE(pagesOf(first.pages), (QStringList{P1, P2}));
            // The same file by its full path must give the same result as by its bare name, so
            // resolving the name changes nothing but where the file is found.
            const HarvestResult again = HarvestSitemapFile(dir.filePath(QString::fromLatin1(name)));
            QCOMPARE(again.pages.text, first.pages.text);
            QCOMPARE(again.splitText, first.splitText);
        }

        try {
            HarvestSitemapFile(QStringLiteral("missing.xml"));
            QFAIL("no error");
        } catch (const AppError &e) {
            // A bare name was passed, but the message must carry the full path in the current
            // folder. The text behind it may vary, as the check covers just the beginning.
            QVERIFY2(e.message().startsWith(QStringLiteral("Datei ") + dir.filePath("missing.xml")
                                            + QStringLiteral(" kann nicht geöffnet werden.")),
                     qPrintable(e.message()));
        }
    }
};

QTEST_APPLESS_MAIN(tst_Harvest)
#include "tst_harvest.moc"
