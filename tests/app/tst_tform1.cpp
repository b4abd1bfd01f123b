/*
 * Drives the TForm1 main window through its start-up, its layout and the commands behind its
 * buttons and menus. Each run builds a window on a new temporary folder, prepares files there
 * where the case needs them, acts by clicks, keys or triggered actions, and then compares widgets,
 * files and message boxes with what is expected. The shared state is that folder, the box recorder
 * and the process's current directory; all three are reset between runs, so no test leans on
 * another. Functions ending in _data supply the rows for the test of the same name.
 */
#include "app/categorypanel.h"
#include "app/categorypanelgroup.h"
#include "app/memotext.h"
#include "app/opendialog.h"
#include "app/projectcombobox.h"
#include "app/tform1.h"
#include "common/apperror.h"
#include "http/httpclient.h"
#include "support/builtinservices.h"
#include "support/errorboxrecorder.h"
#include "support/rawfile.h"
#include "support/treesnapshot.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>
#include <stdexcept>

namespace {

// The window title without a status. A status is appended as it stands, so its separating blank
// belongs to the status text: " vorher" gives this title followed by " vorher".
const QString Title = QStringLiteral("Korvantis Skervan (reloaded) v.0.2b");

// Spelled out here rather than taken from the program, so a change to the built-in template has to
// be made in both places. The CRLF breaks count, including the last one: freshStart compares these
// bytes with the file on disk, and other tests compare them with the text of Memo2.
const QByteArray BuiltinTemplateBytes = "<?xml version=\"1.0\"?>\r\n"
                                        "<methodCall>\r\n"
                                        "<methodName>weblogUpdates.ping</methodName>\r\n"
                                        "<params>\r\n"
                                        "<param>\r\n"
                                        "<value>Mein Blog</value>\r\n"
                                        "</param>\r\n"
                                        "<param>\r\n"
                                        "<value>http://www.meinblog.de/</value>\r\n"
                                        "</param>\r\n"
                                        "</params>\r\n"
                                        "</methodCall>\r\n";

} // namespace

// QtTest calls the private slots: initTestCase once, then init and cleanup around every data row,
// so two rows of one test never share a folder. The helpers above the slots are not run as tests.
class tst_TForm1 : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    // Confirming the file dialog changes the current directory of the whole process, so the value
    // from before the first test is kept for cleanup to restore.
    QString m_startCwd;
    // Takes the place of real error boxes, which would block a test until somebody closed them.
    // The forms hold a function made from it, so it has to outlive them; it does, because the
    // forms are locals of the test functions.
    ErrorBoxRecorder m_boxes;

    // The trailing slash is part of the value: tests append relative names directly, and
    // freshStart expects AppDir to be this same string.
    QString app() const { return m_dir->path() + '/'; }
    // Start-up reads and writes its files while the form is being constructed. A test therefore
    // seeds app() before this call, and a start-up error is already in m_boxes when it returns.
    std::unique_ptr<TForm1> makeForm()
    {
        return std::make_unique<TForm1>(app(), TForm1Options{.errorBox = m_boxes.function()});
    }

    // Needed before checks of focus, visibility or geometry, since a window that was never shown
    // has no focus widget and its children do not count as visible. A wait that fails is recorded
    // as a test failure but returns from this helper alone, not from the calling test.
    static void showAndActivate(TForm1 &form)
    {
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        form.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&form));
    }

    // The dialog answers with the queued names in turn (an empty optional
    // cancels) and records the initial names it was shown with.
    struct DialogScript
    {
        // Consumed from the front, one for each time the dialog is asked. Once the list is empty,
        // further questions count as cancelled.
        QList<std::optional<QString>> answers;
        QStringList initialNames;
    };
    // The asker keeps a reference to the script, so the script has to stay alive for as long as
    // the form may open its dialog. Tests read initialNames afterwards to see how often the dialog
    // was opened and with which name.
    static void script(TForm1 &form, DialogScript &s)
    {
        form.OpenDialog1->setAsker([&s](QWidget *, const QString &initial) {
            s.initialNames << initial;
            return s.answers.isEmpty() ? std::nullopt : s.answers.takeFirst();
        });
    }

