/*
 * Drives an editable project combo box with simulated keys, clipboard actions and mouse clicks,
 * and checks its text, its selection and when it signals a user change. Each table row holds a
 * script of short text steps. The test fills the list and the field, starts recording, plays the
 * steps one by one, then compares the recorded texts and the final state. A fresh window is built
 * before each row and destroyed after it, so no choice or undo state carries over. A separate test
 * covers refilling the list while the field holds text.
 */
#include "app/projectcombobox.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

// The project field driven by real key and mouse events. Every step of a
// script is one user or program action; the test records the text of the
// field each time userChanged() fires.
class tst_ProjectComboBox : public QObject
{
    Q_OBJECT

private:
    // Owns the other two widgets once the layout has taken them in, so deleting it deletes them
    // too.
    QWidget *m_window = nullptr;
    ProjectComboBox *m_box = nullptr;
    // Gives the focus somewhere to go when a step leaves the project field.
    QLineEdit *m_other = nullptr;

    // Picks a list entry as a user would. The row counts from 0 in list order, so 3 is "gamma" in
    // the shared names. A failed check here returns only from this helper; the caller has to ask
    // whether the test has failed.
    void chooseInPopupByMouse(int row)
    {
        m_box->showPopup();
        QAbstractItemView *view = m_box->view();
        QVERIFY(QTest::qWaitForWindowExposed(view->window()));
        // A release right after opening counts as part of the opening click.
        QTest::qWait(QApplication::doubleClickInterval() + 50);
        // visualRect() gives viewport coordinates, which is why the mouse events go to the
        // viewport and not to the view itself.
        const QPoint at = view->visualRect(view->model()->index(row, 0)).center();
        QTest::mouseMove(view->viewport(), at);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
        // Waits for the popup to close, so that the next step meets the field and not an open
        // list.
        QTRY_VERIFY(!view->isVisible());
    }

    // Plays one step, either a bare word or "verb:argument". Bare words that match no action are
    // looked up as key names.
    void run(const QString &step)
    {
        // Takes everything after the first colon, so an argument may itself contain colons; a step
        // without a colon yields an empty argument.
        const QString arg = step.section(u':', 1);
        if (step.startsWith(u"type:")) {
            QTest::keyClicks(m_box, arg);
        } else if (step.startsWith(u"paste:")) {
            QGuiApplication::clipboard()->setText(arg);
            QTest::keySequence(m_box, QKeySequence::Paste);
        } else if (step == u"cut") {
            QTest::keySequence(m_box, QKeySequence::Cut);
        } else if (step == u"undo") {
            QTest::keySequence(m_box, QKeySequence::Undo);
        } else if (step == u"selectAll") {
            QTest::keySequence(m_box, QKeySequence::SelectAll);
        } else if (step.startsWith(u"select:")) {
            // The two numbers are start and length, not start and end: "select:0,1" selects just
            // the first character.
            m_box->lineEdit()->setSelection(arg.section(u',', 0, 0).toInt(), arg.section(u',', 1).toInt());
        } else if (step.startsWith(u"cursor:")) {
            m_box->lineEdit()->setCursorPosition(arg.toInt());
        } else if (step.startsWith(u"setText:")) {
            m_box->setEditText(arg);
        } else if (step.startsWith(u"fill:")) {
            m_box->setProjectNames(arg.split(u'|'));
        } else if (step == u"clear") {
            m_box->clear();
        } else if (step.startsWith(u"mouse:")) {
            chooseInPopupByMouse(arg.toInt());
        } else if (step == u"focusOut") {
            m_other->setFocus();
            // Focus may move only once events are processed, so this polls instead of checking
            // once.
            QTRY_VERIFY(!m_box->hasFocus());
        } else {
            static const QHash<QString, Qt::Key> keys{
                    {"Backspace", Qt::Key_Backspace}, {"Delete", Qt::Key_Delete},
                    {"Down", Qt::Key_Down},           {"Up", Qt::Key_Up},
                    {"Home", Qt::Key_Home},           {"End", Qt::Key_End},
                    {"Left", Qt::Key_Left},           {"Return", Qt::Key_Return},
                    {"Escape", Qt::Key_Escape},
            };
            // Makes a misspelt step fail the test; otherwise the lookup would quietly yield a
            // default key.
            QVERIFY2(keys.contains(step), qPrintable("unknown step " + step));
            QTest::keyClick(m_box, keys.value(step));
        }
    }

private slots:
    // Qt Test calls this before each test function and before each data row.
    void init()
    {
        m_window = new QWidget;
        auto *layout = new QVBoxLayout(m_window);
        m_box = new ProjectComboBox;
        m_other = new QLineEdit;
        layout->addWidget(m_box);
        layout->addWidget(m_other);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
        m_box->setFocus();
        // Key steps depend on the field having the focus, so no test starts before it has arrived.
        QTRY_VERIFY(m_box->hasFocus());
    }

