/*
 * Checks which lastmod each page of a list gets and what text is written back for the next time. A
 * row gives the pages, a harvest as two texts matched line by line (entries and their values), and
 * an earlier file of page, tab and value. values() builds one PageLastmods from these, reads it by
 * page index and then asks it for the new file text. A harvest value wins over the file's; a page
 * with neither yields an empty string and no line.
 */
#include "ping/pagelastmods.h"
#include "ping/runlist.h"

#include <QTest>

using namespace ping;

class tst_PageLastmods : public QObject
{
    Q_OBJECT

private slots:
    // Each page's lastmod from the last harvest, else from "lastmod.txt",
    // and the file's text made of them.
    void values_data()
    {
        QTest::addColumn<QStringList>("pages");
        QTest::addColumn<QString>("harvestList"); // entries ended by LF
        QTest::addColumn<QByteArray>("harvestValues");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QStringList>("values");
        QTest::addColumn<QString>("fileText");

        QTest::newRow("harvest as listed")
                << QStringList{"http://a/", "http://b/"} << "http://a/\nhttp://b/\n"
                << QByteArray("2026-01-01\n2026-01-02") << "" << QStringList{"2026-01-01", "2026-01-02"}
                << "http://a/\t2026-01-01\r\nhttp://b/\t2026-01-02\r\n";
        // The empty first line still takes its place, so the date stays with the second entry.
        QTest::newRow("an entry without a value")
                << QStringList{"http://a/", "http://b/"} << "http://a/\nhttp://b/\n"
                << QByteArray("\n2026-01-02\n") << "" << QStringList{"", "2026-01-02"} << "http://b/\t2026-01-02\r\n";
        QTest::newRow("the file's value kept when the harvest has none")
                << QStringList{"http://a/", "http://b/", "http://c/"} << "http://a/\nhttp://b/\n"
                << QByteArray("2026-02-01\n")
                << "http://a/\t2025-01-01\r\nhttp://b/\t2025-01-02\r\nhttp://x/\t2025-01-03\r\n"
                << QStringList{"2026-02-01", "2025-01-02", ""} << "http://a/\t2026-02-01\r\nhttp://b/\t2025-01-02\r\n";
        QTest::newRow("no harvest: the file alone")
                << QStringList{"http://b/", "http://a/"} << "" << QByteArray()
                << "http://a/\t2025-01-01\nhttp://b/\t2025-01-02\n"
                << QStringList{"2025-01-02", "2025-01-01"} << "http://b/\t2025-01-02\r\nhttp://a/\t2025-01-01\r\n";
        QTest::newRow("the list edited since the harvest")
                << QStringList{"http://c/", "http://neu/", "http://a/"} << "http://a/\nhttp://b/\nhttp://c/\n"
                << QByteArray("2026-01-01\n2026-01-02\n2026-01-03\n") << ""
                << QStringList{"2026-01-03", "", "2026-01-01"} << "http://c/\t2026-01-03\r\nhttp://a/\t2026-01-01\r\n";
        QTest::newRow("a page again after the harvest was read to its end in step")
                << QStringList{"http://a/", "http://b/", "http://a/"} << "http://a/\nhttp://b/\n"
                << QByteArray("2026-01-01\n2026-01-02\n") << "" << QStringList{"2026-01-01", "2026-01-02", "2026-01-01"}
                << "http://a/\t2026-01-01\r\nhttp://b/\t2026-01-02\r\nhttp://a/\t2026-01-01\r\n";
        QTest::newRow("blank values and lines without a tab are none")
                << QStringList{"http://a/", "http://b/"} << "http://a/\n"
                << QByteArray("  \n") << "http://a/\t \r\nhttp://b/ 2025-01-01\r\n"
                << QStringList{"", ""} << "";
        // The value is found, but a tab inside the page would be taken for the separator when the
        // file is read again, so no line is written.
        QTest::newRow("a page holding a tab is not kept")
                << QStringList{"http://a/\tx"} << "http://a/\tx\n"
                << QByteArray("2026-01-01\n") << "" << QStringList{"2026-01-01"} << "";
    }
    void values()
    {
        QFETCH(QStringList, pages);
        QFETCH(QString, harvestList);
        QFETCH(QByteArray, harvestValues);
        QFETCH(QString, file);
        QFETCH(QStringList, values);
        // The same list has to serve the constructor, the index loop and fileText, because values
        // are looked up by position in it.
        const RunList list(pages);
        const PageLastmods lastmods(list, {harvestList, harvestValues}, file);
        QStringList found;
        for (qsizetype i = 0; i < list.size(); ++i)
            found << lastmods.value(i).toString();
        QCOMPARE(found, values);
        QTEST(lastmods.fileText(list), "fileText");
    }
};

QTEST_APPLESS_MAIN(tst_PageLastmods)
#include "tst_pagelastmods.moc"
