// "IndexNow-Schlüssel erzeugen" in the "Projekt" menu, through the window.

#include "support/errorboxrecorder.h"
#include "support/rawfile.h"

#include "app/memotext.h"
#include "app/projectcombobox.h"
#include "app/tform1.h"

#include <QDir>
#include <QHelpEvent>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QStyle>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// 32 letters and digits, the same form that generatedKey() expects of a key made by the window.
const QString Key = u"Abcdefgh12345678Abcdefgh12345678"_s;
const QString ServiceLine = u"https://api.indexnow.org/indexnow?key=Abcdefgh12345678Abcdefgh12345678"_s;
const QString Title = u"Korvantis Skervan (reloaded) v.0.2b"_s;

} // namespace

// Each test builds a TForm1 on a temporary program folder, types a project name, triggers the menu
// action and then compares the recorded boxes, the service list and the files on disk byte by
// byte.
class tst_IndexNowKeyMenu : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    // The window gets this recorder's function in place of a real message box, so a test can read
    // the texts afterwards and no box waits for a click.
    ErrorBoxRecorder m_errors;
    ErrorBoxRecorder m_infos; // the same kind of box, with another icon
    // True makes options() supply a function that returns Key. False leaves makeIndexNowKey at its
    // default, for a test that sets its own or wants the window's generator.
    bool m_fixedKey = true;

    // Ends in "/", because the tests append relative paths directly.
    QString app() const { return m_dir->path() + u'/'; }

    TForm1Options options()
    {
        TForm1Options o{.errorBox = m_errors.function(), .infoBox = m_infos.function()};
        if (m_fixedKey)
            o.makeIndexNowKey = [] { return Key; };
        return o;
    }

