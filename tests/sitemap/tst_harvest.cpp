#include "common/apperror.h"
#include "sitemap/gunzip.h"
#include "sitemap/harvest.h"
#include "sitemap/harvestscan.h"
#include "support/gzip.h"
#include "workspace/linelistfile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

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
             + "    <loc>" + P1 + "</loc>" + nl + "    <lastmod>2009-01-01</lastmod>" + nl + "  </url>" + nl
             + "  <url>" + nl + "    <loc>" + P2 + "</loc>" + nl + "  </url>" + nl + "</urlset>" + nl);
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
        QTest::newRow("example2-one-element") << b("<urlset><url><loc>" + P1 + "</loc></url></urlset>")
                                              << QStringList{P1};
        QTest::newRow("example3-loc-on-first-line") << example3() << QStringList{P1, P2, P3};
        QTest::newRow("example4-loc-on-second-line") << example4() << QStringList{P1, P2};
        QTest::newRow("crlf") << example1("\r\n") << QStringList{P1, P2};
        QTest::newRow("lone-cr") << example1("\r") << QStringList{P1, P2};
        QTest::newRow("upper-case") << b("<URLSET><URL><LOC>" + P1 + "</LOC></URL></URLSET>") << QStringList{P1};
        QTest::newRow("mixed-case") << b("<Loc>" + P1 + "</lOC><lOc>" + P2 + "</LoC>") << QStringList{P1, P2};
        QTest::newRow("address-on-own-line") << b("<url>\n  <loc>\n    " + P1 + "\n  </loc>\n</url>\n")
                                             << QStringList{P1};
        QTest::newRow("blanks-and-tabs") << b("<loc> \t" + P1 + "\t </loc>") << QStringList{P1};
        QTest::newRow("empty-elements-dropped") << b("<loc></loc><loc> \n </loc><loc>" + P1 + "</loc>")
                                                << QStringList{P1};
        QTest::newRow("duplicates-kept") << b("<loc>" + P1 + "</loc><loc>" + P2 + "</loc><loc>" + P1 + "</loc>")
                                         << QStringList{P1, P2, P1};
        QTest::newRow("entities") << QByteArray("<loc>http://e.org/?a=1&amp;b=2&#38;c=&#x26;d=&#X26;&lt;&gt;&quot;"
                                                "&apos;</loc>")
                                  << QStringList{"http://e.org/?a=1&b=2&c=&d=&#X26;<>\"'"};
        QTest::newRow("bad-references-kept")
            << QByteArray("<loc>a&b &amp &bogus; &AMP; &#; &#x; &#12a; &#0; &#x110000; &#99999999999; &;</loc>")
            << QStringList{"a&b &amp &bogus; &AMP; &#; &#x; &#12a; &#0; &#x110000; &#99999999999; &;"};
        QTest::newRow("reference-not-decoded-twice") << QByteArray("<loc>a&amp;amp;b</loc>")
                                                     << QStringList{"a&amp;b"};
        QTest::newRow("astral-reference") << QByteArray("<loc>x&#x1F600;&#128512;</loc>")
                                          << QStringList{QString::fromUtf8("x\xF0\x9F\x98\x80\xF0\x9F\x98\x80")};
        QTest::newRow("cdata") << QByteArray("<loc><![CDATA[http://e.org/?a=1&amp;b=<2>]]></loc>")
                               << QStringList{"http://e.org/?a=1&amp;b=<2>"};
        QTest::newRow("cdata-with-blanks") << b("<loc>\n  <![CDATA[ " + P1 + " ]]>\n</loc>") << QStringList{P1};
        QTest::newRow("cdata-beside-text") << QByteArray("<loc>a&amp;<![CDATA[&amp;]]>b</loc>")
                                           << QStringList{"a&&amp;b"};
        QTest::newRow("cdata-unterminated") << QByteArray("<loc><![CDATA[a&amp;b</loc>")
                                            << QStringList{"<![CDATA[a&b"};
        QTest::newRow("image-loc-beside-loc")
            << b("<url><loc>" + P1 + "</loc><image:image><image:loc>" + P2
                 + "</image:loc></image:image><video:content_loc>" + P3 + "</video:content_loc></url>")
            << QStringList{P1};
        QTest::newRow("sitemap-index") << b("<sitemapindex><sitemap><loc>" + P1 + "s1.xml.gz</loc></sitemap>\n"
                                            "<sitemap><loc>"
                                            + P1 + "s2.xml</loc></sitemap></sitemapindex>")
                                       << QStringList{P1 + "s1.xml.gz", P1 + "s2.xml"};
        QTest::newRow("loc-with-attribute-is-no-tag") << b("<loc x=\"1\">" + P1 + "</loc><loc>" + P2 + "</loc>")
                                                      << QStringList{P2};
        QTest::newRow("unclosed-final-loc") << b("<loc>" + P1 + "</loc><loc>" + P2) << QStringList{P1};
        QTest::newRow("reopened-loc-starts-over") << b("<loc>" + P1 + "<loc>" + P2 + "</loc>") << QStringList{P2};
        QTest::newRow("stray-close-tag") << b("</loc>" + P1 + "</loc><loc>" + P2 + "</loc>") << QStringList{P2};
        QTest::newRow("tags-cut-at-end") << b("<loc>" + P1 + "</loc><loc") << QStringList{P1};
        QTest::newRow("close-tag-cut-at-end") << b("<loc>" + P1 + "</loc") << QStringList{};
        QTest::newRow("long-address-not-cut")
            << b("<loc>" + P1 + QString(5000, u'x') + "</loc>\n<loc>" + P2 + "</loc>")
            << QStringList{P1 + QString(5000, u'x'), P2};
        QTest::newRow("utf8-with-mark") << QByteArray("\xEF\xBB\xBF<loc>http://e.org/stra\xC3\x9F" "e</loc>")
                                        << QStringList{QString::fromUtf8("http://e.org/stra\xC3\x9F" "e")};
        QTest::newRow("utf8-without-mark") << QByteArray("<loc>http://e.org/stra\xC3\x9F" "e</loc>")
                                           << QStringList{QString::fromUtf8("http://e.org/stra\xC3\x9F" "e")};
        QTest::newRow("utf16le") << utf16("<urlset>\r\n<url><LOC>" + P1 + "\u00e4</loc></url>", true)
                                 << QStringList{P1 + "\u00e4"};
        QTest::newRow("utf16be") << utf16("<url><loc>" + P1 + "</loc></url>", false) << QStringList{P1};
        QTest::newRow("nul-ends-text") << "<loc>" + b(P1) + "</loc>" + QByteArray(1, '\0') + "<loc>" + b(P2) + "</loc>"
                                       << QStringList{P1};
        QTest::newRow("empty-file") << QByteArray() << QStringList{};
        QTest::newRow("no-tags") << QByteArray("<urlset>\n</urlset>\n") << QStringList{};
        QTest::newRow("gzip") << gzip(example1()) << QStringList{P1, P2};
        QTest::newRow("gzip-two-members") << gzip(example1().left(60)) + gzip(example1().mid(60))
                                          << QStringList{P1, P2};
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
            const HarvestResult decoded
                    = HarvestSitemapText(workspace::NormalizeLineBreaks(workspace::DecodeLineListBytes(file)));
            QCOMPARE(result.entries, decoded.entries);
            QCOMPARE(result.splitText, decoded.splitText);
        }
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
                    + "\n\r<loc><![CDATA[c]]></loc><url></loc></lo"
                                             << QStringList{P1, P2, P3, "a&b", "c"};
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
                = workspace::NormalizeLineBreaks(text)
                          .replace(QStringLiteral("<loc>"), QStringLiteral("<loc>\r\n"), Qt::CaseInsensitive)
                          .replace(QStringLiteral("</loc>"), QStringLiteral("\r\n</loc>"), Qt::CaseInsensitive);

        auto restore = qScopeGuard([] { SetHarvestScan(HarvestScan::Best); });
        for (const HarvestScan scan : {HarvestScan::Best, HarvestScan::Sse2, HarvestScan::Scalar}) {
            SetHarvestScan(scan);
            const HarvestResult fromText = HarvestSitemapText(text);
            QCOMPARE(fromText.splitText, split);
            QCOMPARE(fromText.entries, entries);
            const HarvestResult fromBytes = HarvestSitemapBytes(text.toLatin1(), QStringLiteral("sitemap.xml"));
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
            << crlfLines({"<?xml version=\"1.0\" encoding=\"UTF-8\"?><urlset><url><loc>", P1, "</loc></url><url><loc>",
                          P2, "</loc></url><url><loc>", P3})
                   + "</loc></url></urlset>";
        QTest::newRow("tags-lower-cased") << QByteArray("<URL><LOC>a</Loc><loc>b</LOC></URL>")
                                          << "<URL><loc>\r\na\r\n</loc><loc>\r\nb\r\n</loc></URL>";
        QTest::newRow("prefixed-tags-untouched") << QByteArray("<image:loc>a</image:loc>")
                                                 << "<image:loc>a</image:loc>";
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
