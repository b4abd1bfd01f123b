/*
 * Table-driven checks of the IndexNow rules that need no server: recognising a service line,
 * checking and making keys, grouping URL lines into batches, writing the JSON body, locating and
 * judging the key file, and putting a reply into words. A slot ending in _data fills the table
 * that the slot of the same name reads row by row, and the column names tie the two together.
 * Inputs are literals or built in memory. Batches are compared as text made by describe(), and the
 * key file URL test takes its batch from IndexNowBatches, so its origin comes from the real
 * grouping.
 */
#include "common/apperror.h"
#include "ping/indexnow.h"

#include <QRegularExpression>
#include <QTest>

using namespace Qt::StringLiterals;
using ping::PingResult;

namespace {

// A batch as one line: "host origin offset: url url ...".
QStringList describe(const QList<ping::IndexNowBatch> &batches)
{
    // Flattened batches let one list comparison cover host, origin, offset, URLs and their order.
    // An empty host and origin leave their separators behind, so such a batch begins with two
    // blanks, as in "  0: /relative".
    QStringList lines;
    for (const ping::IndexNowBatch &b : batches)
        lines << b.host + u' ' + b.origin + u' ' + QString::number(b.offset) + u": "_s + b.urls.join(u' ');
    return lines;
}

} // namespace

class tst_IndexNow : public QObject
{
    Q_OBJECT

private slots:
    // What decides is an http or https scheme and a path ending in /indexnow: /x/indexnow counts,
    // /indexnow/ping does not. The endpoint is the part before the question mark.
    void serviceLine_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("isIndexNow");
        QTest::addColumn<QString>("endpoint");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("keyLocation");

