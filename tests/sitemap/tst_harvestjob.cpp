// The harvest job without a window: what it tells its view (the URL list,
// the title) and when, and the error it ends with. Downloads come from a raw
// server of the test's own.

#include "common/apperror.h"
#include "http/httpclient.h"
#include "sitemap/harvestjob.h"
#include "sitemap/harvestview.h"
#include "support/gzip.h"
#include "support/rawfile.h"
#include "support/rawserver.h"
#include "support/sitemapdocuments.h"

#include <QDir>
#include <QFileInfo>
#include <QTest>

using namespace Qt::StringLiterals;
using sitemap::HarvestJob;

namespace {

// Every call of the job, in order, as text.
class RecordingView : public sitemap::HarvestView
{
public:
    // One entry per call: a fixed word, then the text the call carried. The tests compare the
    // whole list, so an extra, missing or reordered call fails a row just as a wrong text does.
    QStringList events;
    QByteArray lastmods; // of the last list the job set

    // Recorded with the same "list " prefix as setHarvestedList, so the events show that the list
    // was replaced and with what text, not through which of the two calls.
    void setListText(const QString &text) override { events << u"list "_s + text; }
    void setHarvestedList(const QString &text, const QByteArray &pageLastmods) override
    {
        events << u"list "_s + text;
        lastmods = pageLastmods;
    }
    void clearList() override { events << u"clear"_s; }
    // Nothing is put between "title" and the suffix. The expected "title 2 Links gefunden"
    // therefore also checks that the job's suffix starts with a space of its own.
    void setTitle(const QString &suffix) override { events << u"title"_s + suffix; }
    void loadingBegins() override { events << u"loading"_s; }
    void loadingFailed() override { events << u"loading failed"_s; }
};

const QByteArray TwoPages = urlset({u"http://s/a"_s, u"http://s/b"_s});

} // namespace

// Drives a HarvestJob against real files and a local server. Each test builds its own client and
// job, while the workspace folder and the recording view are shared by all rows. What a row leaves
// in the folder is there for the next one unless init() or the test itself clears it away.
class tst_HarvestJob : public QObject
{
    Q_OBJECT

    TestFolder m_app;
    RecordingView m_view;

    // Ends in a slash, so a file name can be appended directly. The "{app}" of the expected
    // messages is replaced with this same form, as in "{app}tmp.txt".
    QString app() const { return m_app.root() + u'/'; }

    // Runs the job, the error it ends with in error ("" for none) and what
    // it returned in count (-1 when it threw).
    template<typename Step>
    void run(Step step, QString &error, int &count, AppError::Kind *kind = nullptr)
    {
        // Both results are reset before the step runs. As count is assigned after step() has
        // returned, a throw leaves it at -1, which tells "threw" from "returned 0 pages".
        error.clear();
        count = -1;
        try {
            count = int(step());
        } catch (const AppError &e) {
            error = e.message();
            // Written when an AppError was caught and not otherwise, so a caller that reads the
            // kind after a success has to set a start value itself. Exceptions of other types are
            // not caught here and leave run().
            if (kind)
                *kind = e.kind();
        }
    }

private slots:
    // Qt Test calls this before every row of a data-driven test, not once per test function, so
    // each row starts with no recorded calls and no "tmp.txt".
    void init()
    {
        m_view = RecordingView();
        // "tmp.txt" may be a file from an earlier harvest or the folder of the "tmp-txt-blocked"
        // row. QFile::remove() does not delete a folder and removeRecursively() does not delete a
        // file, so both are needed. With nothing there, neither does anything.
        QFile::remove(app() + u"tmp.txt"_s);
        QDir(app() + u"tmp.txt"_s).removeRecursively();
    }

