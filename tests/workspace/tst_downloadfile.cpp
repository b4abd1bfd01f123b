// The file a download goes into: a write that the disk refuses, at once or
// after taking part of it, fails with the system's reason.

#include "support/filesizelimit.h"
#include "support/rawfile.h"
#include "workspace/downloadfile.h"

#include <QTest>

#include <clocale>

using namespace workspace;

class tst_DownloadFile : public QObject, private TestFolder
{
    Q_OBJECT

private slots:
    void refusedWrite_data()
    {
        QTest::addColumn<QString>("target"); // "/dev/full", or a file in the test's folder
        QTest::addColumn<int>("roomBytes"); // what the file may grow to; -1: no limit
        QTest::addColumn<QString>("reason");
        QTest::newRow("device always full") << "/dev/full" << -1 << "No space left on device";
        QTest::newRow("disk fills during the write") << "tmp.xml" << 1000 << "File too large";
        QTest::newRow("disk full before the write") << "tmp.xml" << 0 << "File too large";
    }
    void refusedWrite()
    {
        QFETCH(QString, target);
        QFETCH(int, roomBytes);
        std::setlocale(LC_MESSAGES, "C");
        if (target.startsWith(u'/') && !QFile::exists(target))
            QSKIP("no /dev/full");
        DownloadFile file(target.startsWith(u'/') ? target : path(target));
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        const QByteArray body(65536, 'b');
        qint64 written = 0;
        {
            FileSizeLimit limit(roomBytes < 0 ? RLIM_INFINITY : rlim_t(roomBytes));
            QVERIFY(limit.active());
            written = file.write(body);
        }
        QCOMPARE(written, qint64(-1));
        QTEST(file.errorString(), "reason");
    }

    // What fits goes to the disk at once, nothing waits in a buffer.
    void writesGoThrough()
    {
        DownloadFile file(path("tmp.xml"));
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(file.write("<urlset/>"), qint64(9));
        QCOMPARE(readRaw("tmp.xml"), QByteArray("<urlset/>"));
    }
};

QTEST_APPLESS_MAIN(tst_DownloadFile)
#include "tst_downloadfile.moc"
