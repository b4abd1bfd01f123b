// "Crawle" under the sitemap address, through the window, against a raw
// HTTP server in the test process.

#include "support/errorboxrecorder.h"
#include "support/gzip.h"
#include "support/rawfile.h"
#include "support/rawserver.h"
#include "support/sitemapdocuments.h"

#include "app/memotext.h"
#include "app/projectcombobox.h"
#include "app/tform1.h"
#include "common/apperror.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

namespace {

// The second address carries an escaped ampersand, so the tests see whether the harvest decodes
// it.
const QByteArray SitemapBody = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                               "<urlset xmlns=\"http://www.sitemaps.org/schemas/sitemap/0.9\">\n"
                               "  <url><loc>http://example.org/a</loc></url>\n"
                               "  <url><loc>http://example.org/b?x=1&amp;y=2</loc></url>\n"
                               "  <url><loc>http://example.org/c</loc></url>\n"
                               "</urlset>\n";

// The title without any suffix. Tests append the expected suffix, and loadingTitles cuts this
// length off.
const QString Title = QStringLiteral("Korvantis Skervan (reloaded) v.0.2b");

// Encodes a body for chunked transfer: each piece follows its size in hexadecimal, and a chunk of
// size zero ends the body. A body of 130 bytes gives the sizes 32, 32 and 1e, which are 50, 50 and
// 30.
QByteArray chunked(const QByteArray &body)
{
    QByteArray out;
    // The cuts ignore the markup. With SitemapBody the first one falls inside the <urlset> line,
    // so a client that does not join the pieces properly breaks the document.
    for (qsizetype at = 0; at < body.size(); at += 50) {
        const QByteArray piece = body.mid(at, 50);
        out += QByteArray::number(piece.size(), 16) + "\r\n" + piece + "\r\n";
    }
    return out + "0\r\n\r\n";
}

// Serves the body as a gzip file: only the content type tells of it and there is no
// Content-Encoding, unlike the "gzip-encoded" row below. The length counts the packed bytes.
QByteArray gzipped(const QByteArray &body)
{
    const QByteArray packed = gzip(body);
    return "HTTP/1.1 200 OK\r\nContent-Type: application/x-gzip\r\nContent-Length: " + QByteArray::number(packed.size())
            + "\r\n\r\n" + packed;
}

// The titles the window showed, the loading ones only.
QStringList loadingTitles(const QSignalSpy &spy)
{
    QStringList titles;
    // Each entry of the spy holds the arguments of one windowTitleChanged signal, the new title
    // being the first.
    for (const QList<QVariant> &args : spy) {
        const QString title = args.at(0).toString();
        // Other titles, such as the final count of links, are passed over. What is kept starts
        // with the blank after the base title: " Lade Sitemap 1 von 3".
        if (title.contains(QStringLiteral(" Lade Sitemap ")))
            titles.append(title.mid(Title.size()));
    }
    return titles;
}

} // namespace

class tst_Crawl : public QObject
{
    Q_OBJECT

    ErrorBoxRecorder m_boxes;

private slots:
    // The recorder is shared by all tests. QTest runs init before each test function and each data
    // row, so no message carries over into the next.
    void init() { m_boxes.clear(); }

    // Each framing delivers the same document; tmp.xml holds the body as
    // received (a gzip body stays compressed) and the harvest reads it.
    void downloadAndHarvest_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QByteArray>("tmpXml");

