// "Crawle" under the sitemap address, through the window, against a raw
// HTTP server in the test process.

#include "support/errorboxrecorder.h"
#include "support/gzip.h"
#include "support/rawfile.h"
#include "support/rawserver.h"

#include "app/memotext.h"
#include "app/tform1.h"
#include "common/apperror.h"

#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QByteArray kSitemap = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                            "<urlset xmlns=\"http://www.sitemaps.org/schemas/sitemap/0.9\">\n"
                            "  <url><loc>http://example.org/a</loc></url>\n"
                            "  <url><loc>http://example.org/b?x=1&amp;y=2</loc></url>\n"
                            "  <url><loc>http://example.org/c</loc></url>\n"
                            "</urlset>\n";

const QString kTitle = QStringLiteral("Korvantis Skervan (reloaded) v.0.2b");

QByteArray chunked(const QByteArray &body)
{
    QByteArray out;
    for (qsizetype at = 0; at < body.size(); at += 50) {
        const QByteArray piece = body.mid(at, 50);
        out += QByteArray::number(piece.size(), 16) + "\r\n" + piece + "\r\n";
    }
    return out + "0\r\n\r\n";
}

} // namespace

class tst_Crawl : public QObject
{
    Q_OBJECT

    ErrorBoxRecorder m_boxes;

private slots:
    void init() { m_boxes.clear(); }

    // Each framing delivers the same document; tmp.xml holds the body as
    // received (a gzip body stays compressed) and the harvest reads it.
    void downloadAndHarvest_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QByteArray>("tmpXml");

        QTest::newRow("content-length") << "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nContent-Length: "
                + QByteArray::number(kSitemap.size()) + "\r\n\r\n" + kSitemap
                                        << kSitemap;
        QTest::newRow("chunked") << "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" + chunked(kSitemap)
                                 << kSitemap;
        QTest::newRow("close-delimited") << "HTTP/1.0 200 OK\r\n\r\n" + kSitemap << kSitemap;
        const QByteArray packed = gzip(kSitemap);
        QTest::newRow("gzip-encoded") << "HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nContent-Length: "
                + QByteArray::number(packed.size()) + "\r\n\r\n" + packed
                                      << packed;
    }

    void downloadAndHarvest()
    {
        QFETCH(QByteArray, reply);
        QFETCH(QByteArray, tmpXml);

        QTemporaryDir dir;
        const QString app = dir.path() + '/';
        RawServer server;
        QVERIFY(server.start());
        TForm1 form(app, {.errorBox = m_boxes.function()});
        form.Memo1->setPlainText(QStringLiteral("old"));

        ScriptedReply scripted;
        scripted.bytes = reply;
        for (int round = 0; round < 2; ++round) { // the same download twice gives the same result
            server.replies.append(scripted);
            form.Sitemap->setText(server.url(QStringLiteral("/sitemap.xml")));
            form.Crawle->click();
            QVERIFY2(m_boxes.texts().isEmpty(), qPrintable(m_boxes.texts().join('|')));
            QCOMPARE(readRaw(app + "tmp.xml"), tmpXml);
            QCOMPARE(MemoText(form.Memo1),
                     QStringLiteral("http://example.org/a\r\nhttp://example.org/b?x=1&y=2\r\nhttp://example.org/c\r\n"));
            QCOMPARE(form.windowTitle(), kTitle + QStringLiteral(" 3 Links gefunden"));
            QVERIFY(readRaw(app + "tmp.txt").contains("<loc>\r\nhttp://example.org/a\r\n</loc>"));
        }
        QCOMPARE(server.requests.size(), 2);
        QVERIFY(server.requests[0].startsWith("GET /sitemap.xml HTTP/1.1\r\n"));
    }

    // A failed download ends the command before the harvest: the URL list
    // and the title stay, "tmp.xml" is left empty.
    void failedDownload_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("error");
        QTest::newRow("404") << QByteArray("HTTP/1.1 404 Not Found\r\nContent-Length: 3\r\n\r\nnix")
                             << QStringLiteral("HTTP/1.1 404 Not Found.");
        QTest::newRow("304")
            << QByteArray("HTTP/1.1 304 Not Modified\r\n\r\n") << QStringLiteral("HTTP/1.1 304 Not Modified.");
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
        QCOMPARE(m_boxes.texts(), QStringList{error});
        QCOMPARE(MemoText(form.Memo1), QStringLiteral("keep"));
        QCOMPARE(form.windowTitle(), kTitle);
        QCOMPARE(readRaw(app + "tmp.xml"), QByteArray());
    }

    // The field's initial text before any request: nothing to complete it
    // from.
    void initialTextIsUnknownProtocol()
    {
        QTemporaryDir dir;
        const QString app = dir.path() + '/';
        TForm1 form(app, {.errorBox = m_boxes.function()});
        QCOMPARE(form.Sitemap->text(), QStringLiteral("Sitemap"));
        form.Crawle->click();
        QCOMPARE(m_boxes.texts(), QStringList{QStringLiteral("Unknown Protocol.")});
        QCOMPARE(readRaw(app + "tmp.xml"), QByteArray());
    }
};

QTEST_MAIN(tst_Crawl)
#include "tst_crawl.moc"