private slots:
    // Runs before each test and each data row. All of them share one object, so the recorders and
    // m_fixedKey must be set back here, or a test that turned the fixed key off would change the
    // next one.
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        m_errors.clear();
        m_infos.clear();
        m_fixedKey = true;
    }

    // Destroying the QTemporaryDir deletes the folder with its content. The forms are locals of
    // the tests and are gone by then.
    void cleanup() { m_dir.reset(); }

    // The key file lands in a project folder made on demand; the service
    // line goes into the list and the file once. A second click finds the
    // project's key, says where it must be and makes no other.
    void keyFileAndServiceLineOnce()
    {
        int made = 0;
        m_fixedKey = false;
        TForm1Options o = options();
        // A second call would return another key, which would show up as a second file or a 15th
        // list entry. The lambda holds a reference to the counter, which is declared before the
        // form and so outlives it.
        o.makeIndexNowKey = [&made] { return ++made == 1 ? Key : u"Zweiterschluessel12345678"_s; };
        TForm1 form(app(), o);
        // A new window starts with 13 services, so the added line gets index 13.
        QCOMPARE(form.ListBox1->count(), 13);
        form.projekte->setEditText(u"shop"_s);
        SetMemoText(form.Memo1, u"\r\nhttp://www.shop.example:8080/a\r\nhttps://other.example/b\r\n"_s);
        // Read after the window is built and before the first click, so that the comparison below
        // shows exactly what the action appended.
        const QByteArray builtinServices = readRaw(app() + u"support/pings.txt"_s);

        form.IndexNowSchluesselErzeugen1->trigger();
        form.IndexNowSchluesselErzeugen1->trigger();

        QCOMPARE(m_errors.texts(), QStringList());
        // One file after two clicks: no second key, and no urls.txt either, since the action does
        // not save the project.
        QCOMPARE(QDir(app() + u"projekte/shop"_s).entryList(QDir::Files),
                 QStringList{u"Abcdefgh12345678Abcdefgh12345678.txt"_s});
        // The file holds the bare key without a line break.
        QCOMPARE(readRaw(app() + u"projekte/shop/Abcdefgh12345678Abcdefgh12345678.txt"_s),
                 QByteArray("Abcdefgh12345678Abcdefgh12345678"));
        QCOMPARE(readRaw(app() + u"support/pings.txt"_s),
                 builtinServices + "https://api.indexnow.org/indexnow?key=Abcdefgh12345678Abcdefgh12345678\r\n");
        QCOMPARE(form.ListBox1->count(), 14);
        QCOMPARE(form.ListBox1->item(13)->text(), ServiceLine);
        // The new service is not selected for the user; the box asks them to choose it.
        QVERIFY(form.ListBox1->selectedItems().isEmpty());
        // Not a saved project yet: the list of projects is untouched.
        QCOMPARE(readRaw(app() + u"projekte/projekte.txt"_s), QByteArray("<missing>"));

        const QString file = QDir::toNativeSeparators(app() + u"projekte/shop/Abcdefgh12345678Abcdefgh12345678.txt"_s);
        QCOMPARE(m_infos.size(), 2);
        QCOMPARE(m_infos.at(0).caption, Title);
        QCOMPARE(m_infos.at(0).text,
                 u"Der IndexNow-Schlüssel steht in der Datei\n"_s + file
                         + u"\n\nLaden Sie diese Datei in das Stammverzeichnis der Website hoch, so dass sie unter\n"
                           "http://www.shop.example:8080/Abcdefgh12345678Abcdefgh12345678.txt\n"
                           "abrufbar ist. Wählen Sie dann den Dienst\n"
                           "https://api.indexnow.org/indexnow?key=Abcdefgh12345678Abcdefgh12345678\n"
                           "in der Liste und starten Sie den Ping."_s);
        QCOMPARE(m_infos.at(1).caption, Title);
        // The second box says that no key was made, but names the same file, address and service
        // as the first.
        QCOMPARE(m_infos.at(1).text,
                 u"Das Projekt hat schon einen IndexNow-Schlüssel; es wurde kein neuer erzeugt. "
                 "Er steht in der Datei\n"_s
                         + file
                         + u"\n\nDiese Datei muss im Stammverzeichnis der Website liegen, so dass sie unter\n"
                           "http://www.shop.example:8080/Abcdefgh12345678Abcdefgh12345678.txt\n"
                           "abrufbar ist. Wählen Sie den Dienst\n"
                           "https://api.indexnow.org/indexnow?key=Abcdefgh12345678Abcdefgh12345678\n"
                           "in der Liste und starten Sie den Ping."_s);
    }

    // The lines of two projects' keys differ only behind the shared
    // address: the tooltip shows a line whole, and a wider window shows it
    // whole in the list.
    void serviceLinesToldApart()
    {
        int made = 0;
        m_fixedKey = false;
        TForm1Options o = options();
        // The 31 fixed characters and the counter's digit make 32, so the keys end in "1" and "2".
        // One digit is enough for up to nine calls.
        o.makeIndexNowKey = [&made] { return u"Abcdefgh12345678Abcdefgh1234567"_s + QChar(u'0' + ++made); };
        TForm1 form(app(), o);
        for (const QString &project : {u"shop"_s, u"blog"_s}) {
            form.projekte->setEditText(project);
            form.IndexNowSchluesselErzeugen1->trigger();
        }
        QCOMPARE(m_errors.texts(), QStringList());
        QCOMPARE(form.ListBox1->count(), 15);
        // The window has to be on screen before item positions and tooltips can be checked.
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));

        // Rows 13 and 14 hold the keys ending in 1 and 2, hence row - 12.
        for (const int row : {13, 14}) {
            QListWidgetItem *item = form.ListBox1->item(row);
            const QString line = u"https://api.indexnow.org/indexnow?key=Abcdefgh12345678Abcdefgh1234567"_s
                    + QString::number(row - 12);
            QCOMPARE(item->text(), line);
            // Without scrolling, the item's rectangle could lie outside the visible part of the
            // list.
            form.ListBox1->scrollToItem(item);
            const QPoint at = form.ListBox1->visualItemRect(item).center();
            // Asks for the tooltip directly instead of hovering. Item views receive this event on
            // their viewport, so the local position is in viewport coordinates.
            QHelpEvent help(QEvent::ToolTip, at, form.ListBox1->viewport()->mapToGlobal(at));
            QCoreApplication::sendEvent(form.ListBox1->viewport(), &help);
            QTRY_VERIFY(QToolTip::isVisible());
            QCOMPARE(QToolTip::text(), line);
            QToolTip::hideText();
        }

        const int lineWidth = form.ListBox1->fontMetrics().horizontalAdvance(form.ListBox1->item(13)->text());
        // A precondition: if the line already fitted at the initial size, widening the window
        // would prove nothing.
        QVERIFY(form.ListBox1->viewport()->width() < lineWidth);
        form.resize(1280, form.height());
        // The item needs the text width plus the style's margin on both sides. The check is
        // repeated until the layout has followed the new size, and on failure it prints the width
        // reached.
        QTRY_VERIFY2(form.ListBox1->viewport()->width()
                             >= lineWidth + 2 * form.style()->pixelMetric(QStyle::PM_FocusFrameHMargin),
                     qPrintable(QString::number(form.ListBox1->viewport()->width())));
    }

    // A service list file that already holds the line is not written again;
    // one that is gone is written from the list.
    void serviceListFile_data()
    {
        QTest::addColumn<bool>("removeFile");
        QTest::addColumn<QByteArray>("fileBefore");
        QTest::addColumn<QByteArray>("fileAfter");

        // Before and after are equal: the line must not be added a second time.
        QTest::newRow("holds-the-line") << false
                                        << QByteArray("http://rpc.example/\r\n"
                                                      "https://api.indexnow.org/indexnow?key="
                                                      "Abcdefgh12345678Abcdefgh12345678\r\n")
                                        << QByteArray("http://rpc.example/\r\n"
                                                      "https://api.indexnow.org/indexnow?key="
                                                      "Abcdefgh12345678Abcdefgh12345678\r\n");
        // The old service survives because the window has read it before the file is removed.
        QTest::newRow("gone") << true << QByteArray("http://rpc.example/\r\n")
                              << QByteArray("http://rpc.example/\r\n"
                                            "https://api.indexnow.org/indexnow?key="
                                            "Abcdefgh12345678Abcdefgh12345678\r\n");
    }

    void serviceListFile()
    {
        QFETCH(bool, removeFile);
        QFETCH(QByteArray, fileBefore);
        const QString services = app() + u"support/pings.txt"_s;
        // Must be written before the window is built, which reads its list from it; the removal
        // below must come after that.
        writeRaw(services, fileBefore);
        TForm1 form(app(), options());
        if (removeFile)
            QVERIFY(QFile::remove(services));
        form.projekte->setEditText(u"p"_s);
        form.IndexNowSchluesselErzeugen1->trigger();
        QCOMPARE(m_errors.texts(), QStringList());
        QTEST(readRaw(services), "fileAfter");
        // Both rows end with two entries: one loads two and adds none, the other loads one and
        // adds one.
        QCOMPARE(form.ListBox1->count(), 2);
        QCOMPARE(form.ListBox1->item(1)->text(), ServiceLine);
        // No absolute URL in the list: the box names the place in general.
        QVERIFY2(
                m_infos.texts().value(0).contains(u"\nhttps://<Ihre Website>/Abcdefgh12345678Abcdefgh12345678.txt\n"_s),
                qPrintable(m_infos.texts().value(0)));
    }

    // No key function is passed, so the key comes from the window's own generator. It can't be
    // known beforehand, so the test takes it from the list line and looks for the file of that
    // name.
    void generatedKey()
    {
        m_fixedKey = false;
        TForm1 form(app(), options());
        form.projekte->setEditText(u"p"_s);
        form.IndexNowSchluesselErzeugen1->trigger();
        QCOMPARE(m_errors.texts(), QStringList());
        const QString line = form.ListBox1->item(form.ListBox1->count() - 1)->text();
        // The anchors and the count of 32 reject a shorter or longer key and anything behind it.
        const QRegularExpressionMatch match
                = QRegularExpression(u"^https://api\\.indexnow\\.org/indexnow\\?key=([a-zA-Z0-9]{32})$"_s).match(line);
        QVERIFY2(match.hasMatch(), qPrintable(line));
        QCOMPARE(readRaw(app() + u"projekte/p/"_s + match.captured(1) + u".txt"_s), match.captured(1).toLatin1());
    }

    // Refused before anything is written.
    void refusedName_data()
    {
        // "{app}" stands for the program folder, whose path is known only when the test runs;
        // refusedName() fills it in.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("error");

        QTest::newRow("empty") << QString() << u"Für den IndexNow-Schlüssel zuerst einen Projektnamen eingeben."_s;
        QTest::newRow("separator") << u"a/b"_s
                                   << u"Datei \"{app}projekte/a/b/urls.txt\" kann nicht erstellt werden. "
                                      "Der Projektname darf weder \"/\" noch \"\\\" enthalten und nicht \".\" "
                                      "oder \"..\" sein."_s;
        // The message shows the path resolved: "projekte/../urls.txt" becomes "urls.txt" in the
        // program folder itself, outside the folder of projects.
        QTest::newRow("dot-dot") << u".."_s
                                 << u"Datei \"{app}urls.txt\" kann nicht erstellt werden. "
                                    "Der Projektname darf weder \"/\" noch \"\\\" enthalten und nicht \".\" "
                                    "oder \"..\" sein."_s;
    }

    void refusedName()
    {
        QFETCH(QString, name);
        QFETCH(QString, error);
        TForm1 form(app(), options());
        const QByteArray services = readRaw(app() + u"support/pings.txt"_s);
        form.projekte->setEditText(name);
        form.IndexNowSchluesselErzeugen1->trigger();
        // Compares the whole list, so exactly one error box may appear.
        QCOMPARE(m_errors.texts(), QStringList{error.replace(u"{app}"_s, QDir::toNativeSeparators(app()))});
        QVERIFY(m_infos.isEmpty());
        QCOMPARE(form.ListBox1->count(), 13);
        QCOMPARE(readRaw(app() + u"support/pings.txt"_s), services);
        // Not even the parent folder may exist, so the name has to be checked before any folder is
        // made.
        QVERIFY(!QFileInfo::exists(app() + u"projekte"_s));
    }
};

QTEST_MAIN(tst_IndexNowKeyMenu)
#include "tst_indexnowkeymenu.moc"
