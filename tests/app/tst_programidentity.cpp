#include "app/programidentity.h"

#include <QApplication>
#include <QFile>
#include <QIcon>
#include <QTest>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// The value of key in the [Desktop Entry] group of a desktop file.
QString desktopValue(const QString &path, const QString &key)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    for (const QByteArray &line : file.readAll().split('\n')) {
        const QString text = QString::fromUtf8(line);
        if (text.startsWith(key + u'='))
            return text.mid(key.size() + 1);
    }
    return {};
}

} // namespace

class tst_ProgramIdentity : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { SetProgramIdentity(); }

    // The desktop groups the window with its entry by the entry's file name
    // (the desktop file name) and by the window's class for X (the
    // application name, StartupWMClass).
    void desktopEntry()
    {
        QCOMPARE(QGuiApplication::desktopFileName(), u"org.korvantis.skervan"_s);
        const QString entry
                = QStringLiteral(SKERVAN_PACKAGING_DIR "/") + QGuiApplication::desktopFileName() + u".desktop"_s;
        QVERIFY2(QFile::exists(entry), qPrintable(entry));
        QCOMPARE(desktopValue(entry, u"StartupWMClass"_s), QCoreApplication::applicationName());
        QCOMPARE(desktopValue(entry, u"Exec"_s), u"skervan"_s);
    }

    // Every installed PNG size, 22 px (panels, menus) among them.
    void windowIconSizes()
    {
        QList<QSize> sizes = QApplication::windowIcon().availableSizes();
        std::sort(sizes.begin(), sizes.end(), [](QSize a, QSize b) { return a.width() < b.width(); });
        QCOMPARE(sizes,
                 (QList<QSize>{{16, 16}, {22, 22}, {24, 24}, {32, 32}, {48, 48}, {64, 64}, {128, 128}, {256, 256}}));
    }
};

QTEST_MAIN(tst_ProgramIdentity)
#include "tst_programidentity.moc"
