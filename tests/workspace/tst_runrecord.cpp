#include "common/apperror.h"
#include "support/rawfile.h"
#include "workspace/runrecord.h"

#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

using namespace workspace;

class tst_RunRecord : public QObject
{
    Q_OBJECT

private slots:
    void line_data()
    {
        QTest::addColumn<QStringList>("fields");
        QTest::addColumn<QByteArray>("line");
        QTest::newRow("plain") << QStringList{"2026-12-18T19:02:03+01:00", "http://d/", "http://a/", "angenommen", "ok"}
                               << QByteArray("2026-12-18T19:02:03+01:00;http://d/;http://a/;angenommen;ok\r\n");
        QTest::newRow("empty fields") << QStringList{"a", "", ""} << QByteArray("a;;\r\n");
        QTest::newRow("semicolon") << QStringList{"a;b", "c"} << QByteArray("\"a;b\";c\r\n");
        QTest::newRow("double quote") << QStringList{"sag \"hallo\""} << QByteArray("\"sag \"\"hallo\"\"\"\r\n");
        QTest::newRow("CR LF inside") << QStringList{"Socket Error # 10061\r\nConnection refused."}
                                      << QByteArray("\"Socket Error # 10061\r\nConnection refused.\"\r\n");
        QTest::newRow("lone LF") << QStringList{"a\nb"} << QByteArray("\"a\nb\"\r\n");
        QTest::newRow("comma is no separator") << QStringList{"a,b"} << QByteArray("a,b\r\n");
        QTest::newRow("umlauts as UTF-8") << QStringList{"Grüße"}
                                          << QByteArray("Gr\xC3\xBC\xC3\x9F"
                                                        "e\r\n");
        QTest::newRow("formula from a service")
                << QStringList{"=HYPERLINK(\"http://x/\")", "+1", "-2", "@A1", "\tx"}
                << QByteArray("\"'=HYPERLINK(\"\"http://x/\"\")\";'+1;'-2;'@A1;'\tx\r\n");
        QTest::newRow("formula sign inside a field") << QStringList{"a=b-c"} << QByteArray("a=b-c\r\n");
    }
    void line()
    {
        QFETCH(QStringList, fields);
        QFETCH(QByteArray, line);
        QCOMPARE(RunRecordLine(fields), line);
    }

    void time_data()
    {
        QTest::addColumn<QDateTime>("time");
        QTest::addColumn<QString>("text");
        QTest::newRow("+01:00") << QDateTime(QDate(2026, 12, 18), QTime(19, 2, 3), QTimeZone(3600))
                                << "2026-12-18T19:02:03+01:00";
        QTest::newRow("-05:30") << QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5), QTimeZone(-19800))
                                << "2026-01-02T03:04:05-05:30";
        QTest::newRow("UTC") << QDateTime(QDate(2026, 6, 30), QTime(23, 59, 59), QTimeZone(0))
                             << "2026-06-30T23:59:59+00:00";
    }
    void time()
    {
        QFETCH(QDateTime, time);
        QFETCH(QString, text);
        QCOMPARE(RunRecordTime(time), text);
    }

    // The mark and the header once, when the file is new; later lines, also
    // of later runs, are appended behind what is there.
    void appendAcrossRuns()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("protokoll.csv");
        AppendRunRecord(path, {"t1", "s", "http://a/", "angenommen", ""});
        AppendRunRecord(path, {"t2", "s", "http://b/", "abgelehnt", "zu viele"});
        QCOMPARE(readRaw(path),
                 QByteArray("\xEF\xBB\xBFZeit;Dienst;URL;Ergebnis;Meldung\r\n"
                            "t1;s;http://a/;angenommen;\r\n"
                            "t2;s;http://b/;abgelehnt;zu viele\r\n"));
        AppendRunRecord(path, {"t3", "s", "http://c/", "Fehler", "x;y"});
        QCOMPARE(readRaw(path),
                 QByteArray("\xEF\xBB\xBFZeit;Dienst;URL;Ergebnis;Meldung\r\n"
                            "t1;s;http://a/;angenommen;\r\n"
                            "t2;s;http://b/;abgelehnt;zu viele\r\n"
                            "t3;s;http://c/;Fehler;\"x;y\"\r\n"));
    }

    // An empty file counts as new; a file with lines of its own is kept.
    void existingFile_data()
    {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QByteArray>("after");
        QTest::newRow("empty") << QByteArray("")
                               << QByteArray("\xEF\xBB\xBFZeit;Dienst;URL;Ergebnis;Meldung\r\nt;s;u;Fehler;m\r\n");
        QTest::newRow("edited by hand") << QByteArray("alt\r\n") << QByteArray("alt\r\nt;s;u;Fehler;m\r\n");
    }
    void existingFile()
    {
        QFETCH(QByteArray, before);
        QFETCH(QByteArray, after);
        QTemporaryDir dir;
        const QString path = dir.filePath("protokoll.csv");
        writeRaw(path, before);
        AppendRunRecord(path, {"t", "s", "u", "Fehler", "m"});
        QCOMPARE(readRaw(path), after);
    }

    void unwritable()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("protokoll.csv");
        QVERIFY(QDir().mkpath(path)); // a folder in its place
        try {
            AppendRunRecord(path, {"t", "s", "u", "Fehler", "m"});
            QFAIL("no error");
        } catch (const AppError &e) {
            QVERIFY2(e.message().startsWith("Datei \"" + path + "\" kann nicht erstellt werden."),
                     qPrintable(e.message()));
        }
    }
};

QTEST_GUILESS_MAIN(tst_RunRecord)
#include "tst_runrecord.moc"
