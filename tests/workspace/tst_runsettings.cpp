/*
 * Checks how the text of a project's run settings turns into a RunSettings value and how that
 * value survives being saved and loaded. The table rows hand text straight to the parser: the
 * first line is the service address, the second a word that picks all or changed only. The round
 * trip works on one file in a temporary folder, and each of its steps builds on the state the step
 * before left.
 */
#include "support/rawfile.h"
#include "workspace/runsettings.h"

#include <QTemporaryDir>
#include <QTest>

using namespace workspace;

Q_DECLARE_METATYPE(RunSettings)

class tst_RunSettings : public QObject
{
    Q_OBJECT

private slots:
    void read_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<RunSettings>("settings");
        QTest::newRow("all") << "http://dienst/RPC2\r\nalle\r\n" << RunSettings{"http://dienst/RPC2", false};
        QTest::newRow("changed only") << "http://dienst/RPC2\r\nnur-neue\r\n"
                                      << RunSettings{"http://dienst/RPC2", true};
        // An absent second line leaves the flag unset, not false, so it stays distinct from a
        // stored "alle".
        QTest::newRow("no second line") << "http://dienst/RPC2" << RunSettings{"http://dienst/RPC2", std::nullopt};
        // The word is matched with its case, so "Nur-Neue" counts as unknown and sets nothing,
        // while the address before it is still taken.
        QTest::newRow("another word") << "http://dienst/RPC2\nNur-Neue\n"
                                      << RunSettings{"http://dienst/RPC2", std::nullopt};
        QTest::newRow("empty service line") << "\r\nnur-neue\r\n" << RunSettings{std::nullopt, true};
        QTest::newRow("empty file") << "" << RunSettings{};
    }
    void read()
    {
        QFETCH(QString, text);
        QFETCH(RunSettings, settings);
        QCOMPARE(ReadRunSettings(text), settings);
    }

    // What a run start writes comes back when the project is loaded; a
    // missing file, or one that cannot be read, sets nothing.
    void roundTrip()
    {
        QTemporaryDir dir;
        const QString app = dir.path() + u'/';
        QVERIFY(QDir(app).mkpath(QStringLiteral("projekte/p")));
        QCOMPARE(LoadRunSettings(app, QStringLiteral("p")), RunSettings{});
        SaveRunSettings(app, QStringLiteral("p"), QStringLiteral("http://d\u00fcnst/"), true);
        // The umlaut is the single byte FC on disk, where UTF-8 would need C3 BC.
        QCOMPARE(readRaw(app + QStringLiteral("projekte/p/lauf.txt")), QByteArray("http://d\xFCnst/\r\nnur-neue\r\n"));
        QCOMPARE(LoadRunSettings(app, QStringLiteral("p")), (RunSettings{QStringLiteral("http://d\u00fcnst/"), true}));
        QVERIFY(QFile::remove(app + QStringLiteral("projekte/p/lauf.txt")));
        // A folder in the file's place exists but cannot be read as a file, even by root.
        QVERIFY(QDir(app).mkpath(QStringLiteral("projekte/p/lauf.txt")));
        QCOMPARE(LoadRunSettings(app, QStringLiteral("p")), RunSettings{});
        QCOMPARE(LoadRunSettings(app, QStringLiteral("..")), RunSettings{});
    }
};

QTEST_APPLESS_MAIN(tst_RunSettings)
#include "tst_runsettings.moc"