        QTest::newRow("shared-endpoint") << u"https://api.indexnow.org/indexnow?key=5f2b9c1d"_s << true
                                         << u"https://api.indexnow.org/indexnow"_s << u"5f2b9c1d"_s << QString();
        // The query carries keyLocation percent-encoded and it has to come back decoded, %3A as a
        // colon and %2F as a slash, since IndexNowBody and IndexNowKeyFileUrl are given it as a
        // plain URL.
        QTest::newRow("key-location-encoded")
                << u"https://www.bing.com/indexnow?key=abcdefgh&keyLocation=https%3A%2F%2Fexample.org%2Fk%2Fa.txt"_s
                << true << u"https://www.bing.com/indexnow"_s << u"abcdefgh"_s << u"https://example.org/k/a.txt"_s;
        // Items are found by their full name, not by place: a search for the bare prefix "key"
        // would hit keyLocation first.
        QTest::newRow("key-location-first-other-items")
                << u"http://127.0.0.1:8080/x/indexnow?keyLocation=http://h/k.txt&a=1&key=abc-DEF-123"_s << true
                << u"http://127.0.0.1:8080/x/indexnow"_s << u"abc-DEF-123"_s << u"http://h/k.txt"_s;
        QTest::newRow("blanks-around") << u"  https://yandex.com/indexnow?key=abcdefgh \t"_s << true
                                       << u"https://yandex.com/indexnow"_s << u"abcdefgh"_s << QString();
        // Still an IndexNow endpoint: the run reports the missing key.
        QTest::newRow("no-key") << u"https://api.indexnow.org/indexnow"_s << true
                                << u"https://api.indexnow.org/indexnow"_s << QString() << QString();
        QTest::newRow("xml-rpc-service") << u"http://rpc.pingomatic.com/"_s << false << QString() << QString()
                                         << QString();
        QTest::newRow("path-only-starts-so")
                << u"https://example.org/indexnow/ping?key=abcdefgh"_s << false << QString() << QString() << QString();
        // The path is /RPC2 and /indexnow occurs only after the question mark, so a plain
        // substring search would take this line for IndexNow.
        QTest::newRow("indexnow-only-in-query") << u"http://rpc.example.org/RPC2?x=/indexnow&key=abcdefgh"_s << false
                                                << QString() << QString() << QString();
        QTest::newRow("not-http") << u"ftp://example.org/indexnow?key=abcdefgh"_s << false << QString() << QString()
                                  << QString();
        QTest::newRow("empty") << QString() << false << QString() << QString() << QString();
    }

    void serviceLine()
    {
        QFETCH(QString, line);
        QFETCH(bool, isIndexNow);
        const std::optional<ping::IndexNowService> service = ping::ParseIndexNowService(line);
        // QCOMPARE leaves the slot on a mismatch, so past this line the optional is filled in just
        // the rows that expect it.
        QCOMPARE(service.has_value(), isIndexNow);
        if (!service)
            return;
        // QTEST compares with the named column of the current row, so these columns need no
        // QFETCH.
        QTEST(service->endpoint, "endpoint");
        QTEST(service->key, "key");
        QTEST(service->keyLocation, "keyLocation");
    }

    void key_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("valid");

        // Both ends of the length range are tried from each side: 8 and 128 characters pass, 7 and
        // 129 fail.
        QTest::newRow("8-chars") << u"abcdefgh"_s << true;
        QTest::newRow("7-chars") << u"abcdefg"_s << false;
        QTest::newRow("128-chars") << QString(128, u'Z') << true;
        QTest::newRow("129-chars") << QString(129, u'Z') << false;
        QTest::newRow("all-kinds") << u"az-AZ-09-"_s << true;
        QTest::newRow("underscore") << u"abcd_efgh"_s << false;
        QTest::newRow("blank") << u"abcd efgh"_s << false;
        // Unicode counts ä as a letter and the fullwidth 1 below as a digit, so a check with
        // QChar::isLetterOrNumber would let both through. Both keys have 8 characters, so it is
        // not the length that fails them.
        QTest::newRow("umlaut") << u"abcdefgä"_s << false;
        QTest::newRow("fullwidth-digit") << u"abcdefg\uFF11"_s << false;
        QTest::newRow("empty") << QString() << false;
    }

    void key()
    {
        QFETCH(QString, key);
        QFETCH(bool, valid);
        QCOMPARE(ping::IsValidIndexNowKey(key), valid);
        QString error;
        // CheckIndexNowKey has to agree with IsValidIndexNowKey and throw for just the keys that
        // one refuses. Without an exception the text stays empty, which is what the valid rows
        // expect.
        try {
            ping::CheckIndexNowKey(key);
        } catch (const AppError &e) {
            error = e.message();
        }
        QCOMPARE(error,
                 valid ? QString() : u"IndexNow-Schlüssel ungültig: 8 bis 128 Zeichen aus a-z, A-Z, 0-9 und -"_s);
    }

    void generatedKey()
    {
        const QString first = ping::GenerateIndexNowKey();
        const QString second = ping::GenerateIndexNowKey();
        // A made key is narrower than the rule for valid keys: always 32 characters, and no hyphen
        // although a valid key may hold one.
        const QRegularExpression letters(u"^[a-zA-Z0-9]{32}$"_s);
        QVERIFY2(letters.match(first).hasMatch(), qPrintable(first));
        QVERIFY2(letters.match(second).hasMatch(), qPrintable(second));
        QVERIFY(ping::IsValidIndexNowKey(first));
        // Two random keys of 32 characters out of 62 signs practically never coincide, so equal
        // ones would mean that the generator repeats itself.
        QVERIFY(first != second);
    }

    void batches_data()
    {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QStringList>("expected");

        // Lines are trimmed before they are judged, so a lone carriage return counts as blank, and
        // the URLs come out without the blanks and tabs around them.
        QTest::newRow("blank-lines-skipped")
                << QStringList{u"https://a.org/1"_s, QString(), u"  "_s, u" https://a.org/2\t"_s, u"\r"_s}
                << QStringList{u"a.org https://a.org 0: https://a.org/1 https://a.org/2"_s};
        // The offset counts the URLs in the batches before this one, not input lines: a.org gets 2
        // because both URLs of b.org go first, although its own first URL is the second line.
        QTest::newRow("hosts-in-order-of-first-appearance")
                << QStringList{u"https://b.org/1"_s, u"https://a.org/1"_s, u"https://b.org/2"_s, u"https://a.org/2"_s}
                << QStringList{u"b.org https://b.org 0: https://b.org/1 https://b.org/2"_s,
                               u"a.org https://a.org 2: https://a.org/1 https://a.org/2"_s};
        // With 3 URLs to a batch, the seven of a.org become 3 + 3 + 1 at offsets 0, 3 and 6. b.org
        // is fifth in the input but waits until a.org is done, which gives it offset 7.
        QTest::newRow("split-at-the-limit")
                << QStringList{u"http://a.org/1"_s, u"http://a.org/2"_s, u"http://a.org/3"_s, u"http://a.org/4"_s,
                               u"http://b.org/1"_s, u"http://a.org/5"_s, u"http://a.org/6"_s, u"http://a.org/7"_s}
                << QStringList{u"a.org http://a.org 0: http://a.org/1 http://a.org/2 http://a.org/3"_s,
                               u"a.org http://a.org 3: http://a.org/4 http://a.org/5 http://a.org/6"_s,
                               u"a.org http://a.org 6: http://a.org/7"_s, u"b.org http://b.org 7: http://b.org/1"_s};
        // One host whatever the scheme and case; the first URL gives the origin.
        QTest::newRow("scheme-and-case")
                << QStringList{u"http://WWW.A.org/1"_s, u"https://www.a.org/2"_s}
                << QStringList{u"www.a.org http://www.a.org 0: http://WWW.A.org/1 https://www.a.org/2"_s};
        // An explicit port makes a group of its own. It shows in the origin but not in the host,
        // so two batches may have the same host and only the origin tells them apart.
        QTest::newRow("own-port-own-group")
                << QStringList{u"http://127.0.0.1:8080/1"_s, u"http://127.0.0.1/2"_s, u"http://127.0.0.1:8080/3"_s}
                << QStringList{u"127.0.0.1 http://127.0.0.1:8080 0: http://127.0.0.1:8080/1 http://127.0.0.1:8080/3"_s,
                               u"127.0.0.1 http://127.0.0.1 2: http://127.0.0.1/2"_s};
        // Lines without an absolute http or https URL are not dropped: they share one group with
        // empty host and origin. It takes its place like the others, here first because /relative
        // leads the list, so a.org starts at offset 2.
        QTest::newRow("no-absolute-url") << QStringList{u"/relative"_s, u"https://a.org/1"_s, u"mailto:x@a.org"_s}
                                         << QStringList{u"  0: /relative mailto:x@a.org"_s,
                                                        u"a.org https://a.org 2: https://a.org/1"_s};
        QTest::newRow("empty-list") << QStringList{QString(), QString()} << QStringList{};
    }

    void batches()
    {
        QFETCH(QStringList, lines);
        // A limit of 3 makes splits visible in short rows; batchesOfTheRealLimit() covers the
        // default.
        QTEST(describe(ping::IndexNowBatches(lines, 3)), "expected");
    }

    void batchesOfTheRealLimit()
    {
        QStringList lines;
        for (int i = 0; i < 25'000; ++i)
            lines << u"https://www.example.org/p"_s + QString::number(i);
        // Without a second argument the default limit applies, and 25000 URLs have to give 10000 +
        // 10000 + 5000. The numbers in the URLs start at 0 and so match the offsets: the batch at
        // offset 10000 begins with p10000.
        const QList<ping::IndexNowBatch> made = ping::IndexNowBatches(lines);
        // The count comes first, since at() below needs an index within the list.
        QCOMPARE(made.size(), 3);
        QCOMPARE(made.at(0).urls.size(), 10'000);
        QCOMPARE(made.at(1).urls.size(), 10'000);
        QCOMPARE(made.at(2).urls.size(), 5'000);
        QCOMPARE(made.at(1).offset, 10'000);
        QCOMPARE(made.at(2).offset, 20'000);
        QCOMPARE(made.at(1).urls.first(), u"https://www.example.org/p10000"_s);
        QCOMPARE(made.at(2).urls.last(), u"https://www.example.org/p24999"_s);
    }

    // The body is compared byte for byte, so the order host, key, keyLocation, urlList and the
    // lack of blanks between the members are part of what is expected.
    void body_data()
    {
        QTest::addColumn<QString>("keyLocation");
        QTest::addColumn<QStringList>("urls");
        QTest::addColumn<QByteArray>("expected");

        // The host and key of every row; written without raw strings, which moc cannot read.
        const QByteArray start = "{\"host\":\"www.example.org\",\"key\":\"abcdefgh\",";
        // An empty keyLocation leaves the member out instead of writing an empty string. The & of
        // a query stays as it is.
        QTest::newRow("without-key-location")
                << QString() << QStringList{u"https://www.example.org/a"_s, u"https://www.example.org/b?x=1&y=2"_s}
                << start + "\"urlList\":[\"https://www.example.org/a\",\"https://www.example.org/b?x=1&y=2\"]}";
        QTest::newRow("with-key-location")
                << u"https://www.example.org/keys/k.txt"_s << QStringList{u"https://www.example.org/"_s}
                << start
                        + "\"keyLocation\":\"https://www.example.org/keys/k.txt\","
                          "\"urlList\":[\"https://www.example.org/\"]}";
        // Each quote and each backslash gets one backslash in front, so the pair of backslashes in
        // the URL becomes four in the JSON. Slash and apostrophe stay unescaped.
        QTest::newRow("quotes-and-backslashes")
                << QString() << QStringList{u"https://www.example.org/\"q\"\\b\\\\/'s"_s}
                << start + "\"urlList\":[\"https://www.example.org/\\\"q\\\"\\\\b\\\\\\\\/'s\"]}";
        // Tab, line feed, carriage return, backspace and form feed take the short JSON escapes;
        // 0x01 and 0x1f take the four-digit form with lower-case hex digits. 0x7f needs no escape
        // in JSON and passes unchanged.
        QTest::newRow("control-characters") << QString() << QStringList{u"a\tb\nc\rd\be\ff\x01g\x1fh\x7fi"_s}
                                            << start + "\"urlList\":[\"a\\tb\\nc\\rd\\be\\ff\\u0001g\\u001fh\x7fi\"]}";
        // Text outside ASCII goes out as UTF-8, not as escapes: U+1F600, a surrogate pair in the
        // QString, becomes the one sequence F0 9F 98 80. The expected literal is split after \x9F
        // because the e would be read as a further hex digit.
        QTest::newRow("non-ascii-as-utf8") << QString() << QStringList{u"https://www.example.org/straße/€/\U0001F600"_s}
                                           << start
                        + "\"urlList\":[\"https://www.example.org/stra\xC3\x9F"
                          "e/\xE2\x82\xAC/\xF0\x9F\x98\x80\"]}";
        QTest::newRow("no-urls") << QString() << QStringList{} << start + "\"urlList\":[]}";
    }

    void body()
    {
        QFETCH(QString, keyLocation);
        QFETCH(QStringList, urls);
        QTEST(ping::IndexNowBody(u"www.example.org"_s, u"abcdefgh"_s, keyLocation, urls), "expected");
    }

    void keyFileUrl_data()
    {
        QTest::addColumn<QString>("keyLocation");
        QTest::addColumn<QString>("firstUrl");
        QTest::addColumn<QString>("expected");

        // Without a keyLocation the file lies at the root of the origin and is named after the
        // key. The path /a/b plays no part, while scheme and port are kept, as the next two rows
        // show.
        QTest::newRow("https-site") << QString() << u"https://www.example.org/a/b"_s
                                    << u"https://www.example.org/abcdefgh.txt"_s;
        QTest::newRow("http-site") << QString() << u"http://www.example.org/a"_s
                                   << u"http://www.example.org/abcdefgh.txt"_s;
        QTest::newRow("own-port") << QString() << u"http://127.0.0.1:8080/a"_s
                                  << u"http://127.0.0.1:8080/abcdefgh.txt"_s;
        QTest::newRow("user-info-dropped")
                << QString() << u"https://me:pw@www.example.org/a"_s << u"https://www.example.org/abcdefgh.txt"_s;
        // A given keyLocation is taken as it stands, even where its host and scheme differ from
        // those of the batch.
        QTest::newRow("key-location-wins") << u"https://cdn.example.org/k.txt"_s << u"http://www.example.org/a"_s
                                           << u"https://cdn.example.org/k.txt"_s;
    }

    void keyFileUrl()
    {
        QFETCH(QString, keyLocation);
        QFETCH(QString, firstUrl);
        const ping::IndexNowService service{u"https://api.indexnow.org/indexnow"_s, u"abcdefgh"_s, keyLocation};
        // One URL has to make one batch; the size check also guards first(), which needs a list
        // that is not empty.
        const QList<ping::IndexNowBatch> made = ping::IndexNowBatches({firstUrl});
        QCOMPARE(made.size(), 1);
        QTEST(ping::IndexNowKeyFileUrl(service, made.first()), "expected");
    }

    void keyFile_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("holds");

        QTest::newRow("exact") << QByteArray("abcdefgh") << true;
        QTest::newRow("line-break") << QByteArray("abcdefgh\r\n") << true;
        // The byte order mark stands before the blanks, so it has to be removed before trimming;
        // trimming first would stop at the mark and leave the blanks behind it.
        QTest::newRow("mark-and-blanks") << QByteArray("\xEF\xBB\xBF  abcdefgh \n\n") << true;
        QTest::newRow("other-key") << QByteArray("abcdefgi") << false;
        // The trimmed content has to equal the key, case included; containing it is not enough, as
        // the HTML page below shows too.
        QTest::newRow("key-inside-longer") << QByteArray("abcdefgh1") << false;
        QTest::newRow("other-case") << QByteArray("ABCDEFGH") << false;
        QTest::newRow("html-page") << QByteArray("<html><body>abcdefgh</body></html>") << false;
        QTest::newRow("empty") << QByteArray() << false;
    }

    void keyFile()
    {
        QFETCH(QByteArray, content);
        QTEST(ping::KeyFileHoldsKey(content, u"abcdefgh"_s), "holds");
    }

    void status_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("outcome");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("endsRun");

        // The outcome is stored as int, and status() casts to int as well, so that QTEST finds the
        // same type on both sides.
        const int accepted = int(PingResult::Accepted);
        const int refused = int(PingResult::Refused);
        const int failed = int(PingResult::Failed);
        QTest::newRow("200") << 200 << accepted << u"empfangen"_s << false;
        QTest::newRow("202") << 202 << accepted << u"empfangen, Schlüssel wird geprüft"_s << false;
        QTest::newRow("400") << 400 << refused << u"ungültige Anfrage"_s << false;
        QTest::newRow("403") << 403 << refused
                             << u"Schlüssel ungültig: Schlüsseldatei fehlt oder enthält den Schlüssel nicht"_s << false;
        QTest::newRow("422") << 422 << refused << u"URLs gehören nicht zum Host oder Schlüssel passt nicht"_s << false;
        // The only row that ends the run: 400, 403 and 422 are refusals too, but do not end it.
        QTest::newRow("429") << 429 << refused << u"zu viele Anfragen"_s << true;
        // 204 is a success in HTTP, yet just 200 and 202 count as accepted here. This row and the
        // ones below are failures with a common text, not refusals.
        QTest::newRow("204") << 204 << failed << u"unerwartete Antwort"_s << false;
        QTest::newRow("301") << 301 << failed << u"unerwartete Antwort"_s << false;
        QTest::newRow("404") << 404 << failed << u"unerwartete Antwort"_s << false;
        QTest::newRow("500") << 500 << failed << u"unerwartete Antwort"_s << false;
    }

    void status()
    {
        QFETCH(int, code);
        const ping::IndexNowReplyMeaning meaning = ping::IndexNowStatusMeaning(code);
        QTEST(int(meaning.outcome), "outcome");
        QTEST(meaning.message, "message");
        QTEST(meaning.endsRun, "endsRun");
    }

    void batchLogLine_data()
    {
        QTest::addColumn<qsizetype>("urlCount");
        QTest::addColumn<QString>("line");
        // The casts are needed because Qt Test checks each value against the type of its column,
        // and a plain 10'000 is an int.
        QTest::newRow("a full batch")
                << qsizetype(10'000)
                << u"IndexNow www.example.org: 10000 URLs – HTTP/1.1 202 Accepted – empfangen, Schlüssel wird geprüft"_s;
        // A count of 1 takes the singular "URL"; the next row makes sure that the plural starts at
        // 2.
        QTest::newRow("one URL") << qsizetype(
                1) << u"IndexNow www.example.org: 1 URL – HTTP/1.1 202 Accepted – empfangen, Schlüssel wird geprüft"_s;
        QTest::newRow("two URLs") << qsizetype(
                2) << u"IndexNow www.example.org: 2 URLs – HTTP/1.1 202 Accepted – empfangen, Schlüssel wird geprüft"_s;
    }
    void batchLogLine()
    {
        QFETCH(qsizetype, urlCount);
        QTEST(ping::IndexNowBatchLogLine(u"www.example.org"_s, urlCount, u"HTTP/1.1 202 Accepted"_s,
                                         u"empfangen, Schlüssel wird geprüft"_s),
              "line");
    }
};

QTEST_GUILESS_MAIN(tst_IndexNow)
#include "tst_indexnow.moc"
