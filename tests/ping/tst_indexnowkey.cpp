// A new IndexNow key without a window: where its file must be served, and
// the service line when "support/pings.txt" cannot be written.

#include "common/apperror.h"
#include "ping/indexnowkey.h"
#include "support/filesizelimit.h"
#include "support/rawfile.h"

#include <QTest>

#include <clocale>

using namespace Qt::StringLiterals;

namespace {

const QString Key = u"Abcdefgh12345678Abcdefgh12345678"_s;
const QString ServiceLine = u"https://api.indexnow.org/indexnow?key=Abcdefgh12345678Abcdefgh12345678"_s;

} // namespace

class tst_IndexNowKey : public QObject
{
    Q_OBJECT

private slots:
    // The first host of the list with an absolute http(s) URL, with its
    // scheme and port; without one, a place holder.
    void keyFileAddress_data()
    {
        QTest::addColumn<QStringList>("urlLines");
        QTest::addColumn<QString>("url");

        QTest::newRow("first-absolute-host")
                << QStringList{"", "kein Link", "http://www.shop.example:8080/a", "https://other.example/b"}
                << "http://www.shop.example:8080/Abcdefgh12345678Abcdefgh12345678.txt";
        QTest::newRow("https") << QStringList{"https://a.example/x/y?z=1"}
                               << "https://a.example/Abcdefgh12345678Abcdefgh12345678.txt";
        QTest::newRow("no-absolute-url") << QStringList{"/relativ", "ftp://a.example/"}
                                         << "https://<Ihre Website>/Abcdefgh12345678Abcdefgh12345678.txt";
        QTest::newRow("empty-list") << QStringList() << "https://<Ihre Website>/Abcdefgh12345678Abcdefgh12345678.txt";
    }

    void keyFileAddress()
    {
        QFETCH(QStringList, urlLines);
        TestFolder app;
        QVERIFY(QDir().mkpath(app.path(u"support"_s)));
        const ping::IndexNowKeyFile made = ping::CreateIndexNowKey(
                app.root() + u'/', u"shop"_s, {}, [](const QString &) {}, [&] { return urlLines; }, [] { return Key; });
        QTEST(made.url, "url");
        QCOMPARE(made.key, Key);
        QCOMPARE(made.serviceLine, ServiceLine);
        QCOMPARE(made.path, app.path(u"projekte/shop/Abcdefgh12345678Abcdefgh12345678.txt"_s));
        QCOMPARE(app.readRaw(u"projekte/shop/Abcdefgh12345678Abcdefgh12345678.txt"_s), Key.toLatin1());
    }

    // A project has one key: the key file found in its folder is taken and
    // nothing is written for it; the service line, when the list lacks it,
    // is added once. A file counts as the key file when its name is a valid
    // key and it holds that key.
    void existingKey_data()
    {
        QTest::addColumn<QStringList>("files"); // "<name>=<content>" in the project's folder
        QTest::addColumn<QString>("key"); // the key taken
        QTest::addColumn<bool>("existing");

        const QString made = Key;
        QTest::newRow("none yet") << QStringList{u"urls.txt=http://a.example/"_s} << made << false;
        QTest::newRow("a key file") << QStringList{u"urls.txt=http://a.example/"_s, u"Keykey12.txt=Keykey12"_s}
                                    << u"Keykey12"_s << true;
        QTest::newRow("with a line break and a mark, as an editor saves it")
                << QStringList{u"Keykey12.txt=\uFEFFKeykey12\r\n"_s} << u"Keykey12"_s << true;
        QTest::newRow("several: the first by name")
                << QStringList{u"Zkey0000.txt=Zkey0000"_s, u"Bkey0000.txt=Bkey0000"_s, u"Ckey0000.txt=Ckey0000"_s}
                << u"Bkey0000"_s << true;
        QTest::newRow("holds another text")
                << QStringList{u"sitemaps.txt=http://a.example/sitemap.xml"_s, u"Keykey12.txt=Keykey13"_s} << made
                << false;
        QTest::newRow("name is no valid key")
                << QStringList{u"key_key_12.txt=key_key_12"_s, u"short.txt=short"_s} << made << false;
        QTest::newRow("another extension")
                << QStringList{u"Keykey12.TXT=Keykey12"_s, u"Keykey12.txt.bak=Keykey12"_s} << made << false;
    }