    void cleanup()
    {
        // Takes the field and the line edit with it; their pointers are stale until init() sets
        // them again.
        delete m_window;
        m_window = nullptr;
    }

    void userChanges_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QString>("initialText");
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QStringList>("emittedTexts"); // the field's text at each signal
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("selected");

        // The order and the mixed case matter: "a" fits both "alpha" and "Alphabet", and the
        // expected completion is "alpha" because it comes first.
        const QStringList names{"Beta", "alpha", "Alphabet", "gamma"};

        QTest::newRow("each uncompleted letter is an edit")
                << names << "" << QStringList{"type:xyz"} << QStringList{"x", "xy", "xyz"} << "xyz"
                << "";
        QTest::newRow("completion to the first name, case ignored, rest selected")
                << names << "" << QStringList{"type:A"} << QStringList{"Alpha"} << "Alpha"
                << "lpha";
        // Three keys, one signal: "a" already completes to "alpha", and "l" and "p" only shorten
        // the selected rest to "ha".
        QTest::newRow("typing on within the same name does not signal")
                << names << "" << QStringList{"type:alp"} << QStringList{"alpha"} << "alpha"
                << "ha";
        // The signal comes at the first letter, when the field reads "Alpha"; the later capitals
        // change the text to "ALPha" but not the name it stands for.
        QTest::newRow("typed case is kept, the rest is the name's")
                << names << "" << QStringList{"type:ALP"} << QStringList{"Alpha"} << "ALPha"
                << "ha";
        QTest::newRow("completion moves to another name")
                << names << "" << QStringList{"type:alphab"} << QStringList{"alpha", "alphabet"} << "alphabet"
                << "et";
        QTest::newRow("typing past every name is an edit again")
                << names << "" << QStringList{"type:alphx"} << QStringList{"alpha", "alphx"} << "alphx"
                << "";
        QTest::newRow("whole name typed keeps the choice")
                << names << "" << QStringList{"type:beta"} << QStringList{"beta"} << "beta"
                << "";
        // The first "z" is replaced by "g" and the second is left out of the search, so "g" finds
        // "gamma".
        QTest::newRow("search text ignores the text after the selection")
                << names << "zz" << QStringList{"select:0,1", "type:g"} << QStringList{"gamma"} << "gamma"
                << "amma";
        // The letter is added to the end of the text for the search even though the cursor is at
        // the start: "g" plus "a" gives "ga", which leaves "mma" selected.
        QTest::newRow("search text is the whole text without a selection")
                << names << "g" << QStringList{"cursor:0", "type:a"} << QStringList{"gamma"} << "gamma"
                << "mma";
        // Only the selected "pha" goes, and the remaining "al" must not be completed again, or the
        // user could never delete the suggestion.
        QTest::newRow("Backspace removes the selected rest and signals once")
                << names << "" << QStringList{"type:al", "Backspace"} << QStringList{"alpha", "al"} << "al"
                << "";
        QTest::newRow("Backspace clears the choice, completion signals again")
                << names << "" << QStringList{"type:al", "Backspace", "type:p"} << QStringList{"alpha", "al", "alpha"}
                << "alpha"
                << "ha";
        // A signal is expected although the text stays the same.
        QTest::newRow("Backspace on an empty field signals once")
                << names << "" << QStringList{"Backspace"} << QStringList{""} << ""
                << "";
        QTest::newRow("Backspace with the cursor at the start signals once")
                << names << "ab" << QStringList{"cursor:0", "Backspace"} << QStringList{"ab"} << "ab"
                << "";
        QTest::newRow("Delete") << names << "abc" << QStringList{"cursor:0", "Delete"} << QStringList{"bc"} << "bc"
                                << "";
        QTest::newRow("paste") << names << "ab" << QStringList{"paste:xy"} << QStringList{"abxy"} << "abxy"
                               << "";
        QTest::newRow("paste is not completed")
                << names << "" << QStringList{"paste:alp"} << QStringList{"alp"} << "alp"
                << "";
        QTest::newRow("cut") << names << "abc" << QStringList{"selectAll", "cut"} << QStringList{""} << ""
                             << "";
        QTest::newRow("undo") << names << "" << QStringList{"type:x", "undo"} << QStringList{"x", ""} << ""
                              << "";
        QTest::newRow("no names: plain typing")
                << QStringList{} << "" << QStringList{"type:ab"} << QStringList{"a", "ab"} << "ab"
                << "";
        QTest::newRow("arrow keys choose with the name in the field")
                << names << "" << QStringList{"Down", "Down", "Up"} << QStringList{"Beta", "alpha", "Beta"} << "Beta"
                << "";
        // The arrow keys have already chosen "alpha", so completing "a" to it again adds no third
        // signal, though "lpha" becomes selected.
        QTest::newRow("after a choice, completing the same name does not signal")
                << names << "" << QStringList{"Down", "Down", "selectAll", "type:a"} << QStringList{"Beta", "alpha"}
                << "alpha"
                << "lpha";
        QTest::newRow("mouse choice") << names << "x" << QStringList{"mouse:3"} << QStringList{"gamma"} << "gamma"
                                      << "";
        QTest::newRow("choosing the current name again signals")
                << names << "" << QStringList{"mouse:1", "mouse:1"} << QStringList{"alpha", "alpha"} << "alpha"
                << "";
        // The final "x" also shows that the text survives both clear() and the refill after it.
        QTest::newRow("program text, list filling and clearing never signal")
                << names << "" << QStringList{"setText:Beta", "fill:a|b", "setText:x", "clear", "fill:c"}
                << QStringList{} << "x"
                << "";
        // The list spells it "Beta"; losing the focus must neither correct the case nor signal
        // again.
        QTest::newRow("leaving the field keeps the text as typed")
                << names << "" << QStringList{"type:beta", "focusOut"} << QStringList{"beta"} << "beta"
                << "";
        QTest::newRow("Return keeps the text as typed")
                << names << "" << QStringList{"type:Beta", "Return"} << QStringList{"Beta"} << "Beta"
                << "";
        // Text set by the program is not a user choice, even when it equals a listed name, so
        // leaving the field must stay silent.
        QTest::newRow("leaving the field on a listed name that is not current")
                << names << "gamma" << QStringList{"focusOut"} << QStringList{} << "gamma"
                << "";
        QTest::newRow("Return on a listed name that is not current")
                << names << "gamma" << QStringList{"Return"} << QStringList{} << "gamma"
                << "";
        QTest::newRow("leaving the field after the name was added to the list")
                << names << "neu" << QStringList{"fill:Beta|neu", "focusOut"} << QStringList{} << "neu"
                << "";
        QTest::newRow("Return after the name was added to the list")
                << names << "neu" << QStringList{"fill:Beta|neu", "Return"} << QStringList{} << "neu"
                << "";
        // "a" would complete to "alpha" if the key counted as typing.
        QTest::newRow("Escape is no completion input") << names << "a" << QStringList{"Escape"} << QStringList{} << "a"
                                                       << "";
    }

    void userChanges()
    {
        QFETCH(QStringList, names);
        QFETCH(QString, initialText);
        QFETCH(QStringList, steps);
        QFETCH(QStringList, emittedTexts);
        QFETCH(QString, text);
        QFETCH(QString, selected);

        m_box->setProjectNames(names);
        m_box->setEditText(initialText);
        QStringList seen;
        // Connected after the field is set up, so only the steps are recorded. The text is read
        // inside the slot, which also checks that the field is already up to date when the signal
        // fires.
        connect(m_box, &ProjectComboBox::userChanged, this, [&] { seen.append(m_box->currentText()); });

        for (const QString &step : steps) {
            run(step);
            // A failed check inside run() only leaves run(), so without this the remaining steps
            // would play on from a wrong state.
            if (QTest::currentTestFailed())
                return;
        }
        QCOMPARE(seen, emittedTexts);
        QCOMPARE(m_box->currentText(), text);
        QCOMPARE(m_box->lineEdit()->selectedText(), selected);
    }

    // Refilling the list (as "Speichern" does) keeps the text, its selection
    // and the names in order.
    void setProjectNamesKeepsTheField()
    {
        QSignalSpy spy(m_box, &ProjectComboBox::userChanged);
        m_box->setProjectNames({"alpha", "beta"});
        QCOMPARE(m_box->currentText(), QString());
        m_box->setEditText("projekte");
        m_box->setProjectNames({"alpha", "beta", "projekte"});
        QCOMPARE(m_box->currentText(), QString("projekte"));
        QCOMPARE(m_box->projectNames(), (QStringList{"alpha", "beta", "projekte"}));

        // Start 2 and length 3 in "projekte" select "oje".
        m_box->lineEdit()->setSelection(2, 3);
        // The new list lacks the field's text and holds an empty and a repeated name: the text
        // must stay, and the names must come back unfiltered.
        m_box->setProjectNames({"x", "", "x"});
        QCOMPARE(m_box->currentText(), QString("projekte"));
        QCOMPARE(m_box->lineEdit()->selectedText(), QString("oje"));
        QCOMPARE(m_box->projectNames(), (QStringList{"x", "", "x"}));
        QCOMPARE(spy.count(), 0);
    }
};

// Supplies a main() with a QApplication, which the widgets need.
QTEST_MAIN(tst_ProjectComboBox)
#include "tst_projectcombobox.moc"