private slots:
    void initTestCase() { m_startCwd = QDir::currentPath(); }

    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        // The recorder lives as long as the test object, so without this the boxes of an earlier
        // row would count in the next one.
        m_boxes.clear();
    }

    void cleanup()
    {
        // The directory is left before it is removed, because an import may have made a subfolder
        // of it the current one and some platforms refuse to delete a directory in use.
        QDir::setCurrent(m_startCwd);
        m_dir.reset();
    }

    // --- structure -------------------------------------------------------

    void objects_data()
    {
        // One row for each named object of the form. An empty text means that nothing is compared,
        // not that the object has to be empty: Button1 has no text here, and its caption is simply
        // left unchecked.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("className");
        QTest::addColumn<QString>("text"); // initial text, where the object shows one

        QTest::newRow("CategoryPanelGroup1") << "CategoryPanelGroup1"
                                             << "CategoryPanelGroup"
                                             << "";
        QTest::newRow("CategoryPanel1") << "CategoryPanel1"
                                        << "CategoryPanel"
                                        << "Quellen / Listen";
        QTest::newRow("CategoryPanel2") << "CategoryPanel2"
                                        << "CategoryPanel"
                                        << "Pingservices";
        QTest::newRow("Panel1") << "Panel1"
                                << "QFrame"
                                << "";
        QTest::newRow("Panel2") << "Panel2"
                                << "QFrame"
                                << "";
        QTest::newRow("Panel3") << "Panel3"
                                << "QFrame"
                                << "";
        QTest::newRow("Label2") << "Label2"
                                << "QLabel"
                                << "... Projekte";
        QTest::newRow("projekte") << "projekte"
                                  << "ProjectComboBox"
                                  << "projekte";
        QTest::newRow("Button4") << "Button4"
                                 << "QPushButton"
                                 << "Speichern";
        QTest::newRow("Label1") << "Label1"
                                << "QLabel"
                                << "... aus Sitemap";
        QTest::newRow("Sitemap") << "Sitemap"
                                 << "QLineEdit"
                                 << "Sitemap";
        QTest::newRow("Crawle") << "Crawle"
                                << "QPushButton"
                                << "Crawle";
        QTest::newRow("Label3") << "Label3"
                                << "QLabel"
                                << "... aus Datei";
        QTest::newRow("Edit1") << "Edit1"
                               << "QLineEdit"
                               << "Sitemap-Datei";
        QTest::newRow("Button3") << "Button3"
                                 << "QPushButton"
                                 << "Crawle";
        QTest::newRow("ListBox1") << "ListBox1"
                                  << "QListWidget"
                                  << "";
        QTest::newRow("Memo1") << "Memo1"
                               << "QPlainTextEdit"
                               << "";
        QTest::newRow("Memo2") << "Memo2"
                               << "QPlainTextEdit"
                               << "";
        QTest::newRow("Memo3") << "Memo3"
                               << "QPlainTextEdit"
                               << "";
        QTest::newRow("Memo4") << "Memo4"
                               << "QPlainTextEdit"
                               << "";
        QTest::newRow("Button1") << "Button1"
                                 << "QPushButton"
                                 << "";
        QTest::newRow("Button2") << "Button2"
                                 << "QPushButton"
                                 << "";
        QTest::newRow("MainMenu1") << "MainMenu1"
                                   << "QMenuBar"
                                   << "";
        QTest::newRow("PopupMenu1") << "PopupMenu1"
                                    << "QMenu"
                                    << "";
        QTest::newRow("IdHTTP1") << "IdHTTP1"
                                 << "http::HttpClient"
                                 << "";
        QTest::newRow("OpenDialog1") << "OpenDialog1"
                                     << "OpenDialog"
                                     << "";
    }
    // Looks each object up by its object name, which other tests rely on too: menus, pingRouting
    // and tabOrder identify actions and widgets by it.
    void objects()
    {
        QFETCH(QString, name);
        QFETCH(QString, className);
        QFETCH(QString, text);
        auto form = makeForm();
        const QList<QObject *> found = form->findChildren<QObject *>(name);
        // Exactly one match is required, so a second object given the same name by mistake fails
        // here as well as a missing one.
        QCOMPARE(found.size(), 1);
        // inherits() accepts subclasses, so a memo may be a class derived from QPlainTextEdit. The
        // name is the one in the meta-object, which includes the namespace, as in
        // http::HttpClient.
        QVERIFY2(found[0]->inherits(qPrintable(className)), found[0]->metaObject()->className());
        if (text.isEmpty())
            return;
        // A row with a text whose object fits none of these casts would pass without a comparison,
        // so a new kind of object with a caption needs a branch of its own.
        if (auto *label = qobject_cast<QLabel *>(found[0]))
            QCOMPARE(label->text(), text);
        else if (auto *edit = qobject_cast<QLineEdit *>(found[0]))
            QCOMPARE(edit->text(), text);
        else if (auto *button = qobject_cast<QPushButton *>(found[0]))
            QCOMPARE(button->text(), text);
        else if (auto *combo = qobject_cast<QComboBox *>(found[0]))
            QCOMPARE(combo->currentText(), text);
        else if (auto *panel = qobject_cast<CategoryPanel *>(found[0]))
            QCOMPARE(panel->caption(), text);
    }

    // Covers the scroll bar and wrapping rules of the memos, the empty starting state, and the
    // widgets that exist for the program but are never shown to the user.
    void textBoxesAndHiddenObjects()
    {
        auto form = makeForm();
        showAndActivate(*form);
        QCOMPARE(form->Memo1->lineWrapMode(), QPlainTextEdit::NoWrap);
        QCOMPARE(form->Memo1->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
        QCOMPARE(form->Memo1->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
        QCOMPARE(form->Memo1->contextMenuPolicy(), Qt::CustomContextMenu);
        // The log starts out wrapping its lines and without a vertical bar. It takes on the look
        // of the URL list when giveLogScrollBars() is called, so both states are checked around
        // that call.
        QCOMPARE(form->Memo3->lineWrapMode(), QPlainTextEdit::WidgetWidth);
        QCOMPARE(form->Memo3->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        QCOMPARE(form->Memo3->contextMenuPolicy(), Qt::DefaultContextMenu);
        form->giveLogScrollBars();
        QCOMPARE(form->Memo3->lineWrapMode(), QPlainTextEdit::NoWrap);
        QCOMPARE(form->Memo3->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
        QCOMPARE(form->Memo3->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);

        QCOMPARE(form->ListBox1->selectionMode(), QAbstractItemView::SingleSelection);
        QVERIFY(form->ListBox1->selectedItems().isEmpty());
        QCOMPARE(form->projekte->currentIndex(), -1);
        QVERIFY(form->Memo1->toPlainText().isEmpty());
        QVERIFY(form->Memo3->toPlainText().isEmpty());

        // These four serve as storage and click targets. Because the form is on screen by now,
        // isVisible() being false means that the widget itself is hidden; before show() it would
        // be false for every child and prove nothing.
        for (QWidget *hidden : {static_cast<QWidget *>(form->Memo2), static_cast<QWidget *>(form->Memo4),
                                static_cast<QWidget *>(form->Button1), static_cast<QWidget *>(form->Button2)}) {
            QVERIFY2(!hidden->isVisible(), qPrintable(hidden->objectName()));
            QCOMPARE(hidden->focusPolicy(), Qt::NoFocus);
        }
        // MemoText gives the text with CRLF breaks, so it can be compared directly with the
        // template. The bytes are plain ASCII, which makes the Latin-1 conversion exact.
        QCOMPARE(MemoText(form->Memo2), QString::fromLatin1(BuiltinTemplateBytes));

        for (QFrame *panel : {form->Panel1, form->Panel2, form->Panel3}) {
            QCOMPARE(panel->frameStyle(), int(QFrame::Panel | QFrame::Raised));
            QCOMPARE(panel->lineWidth(), 1);
        }
    }

    // A context menu request on the URL list opens the ping menu and also moves the focus there
    // from the Sitemap field.
    void urlListContextMenu()
    {
        auto form = makeForm();
        showAndActivate(*form);
        QCOMPARE(QApplication::focusWidget(), form->Sitemap);
        // The local and the global position name the same point of the viewport, as in a real
        // right click. The event goes to the viewport because that is the child widget the mouse
        // would hit, not the memo around it.
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(10, 10),
                                form->Memo1->viewport()->mapToGlobal(QPoint(10, 10)));
        QApplication::sendEvent(form->Memo1->viewport(), &event);
        // sendEvent has to return before this line is reached, so the menu must be opened without
        // waiting for a choice; a handler that ran the menu modally would hold the test until the
        // menu closed.
        QTRY_VERIFY(form->PopupMenu1->isVisible());
        QCOMPARE(QApplication::focusWidget(), form->Memo1);
        // An open popup takes the mouse and keyboard input, so it is closed before the form goes
        // away.
        form->PopupMenu1->hide();
    }

    void menus_data()
    {
        QTest::addColumn<QString>("menu");
        QTest::addColumn<QString>("title");
        // The items and captions lists run in parallel and in menu order. The access keys differ
        // within each menu, which is why "S&toppe Ping" uses T: S already belongs to "&Starte
        // Ping".
        QTest::addColumn<QStringList>("items"); // object name = caption with access key
        QTest::addColumn<QStringList>("captions");

        QTest::newRow("Datei1") << "Datei1"
                                << "&Datei" << QStringList{"Beenden1", "ImportURLListe1"}
                                << QStringList{"&Beenden", "&Import URL-Liste"};
        QTest::newRow("Projekt1") << "Projekt1"
                                  << "&Projekt"
                                  << QStringList{"StartePing1", "StoppePing1", "IndexNowSchluesselErzeugen1"}
                                  << QStringList{"&Starte Ping", "S&toppe Ping", "&IndexNow-Schlüssel erzeugen"};
        QTest::newRow("PopupMenu1") << "PopupMenu1"
                                    << "" << QStringList{"StartePing2", "StoppePing2"}
                                    << QStringList{"&Starte Ping", "S&toppe Ping"};
    }
    void menus()
    {
        QFETCH(QString, menu);
        QFETCH(QString, title);
        QFETCH(QStringList, items);
        QFETCH(QStringList, captions);
        auto form = makeForm();
        auto *m = form->findChild<QMenu *>(menu);
        QVERIFY(m);
        QCOMPARE(m->title(), title);
        // PopupMenu1 has no title and is opened from the URL list, so it is not looked for in the
        // menu bar.
        if (!title.isEmpty())
            QVERIFY(form->MainMenu1->actions().contains(m->menuAction()));
        const QList<QAction *> actions = m->actions();
        // Separators are actions too, so an added separator would already change this count. The
        // comparison also keeps the indexing of items and captions in range below.
        QCOMPARE(actions.size(), items.size());
        for (int i = 0; i < actions.size(); ++i) {
            QCOMPARE(actions[i]->objectName(), items[i]);
            QCOMPARE(actions[i]->text(), captions[i]);
            QVERIFY(actions[i]->shortcuts().isEmpty());
            QVERIFY(!actions[i]->isCheckable());
            QVERIFY(!actions[i]->isSeparator());
        }
    }

    void menuBarOrder()
    {
        auto form = makeForm();
        // Compares the whole list, so an additional top-level menu fails as well as a swapped
        // order. The extra parentheses keep the macro from splitting the braced list at its comma.
        QCOMPARE(form->MainMenu1->actions(),
                 (QList<QAction *>{form->Datei1->menuAction(), form->Projekt1->menuAction()}));
    }

    // The menu items reach the hidden buttons' clicks.
    void pingRouting_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("button");
        QTest::newRow("StartePing1") << "StartePing1"
                                     << "Button1";
        QTest::newRow("StartePing2") << "StartePing2"
                                     << "Button1";
        QTest::newRow("StoppePing1") << "StoppePing1"
                                     << "Button2";
        QTest::newRow("StoppePing2") << "StoppePing2"
                                     << "Button2";
    }
    void pingRouting()
    {
        QFETCH(QString, item);
        QFETCH(QString, button);
        auto form = makeForm();
        // With "projekte/" present the run on the empty list stores and ends quietly.
        QVERIFY(QDir(app()).mkdir("projekte"));
        // The spies are connected before the action is triggered, because they count from their
        // creation on. Both buttons are watched, so a menu item that clicked the wrong button or
        // both would be noticed.
        QSignalSpy one(form->Button1, &QPushButton::clicked);
        QSignalSpy two(form->Button2, &QPushButton::clicked);
        form->findChild<QAction *>(item)->trigger();
        QCOMPARE(one.size(), button == "Button1" ? 1 : 0);
        QCOMPARE(two.size(), button == "Button2" ? 1 : 0);
        QVERIFY(m_boxes.isEmpty());
    }

    void tabOrder_data()
    {
        QTest::addColumn<bool>("collapseSources");
        QTest::addColumn<QStringList>("visits"); // from the first focus on, one Tab each

        // Nine stops in a circle: the tenth entry repeats Sitemap to show that the order closes.
        // Since Memo3 and Memo1 are followed by further stops, Tab has to leave them instead of
        // being typed into them.
        QTest::newRow("expanded") << false << QStringList{"Sitemap", "Crawle",   "projekte", "Button4", "Button3",
                                                          "Edit1",   "ListBox1", "Memo3",    "Memo1",   "Sitemap"};
        // With the first panel collapsed its six fields drop out, and the circle shrinks to
        // ListBox1, Memo3 and Memo1.
        QTest::newRow("sources-collapsed") << true << QStringList{"ListBox1", "Memo3", "Memo1", "ListBox1"};
    }
    void tabOrder()
    {
        QFETCH(bool, collapseSources);
        QFETCH(QStringList, visits);
        auto form = makeForm();
        showAndActivate(*form);
        QCOMPARE(QApplication::focusWidget(), form->Sitemap);
        // The first focus also selects the field's whole text, so typing at once would replace the
        // placeholder word.
        QCOMPARE(form->Sitemap->selectedText(), QString("Sitemap"));
        if (collapseSources) {
            form->CategoryPanel1->setExpanded(false);
            // Collapsing hides the field that had the focus, so the walk is started from a fixed
            // widget instead of from wherever Qt moves the focus.
            form->ListBox1->setFocus(Qt::MouseFocusReason);
        }
        QStringList seen;
        for (int i = 0; i < visits.size(); ++i) {
            QWidget *focus = QApplication::focusWidget();
            QVERIFY(focus);
            // The combo box's edit field stands for the combo box.
            if (focus->parentWidget() == form->projekte)
                focus = form->projekte;
            seen << focus->objectName();
            // The widget is recorded first and Tab is pressed afterwards, so the list begins with
            // the starting widget and the effect of the last Tab is not looked at.
            QTest::keyClick(focus, Qt::Key_Tab);
        }
        QCOMPARE(seen, visits);
    }

    // Leaving the project field is no project change, though its text
    // names a listed project with stored files that is not the current item.
    void leavingProjectFieldKeepsTheLists_data()
    {
        QTest::addColumn<bool>("afterSave"); // the name was just saved, else the start text
        QTest::addColumn<int>("key");

        QTest::newRow("start-tab") << false << int(Qt::Key_Tab);
        QTest::newRow("start-return") << false << int(Qt::Key_Return);
        QTest::newRow("after-save-tab") << true << int(Qt::Key_Tab);
        QTest::newRow("after-save-return") << true << int(Qt::Key_Return);
    }
    // An editable QComboBox can make an item current by itself when editing ends on a matching
    // text, which would look like the user choosing that project. The test sets up such a match
    // and checks that nothing gets loaded.
    void leavingProjectFieldKeepsTheLists()
    {
        QFETCH(bool, afterSave);
        QFETCH(int, key);
        // "projekte" is the text the field shows at start, and the list file names a project just
        // like it. That makes the untouched field match a list entry; in the other rows "neu"
        // becomes an entry by being saved.
        const QString name = afterSave ? "neu" : "projekte";
        writeRaw(app() + "projekte/projekte.txt", "projekte\r\n");
        writeRaw(app() + "projekte/" + name + "/urls.txt", "http://gespeichert/\r\n");
        writeRaw(app() + "projekte/" + name + "/sitemaps.txt", "http://gespeichert/sitemap.xml\r\n");
        auto form = makeForm();
        showAndActivate(*form);
        if (afterSave) {
            form->projekte->setEditText(name);
            form->Button4->click();
            QCOMPARE(form->projekte->projectNames(), (QStringList{"projekte", "neu"}));
        }
        form->Memo1->setFocus();
        // Typed after any save, so these two lines exist on screen and nowhere on disk. Had a
        // project been loaded, the memo could not show them at the end.
        QTest::keyClicks(form->Memo1, "http://a/");
        QTest::keyClick(form->Memo1, Qt::Key_Return);
        QTest::keyClicks(form->Memo1, "http://b/");
        form->projekte->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(form->projekte->hasFocus());

        QTest::keyClick(form->projekte, Qt::Key(key));
        // Tab moves the focus by itself, while Return leaves it in the field. The focus is then
        // moved by hand, so both the confirmation and the leaving that follows are covered.
        if (key == Qt::Key_Return)
            form->Button4->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(!form->projekte->hasFocus());

        QCOMPARE(MemoText(form->Memo1), QString("http://a/\r\nhttp://b/"));
        QCOMPARE(form->Sitemap->text(), QString("Sitemap"));
        QCOMPARE(form->projekte->currentText(), name);
        QVERIFY(m_boxes.isEmpty());
    }

    // Two windows on one workspace: each "Speichern" keeps the names the
    // other saved, and the window then lists them too.
    void twoWindowsKeepEachOthersNames()
    {
        writeRaw(app() + "projekte/projekte.txt", "alt\r\n");
        auto one = makeForm();
        auto two = makeForm();

        one->projekte->setEditText("eins");
        one->Button4->click();
        two->projekte->setEditText("zwei");
        two->Button4->click();
        QCOMPARE(readRaw(app() + "projekte/projekte.txt"), QByteArray("alt\r\neins\r\nzwei\r\n"));
        QCOMPARE(two->projekte->projectNames(), (QStringList{"alt", "eins", "zwei"}));

        // The first window has not seen "zwei" so far. Its next save has to pick that name up from
        // the file and append "drei" after it, not in front of it.
        one->projekte->setEditText("drei");
        one->Button4->click();
        QCOMPARE(readRaw(app() + "projekte/projekte.txt"), QByteArray("alt\r\neins\r\nzwei\r\ndrei\r\n"));
        QCOMPARE(one->projekte->projectNames(), (QStringList{"alt", "eins", "zwei", "drei"}));
        QVERIFY(m_boxes.isEmpty());
    }

    // Pins the pixel layout at the first size, then grows the window, then shrinks it far below
    // what its contents would ask for.
    void sizes()
    {
        auto form = makeForm();
        showAndActivate(*form);
        QCOMPARE(form->centralWidget()->size(), QSize(664, 388));
        QCOMPARE(form->CategoryPanelGroup1->geometry(), QRect(0, 0, 209, 388));
        // The left column and the right panel share the width without a gap: 664 - 209 leaves 455
        // for Panel1.
        QCOMPARE(form->Panel1->geometry(), QRect(209, 0, 664 - 209, 388));
        QCOMPARE(form->Panel2->height(), 111);
        // Panel2 sits at the bottom inside the frame of Panel1, hence contentsRect() and not
        // rect().
        QCOMPARE(form->Panel2->geometry().bottom(), form->Panel1->contentsRect().bottom());
        QCOMPARE(form->CategoryPanel1->geometry().top(), 0);
        QCOMPARE(form->CategoryPanel1->height(), 275);
        QCOMPARE(form->CategoryPanel2->geometry().top(), 275);
        QCOMPARE(form->CategoryPanel2->height(), 200);
        // The two category panels need 275 + 200 = 475 pixels, but the column is 388 high, so it
        // has to scroll.
        QVERIFY(form->CategoryPanelGroup1->verticalScrollBar()->isVisible());
        QVERIFY(form->CategoryPanelGroup1->verticalScrollBar()->hasTracking());
        QCOMPARE(form->ListBox1->geometry(), form->CategoryPanel2->body()->rect());

        // A larger window: the column takes half of the width it has more,
        // the log keeps its height.
        form->resize(900, 700);
        // The size given to resize() includes the menu bar, so its height is taken off. The layout
        // may settle after the call returns, which is why this first check retries; the ones after
        // it build on the settled state.
        QTRY_COMPARE(form->centralWidget()->height(), 700 - form->menuBar()->height());
        // 236 pixels wider than the first 664, of which half goes to the column: 209 + 118 = 327.
        QCOMPARE(form->CategoryPanelGroup1->width(), 327);
        QCOMPARE(form->Panel2->height(), 111);
        QCOMPARE(form->Panel1->width(), 900 - 327);
        // The column is now taller than the 475 pixels its panels need, so the bar has to go.
        QTRY_VERIFY(!form->CategoryPanelGroup1->verticalScrollBar()->isVisible());

        // No size limits: the window gets smaller than its layouts' minimum.
        QCOMPARE(form->minimumSize(), QSize(0, 0));
        form->resize(120, 80);
        QTRY_COMPARE(form->size(), QSize(120, 80));
    }

    // The left column grows with a wider window, by half of what the window
    // has more than its first width, up to 480 (an IndexNow line whole); it
    // never gets narrower than at first.
    void leftColumnFollowsTheWidth_data()
    {
        QTest::addColumn<int>("windowWidth");
        QTest::addColumn<int>("columnWidth");
        QTest::newRow("first width") << 664 << 209;
        QTest::newRow("narrower") << 500 << 209;
        // 800 - 664 = 136 pixels more, half of that is 68, and 209 + 68 = 277.
        QTest::newRow("wider") << 800 << 277;
        // 1206 is the width at which the bound is reached exactly: 542 more, half is 271, and 209
        // + 271 = 480. At 1600 the same sum would give 677, so the bound has to hold it back.
        QTest::newRow("at the bound") << 1206 << 480;
        QTest::newRow("past the bound") << 1600 << 480;
    }
    void leftColumnFollowsTheWidth()
    {
        QFETCH(int, windowWidth);
        QFETCH(int, columnWidth);
        auto form = makeForm();
        showAndActivate(*form);
        form->resize(900, 500); // away from the first size, and back
        form->resize(windowWidth, 500);
        QTRY_COMPARE(form->centralWidget()->width(), windowWidth);
        QCOMPARE(form->CategoryPanelGroup1->width(), columnWidth);
        // The list has to follow the column too, otherwise a wider column would only show empty
        // space beside it.
        QCOMPARE(form->ListBox1->width(), form->CategoryPanel2->body()->width());
        QCOMPARE(form->Panel1->geometry().left(), columnWidth);
    }

    void collapseByMouse_data()
    {
        QTest::addColumn<Qt::MouseButton>("button");
        QTest::addColumn<int>("y");
        QTest::addColumn<bool>("toggles");

        QTest::newRow("left-on-header") << Qt::LeftButton << 12 << true;
        QTest::newRow("right-on-header") << Qt::RightButton << 12 << false;
        // The header ends somewhere between 12 and 26, so it is lower than the 30 pixels a
        // collapsed panel takes up; a click at 26 already counts as the body.
        QTest::newRow("left-below-header") << Qt::LeftButton << 26 << false;
    }
    void collapseByMouse()
    {
        QFETCH(Qt::MouseButton, button);
        QFETCH(int, y);
        QFETCH(bool, toggles);
        auto form = makeForm();
        showAndActivate(*form);
        CategoryPanel *sources = form->CategoryPanel1;

        // Sends a release without a press, since the release is what toggles the panel.
        QTest::mouseRelease(sources, button, {}, QPoint(100, y));
        if (!toggles) {
            QVERIFY(sources->isExpanded()); // a toggle changes the state at once
            // Lets pending layout work run, so a height change that comes late would still be
            // caught by the next check.
            QCoreApplication::processEvents();
            QCOMPARE(sources->height(), 275);
            QVERIFY(form->Sitemap->isVisible());
            return;
        }
        // Two effects of one toggle: the panel shrinks to 30 and the panel below moves up to that
        // position. The second release at the same point has to undo both.
        QTRY_COMPARE(sources->height(), 30);
        QTRY_COMPARE(form->CategoryPanel2->geometry().top(), 30);
        QVERIFY(!form->Sitemap->isVisible());

        QTest::mouseRelease(sources, button, {}, QPoint(100, y));
        QTRY_COMPARE(sources->height(), 275);
        QTRY_COMPARE(form->CategoryPanel2->geometry().top(), 275);
        QVERIFY(form->Sitemap->isVisible());
    }

    // --- start-up --------------------------------------------------------

    void freshStart()
    {
        auto form = makeForm();
        QVERIFY(m_boxes.isEmpty());
        QCOMPARE(form->windowTitle(), Title);
        QCOMPARE(form->AppDir, app());
        QCOMPARE(form->AppTitle, Title);

        const QByteArray xml = readRaw(app() + "support/xml.txt");
        QCOMPARE(xml, BuiltinTemplateBytes);

        // One address on each line with CRLF, also after the last one, so the file can be read
        // back without an additional empty entry.
        QCOMPARE(readRaw(app() + "support/pings.txt"), BuiltinServicesLiteral.join("\r\n").toLatin1() + "\r\n");
        QStringList items;
        for (int i = 0; i < form->ListBox1->count(); ++i)
            items << form->ListBox1->item(i)->text();
        QCOMPARE(items, BuiltinServicesLiteral);
        QCOMPARE(form->projekte->count(), 0);
        QVERIFY(!QFileInfo::exists(app() + "projekte"));
    }

    void secondStartChangesNothing()
    {
        // The returned form is a temporary and is destroyed at the end of this statement. The
        // snapshot thus shows the folder after a complete first session, including anything done
        // on closing.
        makeForm();
        const QStringList before = treeSnapshot(app());
        auto again = makeForm();
        QCOMPARE(treeSnapshot(app()), before);
        QCOMPARE(again->ListBox1->count(), 13);
        QVERIFY(m_boxes.isEmpty());
    }

    // Files that exist are taken as they are: neither hand-edited content nor unusual line breaks
    // lead to a rewrite.
    void seededStart()
    {
        writeRaw(app() + "support/xml.txt", "von Hand\r\n");
        // Plain LF breaks, an empty line and no final break. The list has to show three entries
        // with the empty one kept in the middle, and the file has to keep its bytes.
        writeRaw(app() + "support/pings.txt", "http://a/\n\nhttp://b/");
        writeRaw(app() + "projekte/projekte.txt", "eins\r\nzwei\r\n");
        writeRaw(app() + "projekte/eins/urls.txt", "http://eins/\r\n");
        writeRaw(app() + "projekte/eins/sitemaps.txt", "http://eins/sitemap.xml\r\n");
        const QStringList before = treeSnapshot(app());

        auto form = makeForm();
        QVERIFY(m_boxes.isEmpty());
        QCOMPARE(treeSnapshot(app()), before);
        QStringList services;
        for (int i = 0; i < form->ListBox1->count(); ++i)
            services << form->ListBox1->item(i)->text();
        QCOMPARE(services, (QStringList{"http://a/", "", "http://b/"}));
        QCOMPARE(form->projekte->count(), 2);
        QCOMPARE(form->projekte->itemText(0), QString("eins"));
        QCOMPARE(form->projekte->itemText(1), QString("zwei"));
        // Filling the list selects no project and loads none.
        QCOMPARE(form->projekte->currentIndex(), -1);
        // The field shows its start text while no item is current, so a project must not be taken
        // as chosen just because the field contains something.
        QCOMPARE(form->projekte->currentText(), QString("projekte"));
        QCOMPARE(form->Sitemap->text(), QString("Sitemap"));
        QVERIFY(form->Memo1->toPlainText().isEmpty());
        // The template in the box stays the built-in one until a run reloads it.
        QCOMPARE(MemoText(form->Memo2), QString::fromLatin1(BuiltinTemplateBytes));
    }

    // Start-up runs in the order template file, service list, project list, and an error ends it.
    // Here the first step fails, so both lists stay empty although a project file is present, but
    // the window itself still comes up.
    void unwritableFolder()
    {
        // A file where the support folder belongs: nothing can be made in it.
        writeRaw(app() + "support", "kein Ordner");
        writeRaw(app() + "projekte/projekte.txt", "eins\r\n");
        auto form = makeForm();
        QCOMPARE(m_boxes.size(), 1);
        const QString xml = QDir::cleanPath(app() + "support/xml.txt");
        QVERIFY2(m_boxes.at(0).text.startsWith("Datei \"" + xml + "\" kann nicht erstellt werden. "),
                 qPrintable(m_boxes.at(0).text));
        QCOMPARE(m_boxes.at(0).caption, QString("tst_tform1"));
        // The error is reported while the form is still being constructed, so there is no visible
        // window for the box to belong to.
        QVERIFY(!m_boxes.at(0).windowVisible);
        QCOMPARE(form->windowTitle(), Title);
        // The steps after the failing one were skipped.
        QCOMPARE(form->ListBox1->count(), 0);
        QCOMPARE(form->projekte->count(), 0);
        QCOMPARE(readRaw(app() + "support"), QByteArray("kein Ordner"));
    }

    // The built-in services are in the list before their file is written, so
    // a failed write still shows them; the project list is skipped.
    void servicesFileCannotBeWritten()
    {
        // A folder with the file's name lets the template next to it be written but not the
        // service list, so the second step of start-up is the one that fails.
        QDir(app()).mkpath("support/pings.txt");
        writeRaw(app() + "projekte/projekte.txt", "eins\r\n");
        auto form = makeForm();
        QCOMPARE(m_boxes.size(), 1);
        const QString pings = QDir::cleanPath(app() + "support/pings.txt");
        QVERIFY2(m_boxes.at(0).text.startsWith("Datei \"" + pings + "\" kann nicht erstellt werden. "),
                 qPrintable(m_boxes.at(0).text));
        QCOMPARE(form->ListBox1->count(), 13);
        QCOMPARE(form->ListBox1->item(0)->text(), QString("http://rpc.pingomatic.com/"));
        QCOMPARE(form->projekte->count(), 0);
        QVERIFY(QFileInfo(pings).isDir());
    }

    // The real boxes are the window's own: they open over it, not in the
    // middle of the screen. One at start-up, before the window is shown, has
    // no window to stand over.
    void boxesOpenOverTheWindow_data()
    {
        QTest::addColumn<QString>("box");
        QTest::newRow("error box") << "error";
        QTest::newRow("info box") << "info";
        QTest::newRow("error box at start-up") << "start-up";
    }
    // Uses real message boxes, unlike the other tests. Such a box runs its own event loop and
    // blocks the code that opened it, so a timer that keeps firing inside that loop has to inspect
    // the box and close it.
    void boxesOpenOverTheWindow()
    {
        QFETCH(QString, box);
        struct Seen
        {
            bool shown = false;
            QWidget *parent = nullptr;
            QPoint center;
        } seen;
        QTimer poll;
        connect(&poll, &QTimer::timeout, &poll, [&] {
            // Ticks that find no box, or one that is not on screen yet, are ignored and the timer
            // goes on. Reading the position earlier could give a place the box does not end up in.
            auto *shown = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!shown || !shown->isVisible())
                return;
            poll.stop();
            // Everything is copied before done() is called, because closing the box lets the
            // blocked call return and the box may then be destroyed.
            seen = {true, shown->parentWidget(), shown->frameGeometry().center()};
            shown->done(QMessageBox::Ok);
        });
        // Has to run before the form is constructed, since a start-up box opens inside the
        // constructor and nothing after that line would execute until it is closed.
        poll.start(20);
        if (box == "start-up")
            writeRaw(app() + "support", "kein Ordner");
        TForm1Options options;
        // A fixed key keeps the info box row independent of the real generator. errorBox is left
        // unset, which is what brings up the real boxes.
        options.makeIndexNowKey = [] { return QStringLiteral("Abcdefgh12345678"); };
        TForm1 form(app(), options);
        if (box == "start-up") {
            QVERIFY(seen.shown);
            QCOMPARE(seen.parent, nullptr);
            return;
        }
        // Start-up without an obstacle shows no box. This also makes sure that what is recorded
        // further down comes from the command and not from the constructor.
        QVERIFY(!seen.shown);
        // Away from the middle of the screen, so that a box there is told apart.
        form.move(form.screen()->availableGeometry().topLeft() + QPoint(5, 5));
        showAndActivate(form);
        poll.start(20);
        if (box == "error") {
            form.Edit1->setText(app() + "fehlt.xml");
            // click() returns only after the timer has closed the box, so the results can be
            // checked directly without waiting.
            form.Button3->click();
        } else {
            form.projekte->setEditText("p");
            form.IndexNowSchluesselErzeugen1->trigger();
        }
        QVERIFY(seen.shown);
        QCOMPARE(seen.parent, &form);
        const QPoint offset = seen.center - form.frameGeometry().center();
        // Leaves room for rounding when half of an odd width or height is taken: one pixel off in
        // both directions adds up to 2 and passes, two pixels off in one and one in the other do
        // not.
        QVERIFY2(offset.manhattanLength() <= 2,
                 qPrintable(QStringLiteral("%1, %2 from the window's middle").arg(offset.x()).arg(offset.y())));
    }

    // --- errors of commands ---------------------------------------------

    void commandErrorsAreShown_data()
    {
        QTest::addColumn<bool>("appError"); // else a std::exception
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("shown");
        // A message without closing punctuation is given a full stop, while "kaputt!" is shown as
        // it is.
        QTest::newRow("app-error") << true << "Stream-Schreibfehler"
                                   << "Stream-Schreibfehler.";
        QTest::newRow("std-exception") << false << "kaputt!"
                                       << "kaputt!";
        // A server's reason does not decide the size of the box.
        QTest::newRow("reason of 60,000 characters")
                << true << "HTTP/1.1 500 " + QString(60000, u'x')
                << "HTTP/1.1 500 " + QString(87, u'x') + "\u2026" + QString(200, u'x') + ".";
        // Each control character turns into one question mark, the tab included, while the
        // printable rest of the escape sequence stays readable.
        QTest::newRow("status line with control characters") << true << "HTTP/1.1 404 a\x1b[2Jb\tc"
                                                             << "HTTP/1.1 404 a?[2Jb?c.";
    }
    void commandErrorsAreShown()
    {
        QFETCH(bool, appError);
        QFETCH(QString, message);
        QFETCH(QString, shown);
        auto form = makeForm();
        // The exception must not get out of runCommand(), otherwise the test would end here. It is
        // turned into one box instead.
        form->runCommand([&] {
            form->setStatus(" vorher");
            if (appError)
                throw AppError(message);
            throw std::runtime_error(message.toStdString());
        });
        QCOMPARE(m_boxes.size(), 1);
        QCOMPARE(m_boxes.at(0).text, shown);
        QCOMPARE(m_boxes.at(0).caption, QString("tst_tform1"));
        QCOMPARE(form->windowTitle(), Title + " vorher"); // what was done stays done
        // The depth has to return to zero on the error path as well, or the form would go on
        // counting a command that has ended.
        QCOMPARE(form->commandDepth(), 0);
    }

    // --- harvest from a local file ("Crawle" under Edit1) ----------------

    void harvestFile_data()
    {
        QTest::addColumn<QByteArray>("sitemap"); // empty: no such file
        QTest::addColumn<bool>("blockTmpTxt");
        QTest::addColumn<QString>("urlList");
        QTest::addColumn<QString>("titleSuffix"); // empty: title unchanged
        QTest::addColumn<QString>("errorStart"); // empty: no error
        QTest::addColumn<QByteArray>("tmpTxt"); // when there is no error

        const QByteArray two = "<?xml version=\"1.0\"?>\n<urlset>\n<url>\n<loc>http://s/a</loc>\n</url>\n"
                               "<url><LOC>http://s/b</LOC></url>\n</urlset>\n";
        // Shows what the split does: a line break goes in after each opening loc tag and before
        // each closing one, so an address stands alone on its line. The upper-case LOC comes out
        // in lower case and LF becomes CRLF. Other tags stay where they were.
        const QByteArray twoSplit = "<?xml version=\"1.0\"?>\r\n<urlset>\r\n<url>\r\n<loc>\r\nhttp://s/a\r\n</loc>\r\n"
                                    "</url>\r\n<url><loc>\r\nhttp://s/b\r\n</loc></url>\r\n</urlset>\r\n";
        QTest::newRow("two-links") << two << false << "http://s/a\r\nhttp://s/b\r\n"
                                   << " 2 Links gefunden"
                                   << "" << twoSplit;
        QTest::newRow("no-links") << QByteArray("<urlset/>\n") << false << ""
                                  << " 0 Links gefunden"
                                  << "" << QByteArray("<urlset/>\r\n");
        // The URL list shows the split text the harvest had reached.
        QTest::newRow("tmp-txt-blocked") << two << true << QString::fromLatin1(twoSplit) << ""
                                         << "Datei \"" << QByteArray();
        // The missing file also empties the list, since the old text is cleared before the file is
        // opened. An error on opening starts with "Datei " and the bare path, one on creating has
        // a quote before the path.
        QTest::newRow("missing-file") << QByteArray() << false << ""
                                      << ""
                                      << "Datei " << QByteArray();
    }
    // The URL memo doubles as the work area: the file is loaded and split there, the split text is
    // saved to tmp.txt, and then the memo is reduced to the links. The error rows show how far
    // this got.
    void harvestFile()
    {
        QFETCH(QByteArray, sitemap);
        QFETCH(bool, blockTmpTxt);
        QFETCH(QString, urlList);
        QFETCH(QString, titleSuffix);
        QFETCH(QString, errorStart);
        QFETCH(QByteArray, tmpTxt);
        auto form = makeForm();
        SetMemoText(form->Memo1, "alt\r\n");
        const QString file = app() + "karte.xml";
        if (!sitemap.isEmpty())
            writeRaw(file, sitemap);
        if (blockTmpTxt)
            QVERIFY(QDir().mkdir(app() + "tmp.txt"));
        form->Edit1->setText(file);

        form->Button3->click();

        QCOMPARE(MemoText(form->Memo1), urlList);
        QCOMPARE(form->windowTitle(), Title + titleSuffix);
        if (errorStart.isEmpty()) {
            QVERIFY(m_boxes.isEmpty());
            QCOMPARE(readRaw(app() + "tmp.txt"), tmpTxt);
        } else {
            QCOMPARE(m_boxes.size(), 1);
            QVERIFY2(m_boxes.at(0).text.startsWith(errorStart), qPrintable(m_boxes.at(0).text));
        }
    }

    // --- "Crawle" under the address when the download cannot happen ------

    void crawleFailure_data()
    {
        QTest::addColumn<bool>("tmpXmlIsFolder");
        QTest::addColumn<QString>("errorStart");
        // The start is empty because the wording of the network error is not fixed here;
        // startsWith() then accepts any text, and what remains checked is that there is exactly
        // one box.
        QTest::newRow("download-fails") << false << "";
        QTest::newRow("tmp-xml-cannot-be-created") << true << "Datei \"";
    }
    // Unlike the harvest from a file, a failed download leaves the old URL list alone, because the
    // error comes before the harvest has begun.
    void crawleFailure()
    {
        QFETCH(bool, tmpXmlIsFolder);
        QFETCH(QString, errorStart);
        auto form = makeForm();
        SetMemoText(form->Memo1, "alt\r\n");
        if (tmpXmlIsFolder)
            QVERIFY(QDir().mkdir(app() + "tmp.xml"));
        else
            writeRaw(app() + "tmp.xml", "vorige Antwort");
        // "Sitemap" has no scheme and no request went before: the GET fails
        // without touching the network.
        form->Crawle->click();

        QCOMPARE(m_boxes.size(), 1);
        QVERIFY2(m_boxes.at(0).text.startsWith(errorStart), qPrintable(m_boxes.at(0).text));
        QCOMPARE(MemoText(form->Memo1), QString("alt\r\n"));
        QCOMPARE(form->windowTitle(), Title);
        // The target file is created before the request is sent, so the previous answer is gone
        // even though nothing was received.
        if (!tmpXmlIsFolder)
            QCOMPARE(readRaw(app() + "tmp.xml"), QByteArray()); // emptied all the same
        // tmp.txt belongs to the harvest, so its absence shows that the harvest was not started on
        // an empty or outdated answer.
        QVERIFY(!QFileInfo::exists(app() + "tmp.txt"));
    }

    // --- the shared file dialog ------------------------------------------

    void importConfirmed_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("urlList");
        QTest::newRow("crlf") << QByteArray("http://a/\r\nhttp://b/\r\n") << "http://a/\r\nhttp://b/\r\n";
        // Line breaks are converted to CRLF, but none is added at the end, and the empty line in
        // between survives.
        QTest::newRow("lf-no-final-break") << QByteArray("http://a/\n\nhttp://b/") << "http://a/\r\n\r\nhttp://b/";
        QTest::newRow("blanks-kept") << QByteArray("  x  \r\n") << "  x  \r\n";
        QTest::newRow("empty") << QByteArray() << "";
    }
    void importConfirmed()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, urlList);
        auto form = makeForm();
        const QString path = app() + "liste/urls.txt";
        writeRaw(path, file);
        SetMemoText(form->Memo1, "alt\r\n");
        DialogScript s{{path}, {}};
        script(*form, s);
        const QString title = form->windowTitle();

        form->ImportURLListe1->trigger();

        QVERIFY(m_boxes.isEmpty());
        QCOMPARE(MemoText(form->Memo1), urlList);
        // The dialog was asked exactly once and started without a name, as nothing had been chosen
        // before.
        QCOMPARE(s.initialNames, QStringList{""});
        QCOMPARE(form->OpenDialog1->FileName(), path);
        // Confirming moves the process into the chosen file's folder. cleanPath() takes care of
        // doubled or trailing separators, which currentPath() does not return.
        QCOMPARE(QDir::currentPath(), QDir::cleanPath(app() + "liste"));
        QCOMPARE(form->windowTitle(), title);
    }

    void dialogCancelAndSharedName()
    {
        auto form = makeForm();
        showAndActivate(*form);
        const QString list = app() + "a/liste.txt";
        const QString missing = app() + "b/gibtsnicht.xml";
        writeRaw(list, "http://x/\r\n");
        QVERIFY(QDir().mkpath(app() + "b"));
        // The answers in the order of the five calls below. Both commands use the same dialog
        // object, so a name confirmed in one is offered in the other.
        DialogScript s{{std::nullopt, list, std::nullopt, missing, std::nullopt}, {}};
        script(*form, s);
        SetMemoText(form->Memo1, "alt\r\n");

        form->ImportURLListe1->trigger(); // cancelled
        QCOMPARE(MemoText(form->Memo1), QString("alt\r\n"));
        QCOMPARE(form->OpenDialog1->FileName(), QString());
        QCOMPARE(QDir::currentPath(), m_startCwd);

        form->ImportURLListe1->trigger(); // confirmed
        QCOMPARE(MemoText(form->Memo1), QString("http://x/\r\n"));

        QTest::mouseDClick(form->Edit1, Qt::LeftButton); // cancelled
        QCOMPARE(form->Edit1->text(), QString("Sitemap-Datei"));

        QTest::mouseDClick(form->Edit1, Qt::LeftButton); // a file that does not exist
        // The picker takes over a name without looking whether the file exists; opening it is left
        // to the later command. Nor does picking create the file, as the check below shows.
        QCOMPARE(form->Edit1->text(), missing);
        QCOMPARE(QDir::currentPath(), QDir::cleanPath(app() + "b"));
        QVERIFY(!QFileInfo::exists(missing));

        form->ImportURLListe1->trigger(); // cancelled again
        QCOMPARE(form->OpenDialog1->FileName(), missing);
        // The offered name changes only with a confirmation: empty twice, because the first call
        // was cancelled, then the list twice, because the third call was cancelled too, and last
        // the missing file.
        QCOMPARE(s.initialNames, (QStringList{"", "", list, list, missing}));
        QCOMPARE(MemoText(form->Memo1), QString("http://x/\r\n"));
        QVERIFY(m_boxes.isEmpty());
    }

    // The picker opens by keyboard too, with the keys of a combo box's list.
    void pickerByKeyboard_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::addColumn<bool>("opens");
        QTest::newRow("F4") << int(Qt::Key_F4) << Qt::KeyboardModifiers() << true;
        QTest::newRow("Alt+Down") << int(Qt::Key_Down) << Qt::KeyboardModifiers(Qt::AltModifier) << true;
        // The arrow keys of a keypad carry an additional modifier, which has to be ignored while
        // other modifiers such as Shift still count.
        QTest::newRow("Alt+Down on the keypad")
                << int(Qt::Key_Down) << Qt::KeyboardModifiers(Qt::AltModifier | Qt::KeypadModifier) << true;
        QTest::newRow("Down alone") << int(Qt::Key_Down) << Qt::KeyboardModifiers() << false;
        QTest::newRow("Shift+F4") << int(Qt::Key_F4) << Qt::KeyboardModifiers(Qt::ShiftModifier) << false;
    }
    void pickerByKeyboard()
    {
        QFETCH(int, key);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        QFETCH(bool, opens);
        auto form = makeForm();
        showAndActivate(*form);
        const QString chosen = app() + "karte.xml";
        DialogScript s{{chosen}, {}};
        script(*form, s);
        form->Edit1->setFocus();
        QTest::keyClick(form->Edit1, Qt::Key(key), modifiers);
        // Where the key must not open the picker, the queued answer stays unused and the field
        // keeps its start text.
        QCOMPARE(s.initialNames.size(), opens ? 1 : 0);
        QCOMPARE(form->Edit1->text(), opens ? chosen : QString("Sitemap-Datei"));
        QVERIFY(m_boxes.isEmpty());
    }

    // The list is replaced after the file has been opened, so a failure there keeps the old one.
    // The dialog still remembers the name, which is then offered the next time.
    void importOpenErrorKeepsList()
    {
        auto form = makeForm();
        SetMemoText(form->Memo1, "alt\r\n");
        const QString missing = app() + "fehlt.txt";
        DialogScript s{{missing}, {}};
        script(*form, s);

        form->ImportURLListe1->trigger();

        QCOMPARE(m_boxes.size(), 1);
        QVERIFY2(m_boxes.at(0).text.startsWith("Datei " + missing + " kann nicht geöffnet werden. "),
                 qPrintable(m_boxes.at(0).text));
        QVERIFY(m_boxes.at(0).text.endsWith('.'));
        QCOMPARE(MemoText(form->Memo1), QString("alt\r\n"));
        QCOMPARE(form->OpenDialog1->FileName(), missing);
    }
};

// Supplies main() with a QApplication, which widgets need. The moc include has to follow the
// class, because a class with Q_OBJECT in a source file gets its meta-object code from there.
QTEST_MAIN(tst_TForm1)
#include "tst_tform1.moc"