        // The plus signs bind tighter than <<, so the reply is joined first and then stored as one
        // column.
        QTest::newRow("content-length") << "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nContent-Length: "
                        + QByteArray::number(SitemapBody.size()) + "\r\n\r\n"
                        + SitemapBody << SitemapBody;
        QTest::newRow("chunked") << "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" + chunked(SitemapBody)
                                 << SitemapBody;
        // Neither a length nor chunks: the end of the connection is the only mark of the body's
        // end.
        QTest::newRow("close-delimited") << "HTTP/1.0 200 OK\r\n\r\n" + SitemapBody << SitemapBody;
        const QByteArray packed = gzip(SitemapBody);
        // The packed bytes are expected in tmp.xml, while the harvest must still find the
        // addresses in them.
        QTest::newRow("gzip-encoded") << "HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nContent-Length: "
                        + QByteArray::number(packed.size()) + "\r\n\r\n"
                        + packed << packed;
    }

    void downloadAndHarvest()
    {
        QFETCH(QByteArray, reply);
        QFETCH(QByteArray, tmpXml);

        QTemporaryDir dir;
        const QString app = dir.path() + '/';
        RawServer server;
        QVERIFY(server.start());
        // Errors go to the recorder in place of a message box, so no dialog waits for a click
        // during the test.
        TForm1 form(app, {.errorBox = m_boxes.function()});
        form.Memo1->setPlainText(QStringLiteral("old"));

        ScriptedReply scripted;
        scripted.bytes = reply;
        for (int round = 0; round < 2; ++round) { // the same download twice gives the same result
            // The answer has to be queued before the click, since the download happens during it.
            server.replies.append(scripted);
            form.Sitemap->setText(server.url(QStringLiteral("/sitemap.xml")));
            // The checks follow without waiting: click() returns only when the download and the
            // harvest are done.
            form.Crawle->click();
            // Prints the recorded messages on failure, which usually name the reason at once.
            QVERIFY2(m_boxes.texts().isEmpty(), qPrintable(m_boxes.texts().join('|')));
            QCOMPARE(readRaw(app + "tmp.xml"), tmpXml);
            // The old text is replaced, not extended, also in the second round. "&amp;" has become
            // "&", and every address ends with CR LF.
            QCOMPARE(
                    MemoText(form.Memo1),
                    QStringLiteral("http://example.org/a\r\nhttp://example.org/b?x=1&y=2\r\nhttp://example.org/c\r\n"));
            QCOMPARE(form.windowTitle(), Title + QStringLiteral(" 3 Links gefunden"));
            // The split text puts a line break after the opening and before the closing tag, so
            // the address stands alone on its line.
            QVERIFY(readRaw(app + "tmp.txt").contains("<loc>\r\nhttp://example.org/a\r\n</loc>"));
        }
        // One request per round: the second click downloads again and does not reuse the first
        // result.
        QCOMPARE(server.requests.size(), 2);
        QVERIFY(server.requests[0].startsWith("GET /sitemap.xml HTTP/1.1\r\n"));
    }

    // A failed download ends the command before the harvest: the URL list
    // and the title stay, "tmp.xml" is left empty.
    void failedDownload_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("error");
        // The explicit QByteArray matters: QTest would store a plain literal as QString, which
        // does not fit this column. The body "nix" must not turn up in tmp.xml.
        QTest::newRow("404") << QByteArray("HTTP/1.1 404 Not Found\r\nContent-Length: 3\r\n\r\nnix")
                             << QStringLiteral("HTTP/1.1 404 Not Found.");
        // A 304 is no redirect to follow and brings no document, so it counts as a failure too.
        QTest::newRow("304") << QByteArray("HTTP/1.1 304 Not Modified\r\n\r\n")
                             << QStringLiteral("HTTP/1.1 304 Not Modified.");
    }

    void failedDownload()
    {
        QFETCH(QByteArray, reply);
        QFETCH(QString, error);

        QTemporaryDir dir;
        const QString app = dir.path() + '/';
        RawServer server;
        QVERIFY(server.start());
        ScriptedReply scripted;
        scripted.bytes = reply;
        server.replies.append(scripted);
        TForm1 form(app, {.errorBox = m_boxes.function()});
        form.Memo1->setPlainText(QStringLiteral("keep"));
        form.Sitemap->setText(server.url(QStringLiteral("/sitemap.xml")));
        form.Crawle->click();
        // The box shows the status line as received, with a full stop added.
        QCOMPARE(m_boxes.texts(), QStringList{error});
        QCOMPARE(MemoText(form.Memo1), QStringLiteral("keep"));
        QCOMPARE(form.windowTitle(), Title);
        QCOMPARE(readRaw(app + "tmp.xml"), QByteArray());
    }

    // An index with three children: one gzip, one redirected, one missing.
    // The pages of the two good ones, in order; the box names the third; the
    // title counts pages; tmp.xml and tmp.txt keep the index.
    void indexWithThreeChildren()
    {
        QTemporaryDir dir;
        const QString app = dir.path() + '/';
        RawServer server;
        QVERIFY(server.start());
        const QString a = server.url(QStringLiteral("/a.xml.gz"));
        const QString b = server.url(QStringLiteral("/b.xml"));
        const QString c = server.url(QStringLiteral("/c.xml"));
        const QByteArray index = sitemapIndex({a, b, c});
        // The answers go out in the order of the requests, whatever path is asked for. The
        // redirect of b takes two of them, so three children and the index need five.
        server.replies = {
                ScriptedReply::ok(index),
                ScriptedReply{gzipped(urlset({QStringLiteral("http://e.org/1"), QStringLiteral("http://e.org/2")}))},
                ScriptedReply{"HTTP/1.1 302 Found\r\nLocation: /b2.xml\r\nContent-Length: 0\r\n\r\n",
                              {},
                              0,
                              ScriptedReply::After::KeepOpen},
                ScriptedReply::ok(urlset({QStringLiteral("http://e.org/3"), QStringLiteral("http://e.org/4")})),
                ScriptedReply{"HTTP/1.1 404 Not Found\r\nContent-Length: 3\r\n\r\nnix"},
        };
        TForm1 form(app, {.errorBox = m_boxes.function()});
        // Has to exist before the click, or the loading titles would be missed.
        QSignalSpy titles(&form, &QWidget::windowTitleChanged);
        form.Memo1->setPlainText(QStringLiteral("old"));
        form.Sitemap->setText(server.url(QStringLiteral("/index.xml")));
        form.Crawle->click();

        // The pages stand in the order of the index, also across the gzip child and the redirected
        // one.
        QCOMPARE(MemoText(form.Memo1),
                 QStringLiteral("http://e.org/1\r\nhttp://e.org/2\r\nhttp://e.org/3\r\nhttp://e.org/4\r\n"));
        QCOMPARE(form.windowTitle(), Title + QStringLiteral(" 4 Links gefunden"));
        // The extra parentheses keep the macro from splitting the list at its commas.
        QCOMPARE(loadingTitles(titles),
                 (QStringList{QStringLiteral(" Lade Sitemap 1 von 3"), QStringLiteral(" Lade Sitemap 2 von 3"),
                              QStringLiteral(" Lade Sitemap 3 von 3")}));
        // The failed child is named by its address in the index, with the reason behind it.
        QCOMPARE(m_boxes.texts(), QStringList{"1 von 3 Sitemaps nicht geladen:\r\n" + c + ": HTTP/1.1 404 Not Found."});
        // The children are downloaded after the index, yet none of them replaces it in tmp.xml.
        QCOMPARE(readRaw(app + "tmp.xml"), index);
        // Only the address is set apart by breaks; the neighbouring tags <sitemap><loc> stay
        // together on one line.
        QVERIFY(readRaw(app + "tmp.txt").contains("<sitemap><loc>\r\n" + a.toUtf8() + "\r\n</loc></sitemap>"));
        QCOMPARE(server.requests.size(), 5);
        // Request 3 is the one after the redirect: the path in Location was completed with the
        // server's address.
        QVERIFY(server.requests[3].startsWith("GET /b2.xml HTTP/1.1\r\n"));
    }

    // A robots.txt names two sitemaps; an index names an index (followed)
    // and that one an index again (not followed, named in the box).
    void followedDocuments_data()
    {
        QTest::addColumn<QByteArray>("top");
        QTest::addColumn<QList<QByteArray>>("children"); // served in order after the top document
        QTest::addColumn<QString>("urlList");
        QTest::addColumn<QString>("titleSuffix");
        QTest::addColumn<QString>("error"); // "%1" stands for the server's address

        // The commented-out line must not be followed, and the lower-case "sitemap:" must be. No
        // answer is provided for alt.xml, and the request count would show it.
        QTest::newRow("robots-txt") << QByteArray(
                "User-agent: *\nDisallow: /privat/\nSitemap: %1/s1.xml\n# Sitemap: %1/alt.xml\n"
                "sitemap: %1/s2.xml\n")
                                    << QList<QByteArray>{urlset({QStringLiteral("http://e.org/1")}),
                                                         urlset({QStringLiteral("http://e.org/2")})}
                                    << "http://e.org/1\r\nhttp://e.org/2\r\n"
                                    << " 2 Links gefunden" << QString();
        // Served in order: inner, s1, deep, s3. The children of inner come before s3, its
        // neighbour in the top index. deep is downloaded and then refused, so s9 is never asked
        // for. These four make the "von 4"; the top document is not counted.
        QTest::newRow("index-of-an-index")
                << sitemapIndex({QStringLiteral("%1/inner.xml"), QStringLiteral("%1/s3.xml")})
                << QList<QByteArray>{sitemapIndex({QStringLiteral("%1/s1.xml"), QStringLiteral("%1/deep.xml")}),
                                     urlset({QStringLiteral("http://e.org/1")}),
                                     sitemapIndex({QStringLiteral("%1/s9.xml")}),
                                     urlset({QStringLiteral("http://e.org/3")})}
                << "http://e.org/1\r\nhttp://e.org/3\r\n"
                << " 2 Links gefunden"
                << "1 von 4 Sitemaps nicht geladen:\r\n%1/deep.xml: Sitemap-Index in zu tiefer Ebene, nicht verfolgt.";
        // Relative entries name sitemaps beside the index, not beside the
        // last request (here /dir/a.xml, then /b.xml).
        QTest::newRow("relative-children") << sitemapIndex({QStringLiteral("dir/inner.xml"), QStringLiteral("b.xml")})
                                           << QList<QByteArray>{sitemapIndex({QStringLiteral("a.xml")}),
                                                                urlset({QStringLiteral("http://e.org/a")}),
                                                                urlset({QStringLiteral("http://e.org/b")})}
                                           << "http://e.org/a\r\nhttp://e.org/b\r\n"
                                           << " 2 Links gefunden" << QString();
    }

    void followedDocuments()
    {
        QFETCH(QByteArray, top);
        QFETCH(QList<QByteArray>, children);
        QFETCH(QString, urlList);
        QFETCH(QString, titleSuffix);
        QFETCH(QString, error);

        QTemporaryDir dir;
        RawServer server;
        QVERIFY(server.start());
        // The address is known only after the start, so the rows carry "%1" and it is filled in
        // here. It has no closing slash, as the rows add "/" themselves.
        const QByteArray base = server.url(QString()).toUtf8();
        // replace changes the array in place, hence the copy of the fetched value.
        server.replies.append(ScriptedReply::ok(QByteArray(top).replace("%1", base)));
        for (const QByteArray &child : children)
            server.replies.append(ScriptedReply::ok(QByteArray(child).replace("%1", base)));
        TForm1 form(dir.path() + '/', {.errorBox = m_boxes.function()});
        form.Sitemap->setText(server.url(QStringLiteral("/top")));
        form.Crawle->click();

        QCOMPARE(MemoText(form.Memo1), urlList);
        QCOMPARE(form.windowTitle(), Title + titleSuffix);
        QCOMPARE(m_boxes.texts(), error.isEmpty() ? QStringList() : QStringList{QString(error).replace("%1", base)});
        // The exact number catches a child that was skipped as well as one requested without need.
        QCOMPARE(server.requests.size(), 1 + children.size());
        // Only this row depends on the paths. Request 0 is the top document at /top, so its
        // relative entries start at the root, while inner.xml lies in /dir/.
        if (QByteArray(QTest::currentDataTag()) == "relative-children") {
            QVERIFY(server.requests[1].startsWith("GET /dir/inner.xml HTTP/1.1\r\n"));
            QVERIFY(server.requests[2].startsWith("GET /dir/a.xml HTTP/1.1\r\n"));
            QVERIFY(server.requests[3].startsWith("GET /b.xml HTTP/1.1\r\n"));
        }
    }

    // A harvest that finds nothing keeps the URL list, the project field,
    // the sitemap field and the title, and the box says why; an empty
    // urlset is a sitemap that lists no page, and empties the list.
    void keptList_data()
    {
        QTest::addColumn<QByteArray>("top");
        QTest::addColumn<QList<QByteArray>>("children"); // bodies, or whole replies ("HTTP/...")
        QTest::addColumn<QString>("urlList");
        QTest::addColumn<QString>("titleSuffix");
        QTest::addColumn<QString>("error"); // "%1" stands for the server's address

        // A page delivered with status 200 that is no sitemap, as a site that demands a login
        // would send it.
        const QByteArray login = "<!DOCTYPE html>\n<html><head><title>Anmelden</title></head><body><form "
                                 "action=\"/login\"><input name=\"user\"></form></body></html>\n";
        QTest::newRow("html-page") << login << QList<QByteArray>() << "keep" << QString()
                                   << "Keine Sitemap erkannt: %1/top.";
        QTest::newRow("robots-without-sitemaps")
                << QByteArray("User-agent: *\nDisallow: /privat/\n") << QList<QByteArray>() << "keep" << QString()
                << "Keine Sitemap erkannt: %1/top.";
        // Two kinds of failure in one index: a.xml fails by its status, b.xml arrives but is no
        // sitemap. With no good child left, the old list stays.
        QTest::newRow("every-child-fails")
                << sitemapIndex({QStringLiteral("%1/a.xml"), QStringLiteral("%1/b.xml")})
                << QList<QByteArray>{"HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n", login} << "keep"
                << QString()
                << "2 von 2 Sitemaps nicht geladen:\r\n%1/a.xml: HTTP/1.1 404 Not Found\r\n%1/b.xml: keine Sitemap.";
        // The counterpart to the rows above: the document is recognised, so its zero pages replace
        // "keep" and the title counts them.
        QTest::newRow("empty-urlset") << urlset({}) << QList<QByteArray>() << ""
                                      << " 0 Links gefunden" << QString();
    }

    void keptList()
    {
        QFETCH(QByteArray, top);
        QFETCH(QList<QByteArray>, children);
        QFETCH(QString, urlList);
        QFETCH(QString, titleSuffix);
        QFETCH(QString, error);

        QTemporaryDir dir;
        RawServer server;
        QVERIFY(server.start());
        const QByteArray base = server.url(QString()).toUtf8();
        server.replies.append(ScriptedReply::ok(QByteArray(top).replace("%1", base)));
        // A child that starts with "HTTP/" is a complete reply and is sent as it is; otherwise it
        // is a body and gets wrapped in a good one.
        for (const QByteArray &child : children)
            server.replies.append(child.startsWith("HTTP/") ? ScriptedReply{child}
                                                            : ScriptedReply::ok(QByteArray(child).replace("%1", base)));
        TForm1 form(dir.path() + '/', {.errorBox = m_boxes.function()});
        // Typed in only to show below that the crawl leaves the project field alone.
        form.projekte->setEditText(QStringLiteral("Kunde"));
        form.Memo1->setPlainText(QStringLiteral("keep"));
        form.Sitemap->setText(server.url(QStringLiteral("/top")));
        form.Crawle->click();

        QCOMPARE(MemoText(form.Memo1), urlList);
        QCOMPARE(form.windowTitle(), Title + titleSuffix);
        QCOMPARE(m_boxes.texts(), error.isEmpty() ? QStringList() : QStringList{QString(error).replace("%1", base)});
        QCOMPARE(form.projekte->currentText(), QStringLiteral("Kunde"));
        QCOMPARE(form.Sitemap->text(), server.url(QStringLiteral("/top")));
        QCOMPARE(server.requests.size(), 1 + children.size());
    }

    // The window keeps the lastmods of the list a harvest put into Memo1:
    // a harvest that keeps the list keeps them, one that empties it drops
    // them.
    void harvestLastmods()
    {
        QTemporaryDir dir;
        RawServer server;
        QVERIFY(server.start());
        // The second page has no lastmod on purpose.
        server.replies.append(ScriptedReply::ok("<urlset><url><loc>http://e.org/1</loc><lastmod>2024-05-06</lastmod>"
                                                "</url><url><loc>http://e.org/2</loc></url></urlset>"));
        TForm1 form(dir.path() + '/', {.errorBox = m_boxes.function()});
        QCOMPARE(form.harvestLastmods().values, QByteArray());
        form.Sitemap->setText(server.url(QStringLiteral("/sitemap.xml")));
        form.Crawle->click();
        QCOMPARE(MemoText(form.Memo1), QStringLiteral("http://e.org/1\r\nhttp://e.org/2\r\n"));
        // One line per page in the order of the list: the page without a lastmod gives an empty
        // line, so line n still belongs to page n.
        QCOMPARE(form.harvestLastmods().values, QByteArray("2024-05-06\n\n"));

        // Now the crawl of a local file, through Edit1 and Button3. The page is readable but is no
        // sitemap, so list and lastmods both stay.
        const QString page = dir.filePath(QStringLiteral("seite.html"));
        writeRaw(page, "<html><body>Keine Karte</body></html>");
        form.Edit1->setText(page);
        form.Button3->click();
        QCOMPARE(m_boxes.texts(), QStringList{"Keine Sitemap erkannt: " + page + "."});
        QCOMPARE(MemoText(form.Memo1), QStringLiteral("http://e.org/1\r\nhttp://e.org/2\r\n"));
        QCOMPARE(form.harvestLastmods().values, QByteArray("2024-05-06\n\n"));

        // A missing file empties the list, unlike the unrecognised one above, and the lastmods
        // have to go with it: kept ones would belong to pages no longer shown.
        form.Edit1->setText(dir.filePath(QStringLiteral("fehlt.xml")));
        form.Button3->click();
        QCOMPARE(MemoText(form.Memo1), QString());
        QCOMPARE(form.harvestLastmods().values, QByteArray());
    }

    // "Crawle" under the file name on something that is no regular file:
    // refused before reading, the URL list and the title stay.
    void refusedLocalFileKeepsList_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("description");
        QTest::newRow("folder") << "folder"
                                << "Das ist ein Ordner, keine Datei.";
        QTest::newRow("fifo") << "fifo"
                              << "Das ist keine gewöhnliche Datei, sondern eine Pipe, ein Gerät oder ein Socket.";
    }

    void refusedLocalFileKeepsList()
    {
        QFETCH(QString, kind);
        QFETCH(QString, description);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("karte.xml"));
        // Anything but "folder" becomes a named pipe. Opening a pipe for reading blocks until a
        // writer appears, so without the early refusal this test would hang.
        if (kind == QStringLiteral("folder"))
            QVERIFY(QDir().mkdir(file));
        else
            QCOMPARE(mkfifo(QFile::encodeName(file).constData(), 0600), 0);
        TForm1 form(dir.path() + '/', {.errorBox = m_boxes.function()});
        form.Memo1->setPlainText(QStringLiteral("keep"));
        form.Edit1->setText(file);
        form.Button3->click();

        // The message names the file and then gives the description of its kind.
        QCOMPARE(m_boxes.texts(), QStringList{"Datei " + file + " kann nicht geöffnet werden. " + description});
        QCOMPARE(MemoText(form.Memo1), QStringLiteral("keep"));
        QCOMPARE(form.windowTitle(), Title);
    }

    // An address without a scheme is refused before any request, also when
    // an earlier request could complete it: it would go as a path to that
    // request's host. "tmp.xml" is emptied, the URL list stays.
    void addressWithoutScheme_data()
    {
        QTest::addColumn<bool>("downloadBefore");
        QTest::addColumn<QString>("address"); // {host}: the server's host and port
        // The word "Sitemap" itself is taken as an address here and has no scheme.
        QTest::newRow("initial text, nothing before") << false << "Sitemap";
        QTest::newRow("initial text after a download") << true << "Sitemap";
        QTest::newRow("host without scheme") << true << "{host}/sitemap.xml";
        QTest::newRow("scheme-relative") << true << "//{host}/sitemap.xml";
        // Has a scheme but no host after it, and is refused with the same message.
        QTest::newRow("a colon, no slashes") << true << "http:{host}/sitemap.xml";
    }
    void addressWithoutScheme()
    {
        QFETCH(bool, downloadBefore);
        QFETCH(QString, address);
        QTemporaryDir dir;
        const QString app = dir.path() + '/';
        RawServer server;
        QVERIFY(server.start());
        // At most one answer is meant to be used. The second is there so that a request sent by
        // mistake is answered and shows in the count below.
        server.replies = {ScriptedReply::ok(SitemapBody), ScriptedReply::ok(SitemapBody)};
        TForm1 form(app, {.errorBox = m_boxes.function()});
        if (downloadBefore) {
            form.Sitemap->setText(server.url(QStringLiteral("/sitemap.xml")));
            form.Crawle->click();
            QCOMPARE(server.requests.size(), 1);
        }
        // Set after the first download, which has put its own addresses into the list.
        SetMemoText(form.Memo1, QStringLiteral("keep"));
        // Taken at this point and not from Title, since a download before has added its count of
        // links.
        const QString title = form.windowTitle();
        form.Sitemap->setText(address.replace("{host}", server.url(QString()).mid(QStringLiteral("http://").size())));
        form.Crawle->click();
        QCOMPARE(m_boxes.texts(),
                 QStringList{QStringLiteral("Unknown Protocol \u2013 Adresse mit http:// oder https:// eingeben.")});
        // Only the download before may have reached the server; the refused address adds no
        // request.
        QCOMPARE(server.requests.size(), downloadBefore ? 1 : 0);
        // Also holds after a good download: the document it stored is gone.
        QCOMPARE(readRaw(app + "tmp.xml"), QByteArray());
        QCOMPARE(MemoText(form.Memo1), QStringLiteral("keep"));
        QCOMPARE(form.windowTitle(), title);
    }
};

// The window is made of widgets, so a full QApplication is needed here.
QTEST_MAIN(tst_Crawl)
#include "tst_crawl.moc"
