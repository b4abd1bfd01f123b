#include "common/apperror.h"
#include "sitemap/gunzip.h"
#include "sitemap/harvest.h"
#include "support/gzip.h"
#include "workspace/linelistfile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace sitemap;
using namespace workspace;

namespace {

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
    const QString nl = QString::fromLatin1(br);
    return b(QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>") + nl + "<urlset>" + nl + "  <url>" + nl
             + "    <loc>" + P1 + "</loc>" + nl + "    <lastmod>2009-01-01</lastmod>" + nl + "  </url>" + nl + "  <url>"
             + nl + "    <loc>" + P2 + "</loc>" + nl + "  </url>" + nl + "</urlset>" + nl);
}

QByteArray example2()
{
    return b("<?xml version=\"1.0\" encoding=\"UTF-8\"?><urlset><url><loc>" + P1 + "</loc></url><url><loc>" + P2
             + "</loc></url><url><loc>" + P3 + "</loc></url></urlset>");
}

QByteArray example3()
{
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
    QByteArray out(littleEndian ? "\xFF\xFE" : "\xFE\xFF");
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
    QString text;
    for (const QString &line : lines)
        text += line + "\r\n";
    return text;
}

} // namespace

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
        QTest::newRow("mixed-case") << b("<Loc>" + P1 + "</lOC><lOc>" + P2 + "</LoC>") << QStringList{P1, P2};
        QTest::newRow("address-on-own-line")
                << b("<url>\n  <loc>\n    " + P1 + "\n  </loc>\n</url>\n") << QStringList{P1};
        QTest::newRow("blanks-and-tabs") << b("<loc> \t" + P1 + "\t </loc>") << QStringList{P1};
        QTest::newRow("empty-elements-dropped")
                << b("<loc></loc><loc> \n </loc><loc>" + P1 + "</loc>") << QStringList{P1};
        QTest::newRow("duplicates-kept") << b("<loc>" + P1 + "</loc><loc>" + P2 + "</loc><loc>" + P1 + "</loc>")
                                         << QStringList{P1, P2, P1};
        QTest::newRow("entities") << QByteArray("<loc>http://e.org/?a=1&amp;b=2&#38;c=&#x26;d=&#X26;&lt;&gt;&quot;"
                                                "&apos;</loc>")
                                  << QStringList{"http://e.org/?a=1&b=2&c=&d=&#X26;<>\"'"};
        QTest::newRow("bad-references-kept")
                << QByteArray("<loc>a&b &amp &bogus; &AMP; &#; &#x; &#12a; &#0; &#x110000; &#99999999999; &;</loc>")
                << QStringList{"a&b &amp &bogus; &AMP; &#; &#x; &#12a; &#0; &#x110000; &#99999999999; &;"};
        // A reference is looked for within 12 characters, '&' and ';' counted.
        QTest::newRow("reference-of-12-characters") << QByteArray("<loc>a&#000000038;b</loc>") << QStringList{"a&b"};
        QTest::newRow("reference-of-13-characters-kept")
                << QByteArray("<loc>a&#0000000038;b&amp;</loc>") << QStringList{"a&#0000000038;b&"};
        QTest::newRow("reference-not-decoded-twice") << QByteArray("<loc>a&amp;amp;b</loc>") << QStringList{"a&amp;b"};
        QTest::newRow("astral-reference") << QByteArray("<loc>x&#x1F600;&#128512;</loc>")
                                          << QStringList{QString::fromUtf8("x\xF0\x9F\x98\x80\xF0\x9F\x98\x80")};
        QTest::newRow("cdata") << QByteArray("<loc><![CDATA[http://e.org/?a=1&amp;b=<2>]]></loc>")
                               << QStringList{"http://e.org/?a=1&amp;b=<2>"};
        QTest::newRow("cdata-with-blanks") << b("<loc>\n  <![CDATA[ " + P1 + " ]]>\n</loc>") << QStringList{P1};
        QTest::newRow("cdata-beside-text")
                << QByteArray("<loc>a&amp;<![CDATA[&amp;]]>b</loc>") << QStringList{"a&&amp;b"};
        QTest::newRow("cdata-unterminated-runs-to-the-end")
                << QByteArray("<loc><![CDATA[a&amp;b</loc><loc>c</loc>") << QStringList{};
        QTest::newRow("image-loc-beside-loc")
                << b("<url><loc>" + P1 + "</loc><image:image><image:loc>" + P2
                     + "</image:loc></image:image><video:content_loc>" + P3 + "</video:content_loc></url>")
                << QStringList{P1};
        QTest::newRow("sitemap-index") << b("<sitemapindex><sitemap><loc>" + P1
                                            + "s1.xml.gz</loc></sitemap>\n"
                                              "<sitemap><loc>"
                                            + P1 + "s2.xml</loc></sitemap></sitemapindex>")
                                       << QStringList{P1 + "s1.xml.gz", P1 + "s2.xml"};
        QTest::newRow("loc-with-attribute")
                << b("<loc x=\"1\">" + P1 + "</loc ><loc\n>" + P2 + "</loc>") << QStringList{P1, P2};
        QTest::newRow("empty-loc-element") << b("<loc/><loc />" + P1 + "<loc>" + P2 + "</loc>") << QStringList{P2};
        QTest::newRow("locale-is-no-loc") << b("<locale>de</locale><loc>" + P1 + "</loc>") << QStringList{P1};

        // Namespaces, as a namespace-aware reader sees them.
        const QString sm = QStringLiteral("http://www.sitemaps.org/schemas/sitemap/0.9");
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
        QTest::newRow("foreign-default-on-loc-itself")
                << b("<urlset xmlns=\"" + sm + "\"><url><loc xmlns=\"http://example.org/other\">" + P1 + "</loc><loc>"
                     + P2 + "</loc></url></urlset>")
                << QStringList{P2};
        QTest::newRow("foreign-default-namespace")
                << b("<root xmlns=\"http://example.org/other\"><loc>" + P1 + "</loc></root>") << QStringList{};
        QTest::newRow("unbound-prefix") << b("<urlset><q:loc>" + P1 + "</q:loc><loc>" + P2 + "</loc></urlset>")
                                        << QStringList{P2};

        // Markup that holds no entries.
        QTest::newRow("commented-entry") << b("<urlset><!-- <url><loc>" + P1 + "</loc></url> --><url><loc>" + P2
                                              + "</loc></url></urlset>")
                                         << QStringList{P2};
        QTest::newRow("comment-with-arrow-like-text-in-attribute")
                << b("<urlset><!-- <url><loc a=\"- ->\" b=\"--!>\">" + P1 + "</loc></url> --><url><loc>" + P2
                     + "</loc></url></urlset>")
                << QStringList{P2};
        QTest::newRow("arrow-in-attribute-outside-comment")
                << b("<urlset><url note=\"-->\"><loc>" + P1 + "</loc></url></urlset>") << QStringList{P1};
        QTest::newRow("processing-instruction") << b("<?xml version=\"1.0\"?><urlset><?note <loc>" + P1
                                                     + "</loc> ?><url><loc>" + P2 + "</loc></url></urlset>")
                                                << QStringList{P2};
        QTest::newRow("doctype-entity-bomb") << QByteArray(
                "<?xml version=\"1.0\"?>\n<!DOCTYPE urlset [\n <!ENTITY a \"aaaaaaaaaa\">\n"
                " <!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">\n <!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">\n"
                " <!ENTITY l \"<loc>http://e.org/in-doctype</loc>\">\n]>\n"
                "<urlset><url><loc>http://e.org/&c;</loc></url></urlset>")
                                             << QStringList{"http://e.org/&c;"};
        QTest::newRow("cdata-outside-element")
                << b("<urlset><![CDATA[<loc>" + P1 + "</loc>]]><url><loc>" + P2 + "</loc></url></urlset>")
                << QStringList{P2};
        QTest::newRow("comment-inside-loc")
                << QByteArray("<loc>http://e.org/a<!-- </loc> -->b</loc>") << QStringList{"http://e.org/ab"};
        QTest::newRow("processing-instruction-inside-loc")
                << QByteArray("<loc>http://e.org/a<?p </loc> ?>b</loc>") << QStringList{"http://e.org/ab"};
        QTest::newRow("loc-tag-in-processing-instruction-inside-loc")
                << QByteArray("<loc>a<?<loc>?>b</loc><loc><?<LOC>?></loc>") << QStringList{"ab"};

        // One entry, one line.
        QTest::newRow("inner-break") << QByteArray("<loc> http://a.test/x\n  /y </loc>")
                                     << QStringList{"http://a.test/x/y"};
        QTest::newRow("inner-breaks-with-tabs")
                << QByteArray("<loc>http://a.test/x \t\r\n\t/y\r\r/z</loc>") << QStringList{"http://a.test/x/y/z"};
        QTest::newRow("break-from-reference")
                << QByteArray("<loc>http://a.test/x&#10; /y&#13;</loc>") << QStringList{"http://a.test/x/y"};

        // Other forms: text sitemaps, feeds, robots.txt.
        QTest::newRow("text-sitemap") << QByteArray(
                "http://a.test/1\r\n\r\n  https://a.test/2?a=1&amp;b  \nHTTP://A.TEST/3")
                                      << QStringList{"http://a.test/1", "https://a.test/2?a=1&amp;b",
                                                     "HTTP://A.TEST/3"};
        QTest::newRow("text-not-a-sitemap") << QByteArray("http://a.test/1\nhello world\n") << QStringList{};
        QTest::newRow("text-relative-address") << QByteArray("http://a.test/1\n/2\n") << QStringList{};
        QTest::newRow("rss") << QByteArray(
                "<?xml version=\"1.0\"?>\n<rss version=\"2.0\" xmlns:atom=\"http://www.w3.org/2005/Atom\">"
                "<channel><title>T</title><link>http://a.test/</link>"
                "<atom:link href=\"http://a.test/feed\" rel=\"self\"/>"
                "<item><title>x</title><link>http://a.test/1</link></item>\n"
                "<!-- <item><link>http://a.test/gone</link></item> -->"
                "<item><link><![CDATA[ http://a.test/2?a=1&b=2 ]]></link></item>"
                "<item><link>http://a.test/3?a=1&amp;b=2</link></item></channel></rss>")
                             << QStringList{"http://a.test/1", "http://a.test/2?a=1&b=2", "http://a.test/3?a=1&b=2"};
        QTest::newRow("atom-with-several-links") << QByteArray(
                "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<feed xmlns=\"http://www.w3.org/2005/Atom\">"
                "<link href=\"http://a.test/\"/><link rel=\"self\" href=\"http://a.test/atom\"/>"
                "<entry><title>1</title><link rel=\"alternate\" type=\"text/html\" href=\"http://a.test/1\"/>"
                "<link rel=\"edit\" href=\"http://a.test/edit/1\"/></entry>\n"
                "<entry><link href='http://a.test/2?a=1&amp;b=2'/>"
                "<link rel=\"enclosure\" href=\"http://a.test/2.mp3\"/></entry></feed>")
                                                 << QStringList{"http://a.test/1", "http://a.test/2?a=1&b=2"};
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
        QTest::newRow("unclosed-final-loc") << b("<loc>" + P1 + "</loc><loc>" + P2) << QStringList{P1};
        QTest::newRow("reopened-loc-starts-over") << b("<loc>" + P1 + "<loc>" + P2 + "</loc>") << QStringList{P2};
        QTest::newRow("stray-close-tag") << b("</loc>" + P1 + "</loc><loc>" + P2 + "</loc>") << QStringList{P2};
        QTest::newRow("tags-cut-at-end") << b("<loc>" + P1 + "</loc><loc") << QStringList{P1};
        QTest::newRow("close-tag-cut-at-end") << b("<loc>" + P1 + "</loc") << QStringList{};
        QTest::newRow("long-address-not-cut") << b("<loc>" + P1 + QString(5000, u'x') + "</loc>\n<loc>" + P2 + "</loc>")
                                              << QStringList{P1 + QString(5000, u'x'), P2};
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
        QTest::newRow("nul-ends-text") << "<loc>" + b(P1) + "</loc>" + QByteArray(1, '\0') + "<loc>" + b(P2) + "</loc>"
                                       << QStringList{P1};
        QTest::newRow("empty-file") << QByteArray() << QStringList{};
        QTest::newRow("no-tags") << QByteArray("<urlset>\n</urlset>\n") << QStringList{};
        QTest::newRow("gzip") << gzip(example1()) << QStringList{P1, P2};
        QTest::newRow("gzip-two-members")
                << gzip(example1().left(60)) + gzip(example1().mid(60)) << QStringList{P1, P2};
        QTest::newRow("gzip-of-utf16") << gzip(utf16("<loc>" + P1 + "</loc>", true)) << QStringList{P1};
        QTest::newRow("gzip-empty") << gzip(QByteArray()) << QStringList{};
    }

    void entries()
    {
        QFETCH(QByteArray, file);
        QFETCH(QStringList, entries);
        QVERIFY(!file.startsWith("\x1F\x8B") || file.size() > 10); // the gzip helper worked
        const HarvestResult result = HarvestSitemapBytes(file, QStringLiteral("sitemap.xml"));
        QCOMPARE(result.entries, entries);

        // Plain ASCII documents take a shortcut past the decoder; it must
        // give what the decoded text gives.
        if (!file.startsWith("\x1F\x8B")) {
            const HarvestResult decoded = HarvestSitemapText(NormalizeLineBreaks(DecodeLineListBytes(file)));
            QCOMPARE(result.entries, decoded.entries);
            QCOMPARE(result.splitText, decoded.splitText);
        }
    }

    // Which documents name sitemaps to follow rather than pages.
    void kind_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<bool>("sitemaps");

        QTest::newRow("urlset") << b("<urlset><url><loc>" + P1 + "</loc></url></urlset>") << false;
        QTest::newRow("sitemap-index") << QByteArray(
                "<?xml version=\"1.0\"?>\n<!-- made by hand -->\n"
                "<sitemapindex xmlns=\"http://www.sitemaps.org/schemas/sitemap/0.9\">"
                "<sitemap><loc>http://a.test/1.xml</loc></sitemap></sitemapindex>")
                                       << true;
        QTest::newRow("prefixed-index") << QByteArray(
                "<s:sitemapindex xmlns:s=\"http://www.sitemaps.org/schemas/sitemap/0.9\">"
                "<s:sitemap><s:loc>http://a.test/1.xml</s:loc></s:sitemap>"
                "</s:sitemapindex>") << true;
        QTest::newRow("robots") << QByteArray("User-agent: *\nSITEMAP: http://a.test/s.xml\n") << true;
        QTest::newRow("robots-without-sitemap") << QByteArray("User-agent: *\nDisallow: /\n") << false;
        QTest::newRow("text-sitemap") << QByteArray("http://a.test/1\n") << false;
        QTest::newRow("gzip-index") << gzip(
                "<sitemapindex><sitemap><loc>http://a.test/1.xml</loc></sitemap></sitemapindex>")
                                    << true;
    }

    void kind()
    {
        QFETCH(QByteArray, file);
        QFETCH(bool, sitemaps);
        QCOMPARE(HarvestSitemapBytes(file, QStringLiteral("sitemap.xml")).kind == EntryKind::Sitemaps, sitemaps);
    }

    // Tags, breaks, entities and CDATA at every place within the scan's
    // blocks, and documents whose split text outgrows the room first made for
    // it, against the two replacements done the plain way; with each scan.
    void blockPlacement_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("entries");

        for (int pad = 0; pad < 40; ++pad) {
            QTest::addRow("pad-%d", pad) << QString(pad, u' ') + "<LoC>" + P1 + "</lOc>\nx\r<loc>" + P2
                            + "</loc>\r\n<image:loc>y</image:loc><loc>" + P3 + "</loc><lastmod/><loc>a&amp;b</loc>"
                            + "\n\r<loc><![CDATA[c]]></loc><url></loc><x "
                              "xmlns:sm=\"http://www.sitemaps.org/schemas/sitemap/0.9\"/>"
                            + "<sm:loc>d</sm:loc><!-- <loc>e</loc> --><?p "
                              "<loc>e</loc>?><loc\r>f</loc><image:loc>g</image:loc></lo"
                                         << QStringList{P1, P2, P3, "a&b", "c", "d", "f"};
        }
        QStringList many;
        QString text;
        for (int i = 0; i < 3000; ++i) {
            text += QStringLiteral("<loc>%1</loc>\n").arg(i);
            many << QString::number(i);
        }
        QTest::newRow("outgrows-room") << text << many;
        QTest::newRow("only-breaks") << QString(5000, u'\n') << QStringList{};
    }

    void blockPlacement()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, entries);
        const QString split
                = NormalizeLineBreaks(text)
                          .replace(QStringLiteral("<loc>"), QStringLiteral("<loc>\r\n"), Qt::CaseInsensitive)
                          .replace(QStringLiteral("</loc>"), QStringLiteral("\r\n</loc>"), Qt::CaseInsensitive);

        for (const HarvestScan scan : {HarvestScan::Best, HarvestScan::Sse2, HarvestScan::Scalar}) {
            const HarvestResult fromText = HarvestSitemapText(text, scan);
            QCOMPARE(fromText.splitText, split);
            QCOMPARE(fromText.entries, entries);
            const HarvestResult fromBytes = HarvestSitemapBytes(text.toLatin1(), QStringLiteral("sitemap.xml"), scan);
            QCOMPARE(fromBytes.splitText, split);
            QCOMPARE(fromBytes.entries, entries);
        }
    }

    // Document bytes -> the exact split text written to "tmp.txt".
    void splitText_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("splitText");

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
        QTest::newRow("example2-no-final-break")
                << example2()
                << crlfLines({"<?xml version=\"1.0\" encoding=\"UTF-8\"?><urlset><url><loc>", P1,
                              "</loc></url><url><loc>", P2, "</loc></url><url><loc>", P3})
                        + "</loc></url></urlset>";
        QTest::newRow("tags-lower-cased") << QByteArray("<URL><LOC>a</Loc><loc>b</LOC></URL>")
                                          << "<URL><loc>\r\na\r\n</loc><loc>\r\nb\r\n</loc></URL>";
        QTest::newRow("prefixed-tags-untouched")
                << QByteArray("<image:loc>a</image:loc>") << "<image:loc>a</image:loc>";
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
        for (int at = 0; at < close.size(); ++at) {
            for (int u = 0; u <= 0xFFFF; ++u) {
                const QChar c{char16_t(u)};
                if (c.isSurrogate())
                    continue;
                QString closeVariant = close;
                closeVariant[at] = c;
                if ((HarvestSitemapText("<loc>x" + closeVariant).entries.size() == 1)
                    != (c.toUpper() == close[at].toUpper()))
                    QFAIL(qPrintable(QStringLiteral("close tag, U+%1 at %2").arg(u, 4, 16, QChar(u'0')).arg(at)));
                if (at >= open.size())
                    continue;
                QString openVariant = open;
                openVariant[at] = c;
                if ((HarvestSitemapText(openVariant + "x</loc>").entries.size() == 1)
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
        corrupt[corrupt.size() / 2] = char(corrupt[corrupt.size() / 2] ^ 0x55);
        QByteArray badCrc = good;
        badCrc[badCrc.size() - 6] = char(badCrc[badCrc.size() - 6] ^ 0x01);

        const QString broken = QStringLiteral("ist beschädigt oder unvollständig");
        QTest::newRow("truncated") << good.left(good.size() - 12) << broken;
        QTest::newRow("trailer-missing") << good.left(good.size() - 4) << broken;
        QTest::newRow("magic-only") << QByteArray("\x1F\x8B") << broken;
        QTest::newRow("corrupt-data") << corrupt << broken;
        QTest::newRow("bad-checksum") << badCrc << broken;
        QTest::newRow("garbage-after-member") << good + "junk" << broken;
        QTest::newRow("bad-method") << QByteArray("\x1F\x8B\x09\x00\x00\x00\x00\x00\x00\x03", 10) + "xyz" << broken;
    }

    void gzipErrors()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, message);
        try {
            HarvestSitemapBytes(file, QStringLiteral("sitemap.xml.gz"));
            QFAIL("no error");
        } catch (const AppError &e) {
            QVERIFY2(e.message().contains(message), qPrintable(e.message()));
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
        QTest::newRow("exactly") << qsizetype(100000) << qsizetype(100000) << true;
        QTest::newRow("one-past") << qsizetype(100001) << qsizetype(100000) << false;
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
            QCOMPARE(HarvestSitemapBytes(file, QStringLiteral("sitemap.xml"), HarvestScan::Best, 3).entries.size(),
                     entries);
        } catch (const AppError &e) {
            QCOMPARE(entries, -1);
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
        auto restore = qScopeGuard([&] { QDir::setCurrent(before); });

        for (const auto &[name, bytes] : {std::pair{"sitemap.xml", example1()}, {"sitemap.xml.gz", gzip(example1())}}) {
            QFile f(QString::fromLatin1(name));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(bytes);
            f.close();
            const HarvestResult first = HarvestSitemapFile(QString::fromLatin1(name));
            QCOMPARE(first.entries, (QStringList{P1, P2}));
            const HarvestResult again = HarvestSitemapFile(dir.filePath(QString::fromLatin1(name)));
            QCOMPARE(again.entries, first.entries);
            QCOMPARE(again.splitText, first.splitText);
        }

        try {
            HarvestSitemapFile(QStringLiteral("missing.xml"));
            QFAIL("no error");
        } catch (const AppError &e) {
            QVERIFY2(e.message().startsWith(QStringLiteral("Datei ") + dir.filePath("missing.xml")
                                            + QStringLiteral(" kann nicht geöffnet werden.")),
                     qPrintable(e.message()));
        }
    }
};

QTEST_APPLESS_MAIN(tst_Harvest)
#include "tst_harvest.moc"