    // A local file: when the list is replaced, emptied or kept, and what
    // "tmp.txt" gets. "{file}" and "{app}" stand for the file and the
    // workspace folder.
    void localFile_data()
    {
        QTest::addColumn<QString>("kind"); // file, missing, folder, too-large, proc, tmp-txt-blocked
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("cap"); // 0: the job's own
        QTest::addColumn<QStringList>("events");
        QTest::addColumn<QString>("error");
        QTest::addColumn<int>("count"); // returned; -1: the job threw
        QTest::addColumn<QByteArray>("tmpTxt");

        // TwoPages as "tmp.txt" holds it: each address on a line of its own between its tags, and
        // every break CR LF. The blocked row uses it a second time, as the text the list shows.
        const QByteArray split = "<?xml version=\"1.0\"?>\r\n<urlset "
                                 "xmlns=\"http://www.sitemaps.org/schemas/sitemap/0.9\">\r\n<url><loc>\r\nhttp://s/"
                                 "a\r\n</loc></url>\r\n<url><loc>\r\nhttp://s/b\r\n</loc></url>\r\n</urlset>\r\n";
        // The same harvest in its two forms: the list gets one address per line, ended by a bare
        // LF, while "tmp.txt" gets the whole document with CR LF.
        QTest::newRow("two-pages") << "file" << TwoPages << 0
                                   << QStringList{"list http://s/a\nhttp://s/b\n", "title 2 Links gefunden"}
                                   << QString() << 2 << split;
        // A sitemap without pages is a success, unlike a document that is no sitemap: the list is
        // replaced by an empty text, the title says 0, and the job returns 0 instead of throwing.
        QTest::newRow("no-pages") << "file" << QByteArray("<urlset/>\n") << 0
                                  << QStringList{"list ", "title 0 Links gefunden"} << QString() << 0
                                  << QByteArray("<urlset/>\r\n");
        QTest::newRow("entries-without-address") << "file"
                                                 << QByteArray("<urlset><url><loc>/a</loc></url><url><loc>http://s/b"
                                                               "</loc></url><url><loc>b.html</loc></url></urlset>")
                                                 << 0
                                                 << QStringList{"list http://s/b\n",
                                                                "title 1 Links gefunden – 2 Einträge ohne gültige "
                                                                "Adresse übergangen"}
                                                 << QString() << 1
                                                 << QByteArray("<urlset><url><loc>\r\n/a\r\n</loc></url><url><loc>"
                                                               "\r\nhttp://s/b\r\n</loc></url><url><loc>\r\nb.html"
                                                               "\r\n</loc></url></urlset>");
        // No sitemap in any form: the list stays, "tmp.txt" is not written.
        QTest::newRow("html-page") << "file" << QByteArray("<!DOCTYPE html>\n<html><body>Anmelden</body></html>\n") << 0
                                   << QStringList() << "Keine Sitemap erkannt: {file}" << -1 << QByteArray("<missing>");
        // No bytes at all end in the same message as an HTML page, not in a harvest of 0 pages.
        QTest::newRow("empty-file") << "file" << QByteArray() << 0 << QStringList() << "Keine Sitemap erkannt: {file}"
                                    << -1 << QByteArray("<missing>");
        // The one row in which the list is emptied. A file that is not there clears it, whereas
        // the refusals and failed harvests below leave it untouched.
        QTest::newRow("missing-file") << "missing" << QByteArray() << 0 << QStringList{"clear"}
                                      << "Datei {file} kann nicht geöffnet werden. No such file or directory" << -1
                                      << QByteArray("<missing>");
        // Refused before reading: the list stays.
        QTest::newRow("folder") << "folder" << QByteArray() << 0 << QStringList()
                                << "Datei {file} kann nicht geöffnet werden. Das ist ein Ordner, keine Datei" << -1
                                << QByteArray("<missing>");
        QTest::newRow("too-large") << "too-large" << QByteArray() << 0 << QStringList()
                                   << "Datei {file} ist größer als 1024 MB und wird nicht gelesen" << -1
                                   << QByteArray("<missing>");
        // Refused while reading (it says it is empty and holds more than the
        // limit): the list stays as well.
        QTest::newRow("grows-past-the-limit")
                << "proc" << QByteArray() << 0 << QStringList()
                << "Datei {file} ist größer als 1 MB und wird nicht gelesen" << -1 << QByteArray("<missing>");
        // Read, but no harvest: the list stays.
        QTest::newRow("broken-gzip") << "file" << gzip(TwoPages).chopped(12) << 0 << QStringList()
                                     << "Die komprimierte Sitemap \"{file}\" ist beschädigt oder unvollständig." << -1
                                     << QByteArray("<missing>");
        // A cap of 1 against two pages. The second page ends the harvest before the list, the
        // title or "tmp.txt" is touched, so no partial list of one page appears.
        QTest::newRow("past-the-cap") << "file" << TwoPages << 1 << QStringList()
                                      << "Die Sitemap nennt mehr als 1 Einträge, mehr als die URL-Liste aufnimmt; "
                                         "die URL-Liste bleibt, wie sie war"
                                      << -1 << QByteArray("<missing>");
        // The list shows the split text the harvest had reached.
        QTest::newRow("tmp-txt-blocked") << "tmp-txt-blocked" << TwoPages << 0 << QStringList{"list " + split}
                                         << "Datei \"{app}tmp.txt\" kann nicht erstellt werden. Is a directory" << -1
                                         << QByteArray("<missing>");
    }