    void existingKey()
    {
        QFETCH(QStringList, files);
        QFETCH(QString, key);
        QFETCH(bool, existing);
        TestFolder app;
        app.writeRaw(u"support/pings.txt"_s, "http://rpc.example/\r\n");
        for (const QString &file : std::as_const(files)) {
            const qsizetype at = file.indexOf(u'=');
            app.writeRaw(u"projekte/shop/"_s + file.left(at), file.mid(at + 1).toUtf8());
        }
        const QStringList before = QDir(app.path(u"projekte/shop"_s)).entryList(QDir::Files, QDir::Name);
        QStringList shown{u"http://rpc.example/"_s};

        const ping::IndexNowKeyFile found = ping::CreateIndexNowKey(
                app.root() + u'/', u"shop"_s, shown, [&](const QString &line) { shown << line; },
                [] { return QStringList{u"https://www.shop.example/a"_s}; }, [] { return Key; });

        const QString line = u"https://api.indexnow.org/indexnow?key="_s + key;
        QCOMPARE(found.key, key);
        QCOMPARE(found.existing, existing);
        QCOMPARE(found.path, app.path(u"projekte/shop/"_s + key + u".txt"_s));
        QCOMPARE(found.serviceLine, line);
        QCOMPARE(found.url, u"https://www.shop.example/"_s + key + u".txt"_s);
        QCOMPARE(shown, (QStringList{u"http://rpc.example/"_s, line}));
        QCOMPARE(app.readRaw(u"support/pings.txt"_s), "http://rpc.example/\r\n" + line.toLatin1() + "\r\n");
        QStringList after = before;
        if (!existing)
            after = QStringList(before) << key + u".txt"_s;
        after.sort();
        QCOMPARE(QDir(app.path(u"projekte/shop"_s)).entryList(QDir::Files, QDir::Name), after);
    }

    // The second call for a project finds the first call's key, whatever
    // key the second would make; another project gets a key of its own.
    void secondCallFindsTheFirstKey()
    {
        TestFolder app;
        QVERIFY(QDir().mkpath(app.path(u"support"_s)));
        int made = 0;
        const auto maker = [&made] { return u"Projectkey%1"_s.arg(++made); };
        const auto create = [&](const QString &project) {
            return ping::CreateIndexNowKey(
                    app.root() + u'/', project, {}, [](const QString &) {}, [] { return QStringList(); }, maker);
        };
        const ping::IndexNowKeyFile first = create(u"shop"_s);
        const ping::IndexNowKeyFile second = create(u"shop"_s);
        const ping::IndexNowKeyFile other = create(u"blog"_s);
        QCOMPARE(first.key, u"Projectkey1"_s);
        QVERIFY(!first.existing);
        QCOMPARE(second.key, u"Projectkey1"_s);
        QVERIFY(second.existing);
        QCOMPARE(other.key, u"Projectkey2"_s);
        QCOMPARE(QDir(app.path(u"projekte/shop"_s)).entryList(QDir::Files), QStringList{u"Projectkey1.txt"_s});
        QCOMPARE(app.readRaw(u"support/pings.txt"_s),
                 QByteArray("https://api.indexnow.org/indexnow?key=Projectkey1\r\n"
                            "https://api.indexnow.org/indexnow?key=Projectkey2\r\n"));
    }

    // The list shows the line even when the file cannot take it; the key file
    // is written all the same, and the error is the file's.
    void serviceListUnwritable()
    {
        TestFolder app;
        QVERIFY(QDir().mkpath(app.path(u"support/pings.txt"_s))); // a folder in its place
        QStringList shown{u"http://rpc.example/"_s};
        QString error;
        try {
            ping::CreateIndexNowKey(
                    app.root() + u'/', u"shop"_s, shown, [&](const QString &line) { shown << line; },
                    [] { return QStringList(); }, [] { return Key; });
        } catch (const AppError &e) {
            error = e.message();
        }
        QCOMPARE(error,
                 u"Datei \""_s + app.path(u"support/pings.txt"_s) + u"\" kann nicht erstellt werden. Is a directory"_s);
        QCOMPARE(shown, (QStringList{u"http://rpc.example/"_s, ServiceLine}));
        QCOMPARE(app.readRaw(u"projekte/shop/Abcdefgh12345678Abcdefgh12345678.txt"_s), Key.toLatin1());
    }

    // A full disk: the key file is not there, and the error says why.
    void keyFileOntoFullDisk()
    {
        std::setlocale(LC_MESSAGES, "C");
        TestFolder app;
        QVERIFY(QDir().mkpath(app.path(u"support"_s)));
        QString error;
        {
            FileSizeLimit limit(16);
            QVERIFY(limit.active());
            try {
                ping::CreateIndexNowKey(
                        app.root() + u'/', u"shop"_s, {}, [](const QString &) {}, [] { return QStringList(); },
                        [] { return Key; });
            } catch (const AppError &e) {
                error = e.message();
            }
        }
        QCOMPARE(error, u"Stream-Schreibfehler \u2013 File too large"_s);
        QCOMPARE(app.readRaw(u"projekte/shop/Abcdefgh12345678Abcdefgh12345678.txt"_s), QByteArray("<missing>"));
    }
};

QTEST_APPLESS_MAIN(tst_IndexNowKey)
#include "tst_indexnowkey.moc"
