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