    void localFile()
    {
        QFETCH(QString, kind);
        QFETCH(QByteArray, bytes);
        QFETCH(int, cap);
        QFETCH(QString, error);
        const bool proc = kind == u"proc"_s;
        // The proc row reads a file of the system, the others a file in the workspace. The steps
        // that delete or create the file are therefore tied to the kind.
        const QString file = proc ? u"/proc/self/pagemap"_s : m_app.path(u"karte.xml"_s);
        // QSKIP leaves the function for this row alone, so the other rows still run on a system
        // without a readable /proc.
        if (proc && !QFileInfo(file).isReadable())
            QSKIP("/proc/self/pagemap cannot be read here");
        // An earlier row may have left a file or a folder under this name: the "folder" row does,
        // as the remove at the end does not take a folder away. Without this, the next row could
        // not write its file, and "missing" would find something.
        if (!proc) {
            QFile::remove(file);
            QDir(file).removeRecursively();
        }
        // "missing" matches none of these branches, so after the clean-up above nothing lies at
        // the path.
        if (kind == u"file"_s || kind == u"tmp-txt-blocked"_s)
            writeRaw(file, bytes);
        if (kind == u"folder"_s)
            QVERIFY(QDir().mkdir(file));
        if (kind == u"too-large"_s) { // sparse: nothing is written
            QFile big(file);
            QVERIFY(big.open(QIODevice::WriteOnly));
            // One byte over the limit, the smallest size that has to be refused. Resizing sets the
            // length without writing data, so the row needs neither the time nor the disk space of
            // a real file that big.
            QVERIFY(big.resize(MaxDownloadBytes + 1));
        }
        // A folder in the place of the file makes creating "tmp.txt" fail whatever rights the test
        // runs with. init() removes it before the next row.
        if (kind == u"tmp-txt-blocked"_s)
            QVERIFY(QDir().mkdir(app() + u"tmp.txt"_s));

        http::HttpClient client;
        constexpr qint64 Megabyte = qint64(1024) * 1024;
        // The proc row gets a limit of 1 MB so that reading passes it soon, which is also the
        // figure its message names. A cap of 0 in the row stands for MaxHarvestEntries; limits not
        // named here keep their defaults.
        HarvestJob job(
                m_view, client, app(), sitemap::HarvestScan::Best,
                {.maxFileBytes = proc ? Megabyte : MaxDownloadBytes, .maxEntries = cap > 0 ? cap : MaxHarvestEntries});
        QString thrown;
        int count = -1;
        run([&] { return job.harvestFile(file); }, thrown, count);

        // QTEST looks up the column of the given name in the current row, which is why events,
        // count and tmpTxt have no QFETCH above.
        QTEST(m_view.events, "events");
        // The placeholders are filled in here because the rows cannot hold the paths as fixed
        // text. replace() changes the local copy of the fetched value, not the row.
        QCOMPARE(thrown, error.replace(u"{file}"_s, file).replace(u"{app}"_s, app()));
        QTEST(count, "count");
        // In the blocked row "tmp.txt" is a folder and has no content to compare. Elsewhere
        // "<missing>" is the expected reading when the job wrote no file.
        if (kind != u"tmp-txt-blocked"_s)
            QTEST(readRaw(app() + u"tmp.txt"_s), "tmpTxt");
        if (!proc)
            QFile::remove(file);
    }

    // The bytes of "tmp.txt" for each kind of document: an ASCII one as its
    // own bytes, any other in the line-list file's encoding (Windows-1252
    // where it holds every character, else UTF-8 with a mark), whatever the
    // document's encoding declaration says; every line break CR LF.
    void tmpTxtBytes_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QByteArray>("tmpTxt");
        QTest::addColumn<int>("pages");

        // LF, CR and CR LF each become one CR LF, so "\r\n\n" gives two. The tags come out as
        // lower-case <loc>. The breaks around an address are added to those it already has, hence
        // the empty line after "b", and an address broken across two lines still counts: 2 pages.
        QTest::newRow("ascii-breaks") << QByteArray("<urlset>\n<url><LOC>http://s/a</LOC></url>\r<url><loc> http://s/"
                                                    "\nb\r\n</loc></url>\r\n\n</urlset>")
                                      << QByteArray("<urlset>\r\n<url><loc>\r\nhttp://s/a\r\n</loc></url>\r\n<url>"
                                                    "<loc>\r\n http://s/\r\nb\r\n\r\n</loc></url>\r\n\r\n</urlset>")
                                      << 2;
        // The mark is dropped and the text ends at the NUL, so the second address is neither
        // written nor counted. QByteArrayLiteral keeps the length of the literal; a QByteArray
        // made from a plain char pointer would itself stop at the NUL and the row would test
        // nothing.
        QTest::newRow("ascii-utf8-mark-nul")
                << QByteArrayLiteral("\xEF\xBB\xBF<loc>http://s/a</loc>\n\0<loc>http://s/b</loc>")
                << QByteArray("<loc>\r\nhttp://s/a\r\n</loc>\r\n") << 1;
        // Both characters exist in Windows-1252, so the two UTF-8 bytes C3 A4 become E4, the three
        // bytes E2 82 AC become 80, and no mark is written.
        QTest::newRow("utf8-in-1252") << QByteArray("<loc>http://s/\xC3\xA4\xE2\x82\xAC</loc>\n")
                                      << QByteArray("<loc>\r\nhttp://s/\xE4\x80\r\n</loc>\r\n") << 1;
        // CE A9 is a Greek capital omega, which Windows-1252 lacks. That one character moves the
        // whole file to UTF-8 with a mark, including the C3 A4 that would have fitted as E4.
        QTest::newRow("utf8-beyond-1252")
                << QByteArray("<loc>http://s/\xC3\xA4\xCE\xA9</loc>\r")
                << QByteArray("\xEF\xBB\xBF<loc>\r\nhttp://s/\xC3\xA4\xCE\xA9\r\n</loc>\r\n") << 1;
        // Low byte first after the FF FE mark, so every second byte is zero and the literal form
        // is needed here as well. The character E4 comes out as a single byte.
        QTest::newRow("utf16le") << QByteArrayLiteral(
                "\xFF\xFE<\0l\0o\0c\0>\0h\0t\0t\0p\0:\0/\0/\0s\0/\0\xE4\0<\0/\0l\0o\0c\0>\0\n\0")
                                 << QByteArray("<loc>\r\nhttp://s/\xE4\r\n</loc>\r\n") << 1;
        // The declaration is copied unchanged, only its line break is converted. The input ends
        // without a break, and none is added at the end.
        QTest::newRow("declared-latin1")
                << QByteArray("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<loc>http://s/\xE4</loc>")
                << QByteArray("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\r\n<loc>\r\nhttp://s/\xE4\r\n</loc>")
                << 1;
    }

    void tmpTxtBytes()
    {
        QFETCH(QByteArray, file);
        const QString path = m_app.path(u"karte.xml"_s);
        writeRaw(path, file);
        http::HttpClient client;
        HarvestJob job(m_view, client, app());
        // Called without run(), because every row expects a harvest that succeeds. "tmp.txt" is
        // read right afterwards, so it has to be complete when the job returns.
        QTEST(int(job.harvestFile(path)), "pages");
        QTEST(readRaw(app() + u"tmp.txt"_s), "tmpTxt");
        QFile::remove(path);
    }

    // "Crawle" under an address: the body goes into "tmp.xml" as received;
    // a download that fails leaves the list alone and "tmp.xml" emptied.
    void download_data()
    {
        QTest::addColumn<QByteArray>("reply"); // empty: tmp.xml cannot be created
        QTest::addColumn<QStringList>("events");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QByteArray>("tmpXml");
        QTest::addColumn<int>("requests");

        // A sitemap that holds the pages itself causes no "loading" event. That one appears in the
        // rows where further sitemaps are named.
        QTest::newRow("stored-and-harvested")
                << ScriptedReply::ok(TwoPages).bytes
                << QStringList{"list http://s/a\nhttp://s/b\n", "title 2 Links gefunden"} << QString() << TwoPages << 1;
        // The status line becomes the error, and the body "nix" is not stored: "tmp.xml" ends up
        // empty.
        QTest::newRow("404") << QByteArray("HTTP/1.1 404 Not Found\r\nContent-Length: 3\r\n\r\nnix") << QStringList()
                             << "HTTP/1.1 404 Not Found" << QByteArray() << 1;
        // A 200 reply is stored before it is examined, so "tmp.xml" holds the login page although
        // the harvest then fails and the list stays as it was.
        const QByteArray login = "<html><body><form>Anmelden</form></body></html>";
        QTest::newRow("html-page") << ScriptedReply::ok(login).bytes << QStringList() << "Keine Sitemap erkannt: {url}"
                                   << login << 1;
        // 0 requests: the job has to find out that it cannot create "tmp.xml" before it asks the
        // server for anything.
        QTest::newRow("tmp-xml-blocked") << QByteArray() << QStringList()
                                         << "Datei \"{app}tmp.xml\" kann nicht erstellt werden. Is a directory"
                                         << QByteArray("<missing>") << 0;
    }

    void download()
    {
        QFETCH(QByteArray, reply);
        QFETCH(QString, error);
        const QString tmpXml = app() + u"tmp.xml"_s;
        QDir(tmpXml).removeRecursively();
        // Older content is put there first, so that the empty file expected after the 404 shows
        // that the job emptied it, and not merely that it never wrote one.
        writeRaw(tmpXml, "vorige Antwort");
        if (reply.isEmpty()) {
            // The file just written has to go first, as mkdir() fails where a file of that name
            // exists.
            QVERIFY(QFile::remove(tmpXml));
            QVERIFY(QDir().mkdir(tmpXml));
        }
        RawServer server;
        QVERIFY(server.start());
        // In the blocked row this reply is empty and stays unused, as the expected 0 requests
        // confirm.
        server.replies.append(ScriptedReply{reply});

        http::HttpClient client;
        HarvestJob job(m_view, client, app());
        QString thrown;
        int count = -1;
        run([&] { return job.harvestAddress(server.url(u"/sitemap.xml"_s)); }, thrown, count);

        QTEST(m_view.events, "events");
        QCOMPARE(thrown, error.replace(u"{app}"_s, app()).replace(u"{url}"_s, server.url(u"/sitemap.xml"_s)));
        QTEST(readRaw(tmpXml), "tmpXml");
        QTEST(int(server.requests.size()), "requests");
        // Takes away the folder of the blocked row; a plain file stays. init() clears "tmp.txt"
        // alone, and the later tests download into this same workspace.
        QDir(tmpXml).removeRecursively();
    }

    // An index: its sitemaps are loaded in turn with the progress in the
    // title; one that fails is named in the error after the list is set, a
    // bound passed ends the whole harvest with the list as it was. "%1"
    // stands for the server's address.
    void followed_data()
    {
        QTest::addColumn<QList<QByteArray>>("children"); // /c0.xml, /c1.xml, ... in turn
        QTest::addColumn<int>("cap"); // 0: the job's own
        QTest::addColumn<QStringList>("events");
        QTest::addColumn<QString>("error");
        QTest::addColumn<int>("kind"); // AppError::Kind of the error

        // Four pages spread over two children, so that a cap of 4 or 3 can only be met or passed
        // by adding up both, never by one child alone.
        const QList<QByteArray> twoByTwo{urlset({u"http://e.org/1"_s, u"http://e.org/2"_s}),
                                         urlset({u"http://e.org/3"_s, u"http://e.org/4"_s})};
        const QString fourPages = u"list http://e.org/1\nhttp://e.org/2\nhttp://e.org/3\nhttp://e.org/4\n"_s;
        // The failed third child still counts in the progress, up to "3 von 3". The four pages
        // found are listed and the title set before the error is thrown, so the job ends with a
        // new list and an exception.
        QTest::newRow("one-child-fails") << (QList<QByteArray>(twoByTwo)
                                             << "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n")
                                         << 0 << QStringList{"loading",
                                                             "title Lade Sitemap 1 von 3",
                                                             "title Lade Sitemap 2 von 3",
                                                             "title Lade Sitemap 3 von 3",
                                                             fourPages,
                                                             "title 4 Links gefunden"}
                                         << "1 von 3 Sitemaps nicht geladen:\r\n%1/c2.xml: HTTP/1.1 404 Not Found"
                                         << int(AppError::Kind::Plain);
        // The pages of all children together: as many as the cap are taken,
        // one more ends the harvest.
        QTest::newRow("pages-at-the-cap")
                << twoByTwo << 4
                << QStringList{"loading", "title Lade Sitemap 1 von 2", "title Lade Sitemap 2 von 2", fourPages,
                               "title 4 Links gefunden"}
                << QString() << 0;
        // 2 + 2 pages against a cap of 3: the second child is still loaded, then "loading failed"
        // follows with no list event. The kind is Limit, which sets this apart from the Plain
        // error of a child that failed.
        QTest::newRow("pages-past-the-cap")
                << twoByTwo << 3
                << QStringList{"loading", "title Lade Sitemap 1 von 2", "title Lade Sitemap 2 von 2", "loading failed"}
                << "Die Sitemap nennt mehr als 3 Einträge, mehr als die URL-Liste aufnimmt; die URL-Liste bleibt, "
                   "wie sie war"
                << int(AppError::Kind::Limit);
    }

    void followed()
    {
        QFETCH(QList<QByteArray>, children);
        QFETCH(int, cap);
        QFETCH(QString, error);
        RawServer server;
        QVERIFY(server.start());
        QStringList names;
        for (int i = 0; i < children.size(); ++i)
            names << server.url(u"/c%1.xml"_s.arg(i));
        // The server hands out its replies in the order of the requests, not by path. The index
        // has to be queued first and the children in the order in which it names them.
        server.replies.append(ScriptedReply::ok(sitemapIndex(names)));
        // An entry that starts with "HTTP/" is sent as a whole reply, such as the 404; anything
        // else is a body for a 200 reply.
        for (const QByteArray &child : children)
            server.replies.append(child.startsWith("HTTP/") ? ScriptedReply{child} : ScriptedReply::ok(child));

        http::HttpClient client;
        HarvestJob job(m_view, client, app(), sitemap::HarvestScan::Best,
                       {.maxEntries = cap > 0 ? cap : MaxHarvestEntries});
        QString thrown;
        int count = -1;
        // run() writes the kind only when the job throws. The row without an error thus keeps
        // Plain, which is the 0 in its column.
        AppError::Kind kind = AppError::Kind::Plain;
        run([&] { return job.harvestAddress(server.url(u"/index.xml"_s)); }, thrown, count, &kind);

        QTEST(m_view.events, "events");
        QCOMPARE(thrown, error.replace(u"%1"_s, server.url(QString())));
        QTEST(int(kind), "kind");
        // 4 belongs to the row without an error. "one-child-fails" lists four pages too, but its
        // job threw, so nothing was returned and the count stays -1.
        QCOMPARE(count, error.isEmpty() ? 4 : -1);
        // One request for the index and one for each child, also in the row with the 404 and the
        // one past the cap: no child is asked for twice or left out.
        QCOMPARE(server.requests.size(), 1 + children.size());
    }

    // The sitemaps a document names, served in the order they are asked
    // for: each loaded once however it is spelt, failures and the limit in
    // the error, the list kept when none loaded. "%1" stands for the
    // server's address, "%2" for it with the scheme in capitals.
    void named_data()
    {
        QTest::addColumn<QByteArray>("top"); // served at /top.xml
        QTest::addColumn<QList<QByteArray>>("replies"); // the next replies: bodies, or whole replies ("HTTP/...")
        QTest::addColumn<int>("maxSitemaps"); // 0: the job's own
        QTest::addColumn<QStringList>("events");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QStringList>("requests"); // the paths asked for after /top.xml

        const QByteArray one = urlset({u"http://e.org/1"_s});
        const QByteArray two = urlset({u"http://e.org/2"_s});
        const QByteArray notFound = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n";
        const QByteArray login = "<!DOCTYPE html><html><body><form>Anmelden</form></body></html>";

        QTest::newRow("same-sitemap-three-times")
                << sitemapIndex({u"%1/a.xml"_s, u"%1/a.xml"_s, u"%1/a.xml"_s}) << QList<QByteArray>{one} << 0
                << QStringList{"loading", "title Lade Sitemap 1 von 1", "list http://e.org/1\n",
                               "title 1 Links gefunden"}
                << QString() << QStringList{"/a.xml"};
        // Capitals in the scheme, a relative name, a fragment and "b/.." all lead to /a.xml, and
        // /top.xml is the index itself, already loaded. Six entries thus leave one sitemap to
        // load, and the title says "1 von 1".
        QTest::newRow("same-sitemap-spelt-otherwise") << sitemapIndex(
                {u"%1/a.xml"_s, u"%2/a.xml"_s, u"a.xml"_s, u"%1/a.xml#oben"_s, u"%1/top.xml"_s, u"%1/b/../a.xml"_s})
                                                      << QList<QByteArray>{one} << 0
                                                      << QStringList{"loading", "title Lade Sitemap 1 von 1",
                                                                     "list http://e.org/1\n", "title 1 Links gefunden"}
                                                      << QString() << QStringList{"/a.xml"};
        // Plain text with "Sitemap:" lines is followed like an index. The field name counts in any
        // capitals, and the relative "a.xml" is resolved against the address of the document.
        QTest::newRow("robots-sitemap-twice")
                << QByteArray("Sitemap: %1/a.xml\nsitemap: %1/a.xml\nSITEMAP: a.xml\n") << QList<QByteArray>{one} << 0
                << QStringList{"loading", "title Lade Sitemap 1 von 1", "list http://e.org/1\n",
                               "title 1 Links gefunden"}
                << QString() << QStringList{"/a.xml"};
        // The total grows while loading. It is 2 until /i.xml turns out to be an index; of its two
        // names /a.xml is already loaded, so only /b.xml is added and the title goes on with "3
        // von 3".
        QTest::newRow("child-index-names-a-loaded-sitemap")
                << sitemapIndex({u"%1/a.xml"_s, u"%1/i.xml"_s})
                << QList<QByteArray>{one, sitemapIndex({u"%1/a.xml"_s, u"%1/b.xml"_s}), two} << 0
                << QStringList{"loading",
                               "title Lade Sitemap 1 von 2",
                               "title Lade Sitemap 2 von 2",
                               "title Lade Sitemap 3 von 3",
                               "list http://e.org/1\nhttp://e.org/2\n",
                               "title 2 Links gefunden"}
                << QString() << QStringList{"/a.xml", "/i.xml", "/b.xml"};
        // A child that answers with an HTML page failed.
        QTest::newRow("html-child-failed")
                << sitemapIndex({u"%1/a.xml"_s, u"%1/b.xml"_s}) << QList<QByteArray>{one, login} << 0
                << QStringList{"loading", "title Lade Sitemap 1 von 2", "title Lade Sitemap 2 von 2",
                               "list http://e.org/1\n", "title 1 Links gefunden"}
                << "1 von 2 Sitemaps nicht geladen:\r\n%1/b.xml: keine Sitemap" << QStringList{"/a.xml", "/b.xml"};
        // None loaded: the list and the title stay.
        QTest::newRow("every-child-fails")
                << sitemapIndex({u"%1/a.xml"_s, u"%1/b.xml"_s}) << QList<QByteArray>{notFound, login} << 0
                << QStringList{"loading", "title Lade Sitemap 1 von 2", "title Lade Sitemap 2 von 2", "loading failed"}
                << "2 von 2 Sitemaps nicht geladen:\r\n%1/a.xml: HTTP/1.1 404 Not Found\r\n%1/b.xml: keine Sitemap"
                << QStringList{"/a.xml", "/b.xml"};
        // An ftp address is never requested, so there is no progress title and no path in the last
        // column. It still counts as a sitemap that failed, and as none loaded, the list stays.
        QTest::newRow("no-child-with-an-address")
                << sitemapIndex({u"ftp://e.org/a.xml"_s}) << QList<QByteArray>() << 0
                << QStringList{"loading", "loading failed"}
                << "1 von 1 Sitemaps nicht geladen:\r\nftp://e.org/a.xml: keine absolute http- oder https-URL"
                << QStringList();
        // An index of indexes past the limit: what loaded is kept.
        QTest::newRow("limit-keeps-what-was-found")
                << sitemapIndex({u"%1/i1.xml"_s, u"%1/i2.xml"_s, u"%1/i3.xml"_s})
                << QList<QByteArray>{sitemapIndex({u"%1/a1.xml"_s, u"%1/a2.xml"_s}), one, two,
                                     sitemapIndex({u"%1/b1.xml"_s, u"%1/b2.xml"_s})}
                << 4
                << QStringList{"loading",
                               "title Lade Sitemap 1 von 3",
                               "title Lade Sitemap 2 von 5",
                               "title Lade Sitemap 3 von 5",
                               "title Lade Sitemap 4 von 5",
                               "list http://e.org/1\nhttp://e.org/2\n",
                               "title 2 Links gefunden"}
                << "3 von 7 Sitemaps nicht geladen:\r\n3 davon, weil ein Harvest höchstens 4 Sitemaps lädt"
                << QStringList{"/i1.xml", "/a1.xml", "/a2.xml", "/i2.xml"};
    }

    void named()
    {
        QFETCH(QByteArray, top);
        QFETCH(QList<QByteArray>, replies);
        QFETCH(int, maxSitemaps);
        QFETCH(QStringList, events);
        QFETCH(QString, error);
        QFETCH(QStringList, requests);
        RawServer server;
        QVERIFY(server.start());
        const QString base = server.url(QString());
        const QString upper = QString(base).replace(u"http://"_s, u"HTTP://"_s);
        // Takes the text by value, so the row's own bytes stay as they are. The bodies can be
        // filled in only now, because the server's address is not known when the rows are built.
        const auto filled
                = [&](QByteArray text) { return text.replace("%1", base.toUtf8()).replace("%2", upper.toUtf8()); };
        server.replies.append(ScriptedReply::ok(filled(top)));
        for (const QByteArray &reply : replies)
            server.replies.append(reply.startsWith("HTTP/") ? ScriptedReply{reply} : ScriptedReply::ok(filled(reply)));

        http::HttpClient client;
        // With a limit of 4, /i1.xml adds two names (3 become 5), and these are loaded before
        // /i2.xml. /i2.xml is the fourth and adds two more, making 7. /i3.xml, /b1.xml and /b2.xml
        // are left over, the "3 von 7" of the message, and the two pages found are kept.
        HarvestJob job(m_view, client, app(), sitemap::HarvestScan::Best,
                       {.maxSitemaps = maxSitemaps > 0 ? maxSitemaps : MaxChildSitemaps});
        QString thrown;
        int count = -1;
        run([&] { return job.harvestAddress(base + u"/top.xml"_s); }, thrown, count);

        QCOMPARE(m_view.events, events);
        QCOMPARE(thrown, error.replace(u"%1"_s, base));
        QStringList asked;
        // The first request is the one for /top.xml. Of the others, the second word of the request
        // line is the path, as in "GET /a.xml HTTP/1.1"; value(1) gives an empty text if there is
        // none.
        for (const QByteArray &request : std::as_const(server.requests).mid(1))
            asked << QString::fromLatin1(request.split(' ').value(1));
        QCOMPARE(asked, requests);
    }

    // The lastmods of the pages of every sitemap that loaded go along with
    // the list, in its order.
    void lastmodsAlongTheList()
    {
        RawServer server;
        QVERIFY(server.start());
        server.replies = {
                ScriptedReply::ok(sitemapIndex({server.url(u"/a.xml"_s), server.url(u"/b.xml"_s)})),
                ScriptedReply::ok("<urlset><url><loc>http://e.org/1</loc><lastmod>2024-05-06</lastmod></url>"
                                  "<url><loc>http://e.org/2</loc></url></urlset>"),
                ScriptedReply::ok("<urlset><url><lastmod>2024-05-07T08:09Z</lastmod><loc>http://e.org/3</loc></url>"
                                  "</urlset>"),
        };
        http::HttpClient client;
        HarvestJob job(m_view, client, app());
        QCOMPARE(job.harvestAddress(server.url(u"/index.xml"_s)), 3);
        // One line per page, across both sitemaps. The second page has no lastmod and keeps an
        // empty line, without which the third date would move up to it. The dates are passed on as
        // written, and a lastmod that stands before its <loc> still belongs to that page.
        QCOMPARE(m_view.lastmods, QByteArray("2024-05-06\n\n2024-05-07T08:09Z\n"));
    }
};

QTEST_GUILESS_MAIN(tst_HarvestJob)
#include "tst_harvestjob.moc"
