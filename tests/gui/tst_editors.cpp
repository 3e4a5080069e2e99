/*
 * Tests the five settings editors on their own, over one shared Configuration, with no main
 * window. The Editors fixture lays them out in one active window. Each test either types or clicks
 * into named controls and checks both the widget and the ModuleConfig values, or changes the
 * Configuration directly and checks that the widgets follow. Reaction rows are numbered from 1 in
 * Configuration, cell() and selectedRow(), but from 0 in Grid1's model and selection.
 */
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QLineEdit>
#include <QMenu>
#include <QSpinBox>
#include <QTabBar>
#include <QTableView>
#include <QTest>
#include <QTimeEdit>
#include <QToolTip>
#include <QVBoxLayout>

#include "config/code_tables.h"
#include "config/configuration.h"
#include "editors/basic_settings_editor.h"
#include "editors/reaction_editor.h"
#include "editors/special_functions_editor.h"
#include "editors/subscriber_editor.h"
#include "editors/test_times_editor.h"
#include "support/user_input.h"

using namespace velmaro;

namespace {

// All editors over one configuration, shown in one active window so that
// focus, clicks and widget shortcuts behave as on the main window.
struct Editors {
    // Declared first, so it is built before the editors that are given it and destroyed after
    // them. The editors are children of window, which deletes them; the pointers here do not own
    // them.
    Configuration configuration;
    QWidget window;
    BasicSettingsEditor *basic = new BasicSettingsEditor(configuration, &window);
    SubscriberEditor *subscribers = new SubscriberEditor(configuration, &window);
    ReactionEditor *reactions = new ReactionEditor(configuration, &window);
    TestTimesEditor *testTimes = new TestTimesEditor(configuration, &window);
    SpecialFunctionsEditor *special = new SpecialFunctionsEditor(configuration, &window);

    Editors()
    {
        auto *layout = new QVBoxLayout(&window);
        for (QWidget *editor : std::initializer_list<QWidget *>{basic, subscribers, reactions, testTimes, special}) {
            // Each editor gets at least 620×120, or its size hint if larger. The reaction and
            // special editors get taller minimums below, so their rows and controls stay visible
            // and can be clicked.
            editor->setMinimumSize(editor->sizeHint().expandedTo(QSize(620, 120)));
            layout->addWidget(editor);
        }
        reactions->setMinimumHeight(420);
        special->setMinimumHeight(260);
        window.show();
        window.activateWindow();
        // Waits until the window is active so that focus and widget shortcuts work. A failure
        // returns from the constructor, and the test records it.
        QVERIFY(QTest::qWaitForWindowActive(&window));
    }

    template <typename T> T *find(const QString &name) const
    {
        // A missing name aborts the whole run with qFatal rather than returning null, so callers
        // use the result without checking it.
        T *control = window.findChild<T *>(name);
        if (!control)
            qFatal("no control %s", qPrintable(name));
        return control;
    }

    const ModuleConfig &values() const { return configuration.values(); }
    QTableView *grid() const { return find<QTableView>(QStringLiteral("Grid1")); }

    // Subscribers 1 to 8 map to tab indexes 0 to 7.
    void chooseTab(int subscriber) { find<QTabBar>(QStringLiteral("Tab1"))->setCurrentIndex(subscriber - 1); }

    // After selectAll, typing replaces the whole text. An empty string would send no keys, so
    // Backspace deletes the selection instead.
    void retype(const QString &name, const QString &typed)
    {
        QLineEdit *field = find<QLineEdit>(name);
        field->setFocus();
        field->selectAll();
        if (typed.isEmpty())
            QTest::keyClick(field, Qt::Key_Backspace);
        else
            QTest::keyClicks(field, typed);
    }

    // Row 1 is model row 0. The centre of its column-1 cell keeps the click inside the row.
    QPoint rowCentre(int row) const { return grid()->visualRect(grid()->model()->index(row - 1, 1)).center(); }

    void clickRow(int row) { QTest::mouseClick(grid()->viewport(), Qt::LeftButton, {}, rowCentre(row)); }

    // A right click: the press and release, then the context-menu request
    // the platform makes of it.
    QMenu *rightClickRow(int row)
    {
        QTest::mouseClick(grid()->viewport(), Qt::RightButton, {}, rowCentre(row));
        QContextMenuEvent request(QContextMenuEvent::Mouse, rowCentre(row), grid()->viewport()->mapToGlobal(rowCentre(row)));
        QCoreApplication::sendEvent(grid()->viewport(), &request);
        // The menu is found by its object name after the request has been handled.
        return find<QMenu>(QStringLiteral("dele"));
    }

    // pickListItem does the choosing; if it returns false, the test fails.
    void pick(const QString &listName, const QString &item) { QVERIFY(pickListItem(find<QComboBox>(listName), item)); }

    QString cell(int row, int column) const { return configuration.grid().cell(row, column); }

    // Fills one row through Configuration, not the widgets: the event at eventPosition in the
    // list, reaction 1, and the addressee at index subscriber - 1 with that entry's text. For
    // example, fillRow(2, 0, 3) puts the first event and the third addressee in row 2.
    void fillRow(int row, int eventPosition, int subscriber, const QString &sms = QString())
    {
        configuration.chooseEvent(row, eventPosition);
        configuration.chooseReaction(row, 1);
        configuration.chooseAddressee(row, subscriber - 1, configuration.addresseeList().at(subscriber - 1));
        configuration.editSmsText(row, sms);
    }
};

} // namespace

class EditorsTest : public QObject {
    Q_OBJECT

private slots:
    void subscriberNumberFollowsRules_data();
    void subscriberNumberFollowsRules();
    void repeatCountOfZeroKeepsSpinnerUntilItSteps();
    void tabsKeepTheirOwnValues();
    void emptyStoredValueIsShownAndStoredAsDefault();
    void phoneNumberRewritesAddresseeCells();

    void specialNumberFollowsRules_data();
    void specialNumberFollowsRules();
    void bistableOutput3DisablesItsTime();
    void armingModeIsPickedByMouse();
    void hiddenControlsKeepShowingTheirValues();
    void testTimeBoxEnablesOnlyItsPicker();
    void loadedTestTimeEnablesItsPicker();

    void clickLoadsRowIntoEnabledEditors();
    void editorsWriteCellAndEntry();
    void arrowKeysAndRightClickDoNotSelect();
    void deletionRemovesLastClickedRow_data();
    void deletionRemovesLastClickedRow();
    void nothingIsDeletedWithoutSelectedRow();
    void smsTextStopsAt56Characters();
    void addresseeListIsRebuiltOnFocus();
    void resetDropsChoicesButKeepsSelectedRow();

    void freeTextDropsLineBreaksAndTabs_data();
    void freeTextDropsLineBreaksAndTabs();
};

// number selects one of three numeric fields. 0, 1 and 2 map to Text2, Text3, Text4 and UpDown1,
// UpDown2, UpDown3, and storedOf lists clipSeconds, pauseSeconds and repeatCount in the same
// order.
void EditorsTest::subscriberNumberFollowsRules_data()
{
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<int>("spinnerValue");

    // 75 is above the limit, so 60 is shown, stored and given to the spinner.
    QTest::newRow("above 60 is cut") << 0 << "75" << "60" << 60;
    QTest::newRow("leading zeros dropped") << 0 << "007" << "7" << 7;
    // Emptying the pause field shows and stores "0".
    QTest::newRow("emptied pause shows 0") << 1 << "" << "0" << 0;
    // Text that is not a number is kept as typed and stored, while the spinner keeps its value of
    // 3.
    QTest::newRow("no number in repeat count") << 2 << "x" << "x" << 3;
}

void EditorsTest::subscriberNumberFollowsRules()
{
    QFETCH(int, number);
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    QFETCH(int, spinnerValue);
    // For example, number 2 gives Text4 and UpDown3.
    const QString field = QStringLiteral("Text%1").arg(number + 2);
    const QString spinner = QStringLiteral("UpDown%1").arg(number + 1);
    const auto storedOf = [](const Subscriber &subscriber) {
        return QStringList{subscriber.clipSeconds, subscriber.pauseSeconds, subscriber.repeatCount};
    };
    Editors editors;
    editors.chooseTab(2);

    editors.retype(field, typed);

    QCOMPARE(editors.find<QLineEdit>(field)->text(), shown);
    QCOMPARE(editors.find<QSpinBox>(spinner)->value(), spinnerValue);
    QCOMPARE(storedOf(editors.values().subscriber(2)).at(number), shown);
    // Subscriber 1 still equals a default Subscriber, so edits made on tab 2 did not reach another
    // subscriber.
    QCOMPARE(storedOf(editors.values().subscriber(1)), storedOf(Subscriber()));
}

// Without chooseTab, the edits land on subscriber 8, as the stored value read here shows. The
// typed 0 is stored, but the spinner stays at 3. Stepping up therefore goes from 3 to 4, not from
// 0 to 1, and writes "4" back to the field and the value.
void EditorsTest::repeatCountOfZeroKeepsSpinnerUntilItSteps()
{
    Editors editors;
    editors.retype(QStringLiteral("Text4"), QStringLiteral("0"));
    QCOMPARE(editors.values().subscriber(8).repeatCount, QStringLiteral("0"));
    QSpinBox *spinner = editors.find<QSpinBox>(QStringLiteral("UpDown3"));
    QCOMPARE(spinner->value(), 3);

    spinner->stepUp();

    QCOMPARE(editors.find<QLineEdit>(QStringLiteral("Text4"))->text(), QStringLiteral("4"));
    QCOMPARE(editors.values().subscriber(8).repeatCount, QStringLiteral("4"));
}

// Values typed on tab 5 must not show on tab 6, which keeps its defaults, and must come back when
// tab 5 is chosen again. The click on Check5 turns subscriber 5's options from "00000000" into
// "00000001".
void EditorsTest::tabsKeepTheirOwnValues()
{
    Editors editors;
    editors.chooseTab(5);
    editors.retype(QStringLiteral("Text1"), QStringLiteral("+48111222333"));
    editors.retype(QStringLiteral("Text2"), QStringLiteral("12"));
    editors.find<QCheckBox>(QStringLiteral("Check5"))->click();

    editors.chooseTab(6);
    QCOMPARE(editors.find<QLineEdit>(QStringLiteral("Text1"))->text(), QStringLiteral("+48"));
    QCOMPARE(editors.find<QLineEdit>(QStringLiteral("Text2"))->text(), QStringLiteral("30"));
    QVERIFY(!editors.find<QCheckBox>(QStringLiteral("Check5"))->isChecked());
    QCOMPARE(editors.values().subscriber(6).options, QStringLiteral("00000000"));

    editors.chooseTab(5);
    QCOMPARE(editors.find<QLineEdit>(QStringLiteral("Text1"))->text(), QStringLiteral("+48111222333"));
    QCOMPARE(editors.find<QLineEdit>(QStringLiteral("Text2"))->text(), QStringLiteral("12"));
    QVERIFY(editors.find<QCheckBox>(QStringLiteral("Check5"))->isChecked());
    QCOMPARE(editors.values().subscriber(5).options, QStringLiteral("00000001"));
}

// Empty stored values are not shown as empty. Choosing the tab shows "30" and "+48" and writes
// them back into subscriber 4.
void EditorsTest::emptyStoredValueIsShownAndStoredAsDefault()
{
    Editors editors;
    editors.configuration.edit([](ModuleConfig &values) {
        values.subscriber(4).clipSeconds.clear();
        values.subscriber(4).phoneNumber.clear();
    });

    editors.chooseTab(4);

    QCOMPARE(editors.find<QLineEdit>(QStringLiteral("Text2"))->text(), QStringLiteral("30"));
    QCOMPARE(editors.values().subscriber(4).clipSeconds, QStringLiteral("30"));
    QCOMPARE(editors.values().subscriber(4).phoneNumber, QStringLiteral("+48"));
}

// Rows 2 and 5 go to subscriber 3 and row 6 to subscriber 4. Retyping subscriber 3's number
// rewrites only the cells of its rows, as "Ab3:" followed by the number.
void EditorsTest::phoneNumberRewritesAddresseeCells()
{
    Editors editors;
    editors.fillRow(2, 0, 3);
    editors.fillRow(5, 1, 3);
    editors.fillRow(6, 1, 4);
    editors.chooseTab(3);

    editors.retype(QStringLiteral("Text1"), QStringLiteral("+48600700800"));
    QCOMPARE(editors.cell(2, ReactionGrid::AddresseeColumn), QStringLiteral("Ab3:+48600700800"));
    QCOMPARE(editors.cell(5, ReactionGrid::AddresseeColumn), QStringLiteral("Ab3:+48600700800"));
    QCOMPARE(editors.cell(6, ReactionGrid::AddresseeColumn), QStringLiteral("Ab4:+48"));

    // An emptied number is stored empty and the cells show "Ab3:" alone. Yet once the list is
    // rebuilt on focus, its third entry reads "Ab3:+48".
    editors.retype(QStringLiteral("Text1"), QString());
    QCOMPARE(editors.values().subscriber(3).phoneNumber, QString());
    QCOMPARE(editors.cell(2, ReactionGrid::AddresseeColumn), QStringLiteral("Ab3:"));
    editors.clickRow(2);
    editors.find<QComboBox>(QStringLiteral("Combo3"))->setFocus();
    QCOMPARE(editors.find<QComboBox>(QStringLiteral("Combo3"))->itemText(2), QStringLiteral("Ab3:+48"));
}

// All rows type into Text10, which holds maxEventsPerHour, and check UpDown6 beside it.
void EditorsTest::specialNumberFollowsRules_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<int>("spinnerValue");

    QTest::newRow("above 255 is cut") << "300" << "255" << 255;
    // A typed 0 is shown and stored, but the spinner stays at 30.
    QTest::newRow("zero stays, spinner keeps") << "0" << "0" << 30;
    QTest::newRow("in range") << "120" << "120" << 120;
}

void EditorsTest::specialNumberFollowsRules()
{
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    QFETCH(int, spinnerValue);
    Editors editors;

    editors.retype(QStringLiteral("Text10"), typed);

    QCOMPARE(editors.find<QLineEdit>(QStringLiteral("Text10"))->text(), shown);
    QCOMPARE(editors.find<QSpinBox>(QStringLiteral("UpDown6"))->value(), spinnerValue);
    QCOMPARE(editors.values().special.maxEventsPerHour, shown);

    // Stepping down starts from the spinner's value, not the typed text. After typing "0", the
    // spinner goes from 30 to 29 and "29" replaces the stored "0".
    editors.find<QSpinBox>(QStringLiteral("UpDown6"))->stepDown();
    QCOMPARE(editors.values().special.maxEventsPerHour, QString::number(spinnerValue - 1));
}

// Choosing "bistabilny" stores out3Mode 0 and disables the output's time field and spinner.
// Choosing "monostabilny" stores 1 and enables them again.
void EditorsTest::bistableOutput3DisablesItsTime()
{
    Editors editors;
    QComboBox *mode = editors.find<QComboBox>(QStringLiteral("Combo7"));
    QCOMPARE(mode->currentText(), QStringLiteral("monostabilny"));

    editors.pick(QStringLiteral("Combo7"), QStringLiteral("bistabilny"));
    QCOMPARE(editors.values().special.out3Mode, 0);
    QVERIFY(!editors.find<QLineEdit>(QStringLiteral("Text9"))->isEnabled());
    QVERIFY(!editors.find<QSpinBox>(QStringLiteral("UpDown5"))->isEnabled());

    editors.pick(QStringLiteral("Combo7"), QStringLiteral("monostabilny"));
    QCOMPARE(editors.values().special.out3Mode, 1);
    QVERIFY(editors.find<QLineEdit>(QStringLiteral("Text9"))->isEnabled());
    QVERIFY(editors.find<QSpinBox>(QStringLiteral("UpDown5"))->isEnabled());
}

// Picked with the mouse, "Brak masy" stores in8Mode 2 and "Impulsem masy" stores 0.
void EditorsTest::armingModeIsPickedByMouse()
{
    Editors editors;
    editors.pick(QStringLiteral("Combo4"), QStringLiteral("Brak masy"));
    QCOMPARE(editors.values().special.in8Mode, 2);
    editors.pick(QStringLiteral("Combo4"), QStringLiteral("Impulsem masy"));
    QCOMPARE(editors.values().special.in8Mode, 0);
    QCOMPARE(editors.find<QComboBox>(QStringLiteral("Combo4"))->currentText(), QStringLiteral("Impulsem masy"));
}

// After hideUnofferedControls, the listed controls are hidden but Text10 stays visible. Changes
// made through the Configuration still reach the hidden controls.
void EditorsTest::hiddenControlsKeepShowingTheirValues()
{
    Editors editors;
    editors.special->hideUnofferedControls();
    for (const char *name : {"Check3", "Combo5", "Combo6", "Combo7", "Combo8", "Text8", "Text9", "UpDown4", "UpDown5"})
        QVERIFY2(!editors.find<QWidget>(QLatin1String(name))->isVisible(), name);
    QVERIFY(editors.find<QWidget>(QStringLiteral("Text10"))->isVisible());

    editors.configuration.typeSpecialNumber(Configuration::SpecialNumber::Out2Time, QStringLiteral("45"));
    editors.configuration.edit([](ModuleConfig &values) { values.special.loudMode = 1; });

    QCOMPARE(editors.find<QLineEdit>(QStringLiteral("Text8"))->text(), QStringLiteral("45"));
    QCOMPARE(editors.find<QSpinBox>(QStringLiteral("UpDown4"))->value(), 45);
    QVERIFY(editors.find<QCheckBox>(QStringLiteral("Check3"))->isChecked());
}

// Slot 2 pairs Check6_2 with DTPicker1_2 and testTimes[2]. Checking it enables that picker only;
// the other seven pickers, slots 0 to 7, stay disabled.
void EditorsTest::testTimeBoxEnablesOnlyItsPicker()
{
    Editors editors;
    QTimeEdit *pickerC = editors.find<QTimeEdit>(QStringLiteral("DTPicker1_2"));
    QVERIFY(!pickerC->isEnabled());

    editors.find<QCheckBox>(QStringLiteral("Check6_2"))->click();
    QVERIFY(pickerC->isEnabled());
    for (int slot : {0, 1, 3, 4, 5, 6, 7})
        QVERIFY(!editors.find<QTimeEdit>(QStringLiteral("DTPicker1_%1").arg(slot))->isEnabled());
    QCOMPARE(editors.values().testTimes[2].enabled, 1);

    // Times are stored as "hh:mm:ss", so 7:45 becomes "07:45:00".
    pickerC->setTime(QTime(7, 45));
    QCOMPARE(editors.values().testTimes[2].time, QStringLiteral("07:45:00"));
    QCOMPARE(pickerC->maximumTime(), QTime(23, 59));

    // Unchecking disables the picker and stores enabled 0, but the time is kept both in the picker
    // and in the stored value.
    editors.find<QCheckBox>(QStringLiteral("Check6_2"))->click();
    QVERIFY(!pickerC->isEnabled());
    QCOMPARE(pickerC->time(), QTime(7, 45));
    QCOMPARE(editors.values().testTimes[2].enabled, 0);
    QCOMPARE(editors.values().testTimes[2].time, QStringLiteral("07:45:00"));
}

// A loaded enabled value of 1 enables its picker and shows the time. A value of 2 shows the box
// partly checked and leaves the picker disabled.
void EditorsTest::loadedTestTimeEnablesItsPicker()
{
    Editors editors;
    editors.configuration.edit([](ModuleConfig &values) {
        values.testTimes[5] = {1, QStringLiteral("21:30:00")};
        values.testTimes[6] = {2, QStringLiteral("06:00:00")};
    });

    QVERIFY(editors.find<QTimeEdit>(QStringLiteral("DTPicker1_5"))->isEnabled());
    QCOMPARE(editors.find<QTimeEdit>(QStringLiteral("DTPicker1_5"))->time(), QTime(21, 30));
    QCOMPARE(editors.find<QCheckBox>(QStringLiteral("Check6_6"))->checkState(), Qt::PartiallyChecked);
    QVERIFY(!editors.find<QTimeEdit>(QStringLiteral("DTPicker1_6"))->isEnabled());
}

// The row editors stay disabled until a row is clicked. Row 4 holds event position 16, which shows
// as "Test o godz. A".
void EditorsTest::clickLoadsRowIntoEnabledEditors()
{
    Editors editors;
    editors.fillRow(4, 16, 2, QStringLiteral("test A"));
    for (const char *name : {"Combo1", "Combo2", "Combo3", "Text7"})
        QVERIFY2(!editors.find<QWidget>(QLatin1String(name))->isEnabled(), name);

    // The focus is moved to Combo3 before row 4 is clicked, and after the click it must be on the
    // grid.
    editors.clickRow(1);
    editors.find<QComboBox>(QStringLiteral("Combo3"))->setFocus();
    editors.clickRow(4);

    QCOMPARE(editors.reactions->selectedRow(), 4);
    QCOMPARE(editors.find<QComboBox>(QStringLiteral("Combo1"))->currentText(), QStringLiteral("Test o godz. A"));
    QCOMPARE(editors.find<QComboBox>(QStringLiteral("Combo2"))->currentText(), QStringLiteral("SMS"));
    QCOMPARE(editors.find<QComboBox>(QStringLiteral("Combo3"))->currentText(), QStringLiteral("Ab2:+48"));
    QCOMPARE(editors.find<QLineEdit>(QStringLiteral("Text7"))->text(), QStringLiteral("test A"));
    for (const char *name : {"Combo1", "Combo2", "Combo3", "Text7"})
        QVERIFY2(editors.find<QWidget>(QLatin1String(name))->isEnabled(), name);
    QVERIFY(editors.grid()->hasFocus());

    // Row 9 is empty: both combo boxes show nothing, the text field is empty, and its event code
    // is "0".
    editors.clickRow(9);
    QCOMPARE(editors.find<QComboBox>(QStringLiteral("Combo1"))->currentIndex(), -1);
    QCOMPARE(editors.find<QComboBox>(QStringLiteral("Combo3"))->currentIndex(), -1);
    QCOMPARE(editors.find<QLineEdit>(QStringLiteral("Text7"))->text(), QString());
    QCOMPARE(editors.values().reaction(9).eventCode, QStringLiteral("0"));
}

// Each choice writes both the row's entry and its cell. For example, "CLIP+SMS" is stored as
// reaction code "4" and "Ab8:+48" as subscriber "8".
void EditorsTest::editorsWriteCellAndEntry()
{
    Editors editors;
    editors.clickRow(7);

    editors.pick(QStringLiteral("Combo1"), QStringLiteral("Pobudzenie Wej 5-zanik nap. 230V"));
    editors.pick(QStringLiteral("Combo2"), QStringLiteral("CLIP+SMS"));
    editors.pick(QStringLiteral("Combo3"), QStringLiteral("Ab8:+48"));
    editors.find<QLineEdit>(QStringLiteral("Text7"))->setFocus();
    QTest::keyClicks(editors.find<QLineEdit>(QStringLiteral("Text7")), QStringLiteral("Zanik 230V"));

    const ReactionEntry &entry = editors.values().reaction(7);
    QCOMPARE(entry.eventCode, QStringLiteral("25"));
    QCOMPARE(entry.reactionCode, QStringLiteral("4"));
    QCOMPARE(entry.subscriberNo, QStringLiteral("8"));
    QCOMPARE(entry.smsText, QStringLiteral("Zanik 230V"));
    QCOMPARE(editors.cell(7, ReactionGrid::EventColumn), QStringLiteral("Pobudzenie Wej 5-zanik nap. 230V"));
    QCOMPARE(editors.cell(7, ReactionGrid::ReactionColumn), QStringLiteral("CLIP+SMS"));
    QCOMPARE(editors.cell(7, ReactionGrid::AddresseeColumn), QStringLiteral("Ab8:+48"));
    QCOMPARE(editors.cell(7, ReactionGrid::SmsColumn), QStringLiteral("Zanik 230V"));
    QCOMPARE(editors.find<QComboBox>(QStringLiteral("Combo1"))->currentText(), QStringLiteral("Pobudzenie Wej 5-zanik nap. 230V"));
    QCOMPARE(editors.find<QComboBox>(QStringLiteral("Combo2"))->currentText(), QStringLiteral("CLIP+SMS"));
    QCOMPARE(editors.find<QComboBox>(QStringLiteral("Combo3"))->currentText(), QStringLiteral("Ab8:+48"));
}

// Arrow keys move through the view without changing selectedRow.
void EditorsTest::arrowKeysAndRightClickDoNotSelect()
{
    Editors editors;
    editors.clickRow(3);
    QTest::keyClick(editors.grid(), Qt::Key_Down);
    QTest::keyClick(editors.grid(), Qt::Key_Down);
    QCOMPARE(editors.reactions->selectedRow(), 3);

    // The pop-up menu opens on a right click without moving the selection.
    QMenu *menu = editors.rightClickRow(10);
    QTRY_VERIFY(menu->isVisible());
    QCOMPARE(menu->actions().first()->text(), QStringLiteral("Usuń"));
    menu->close();
    QCOMPARE(editors.reactions->selectedRow(), 3);
    // Row 3 in selectedRow is row 2 in the selection model.
    QCOMPARE(editors.grid()->selectionModel()->selectedRows().size(), 1);
    QCOMPARE(editors.grid()->selectionModel()->selectedRows().first().row(), 2);
}

void EditorsTest::deletionRemovesLastClickedRow_data()
{
    QTest::addColumn<bool>("byMenu");
    QTest::newRow("Delete key") << false;
    QTest::newRow("menu item Usuń") << true;
}

// Row 1 is clicked last with the left button; the right click on row 5 does not change that.
// Either way of deleting must remove row 1, and the rows below move up by one.
void EditorsTest::deletionRemovesLastClickedRow()
{
    QFETCH(bool, byMenu);
    Editors editors;
    editors.fillRow(1, 0, 1, QStringLiteral("first"));
    editors.configuration.chooseReaction(2, 2); // no event: emptied by any deletion
    editors.fillRow(3, 1, 2, QStringLiteral("third"));
    editors.fillRow(64, 2, 3, QStringLiteral("last"));

    editors.clickRow(1);
    editors.rightClickRow(5)->close();
    if (byMenu)
        editors.find<QAction>(QStringLiteral("usun"))->trigger();
    else
        QTest::keyClick(editors.grid(), Qt::Key_Delete);

    // Row 1 now holds what was row 2, which had no event, so it reads as empty.
    QCOMPARE(editors.values().reaction(1).eventCode, QStringLiteral("0"));
    QCOMPARE(editors.values().reaction(1).reactionCode, QStringLiteral("0"));
    QCOMPARE(editors.cell(1, ReactionGrid::ReactionColumn), QString());
    // What was row 3 is now row 2, with its text and event position 1, shown as "Rozbrojenie
    // -IN8". Row 64 moved to 63, and row 64 is left empty.
    QCOMPARE(editors.values().reaction(2).smsText, QStringLiteral("third"));
    QCOMPARE(editors.cell(2, ReactionGrid::EventColumn), QStringLiteral("Rozbrojenie -IN8"));
    QCOMPARE(editors.cell(63, ReactionGrid::SmsColumn), QStringLiteral("last"));
    QCOMPARE(editors.values().reaction(64).eventCode, QStringLiteral("0"));
    // Deletion clears the selection and disables the row editors.
    QCOMPARE(editors.reactions->selectedRow(), 0);
    QVERIFY(!editors.find<QWidget>(QStringLiteral("Combo1"))->isEnabled());
    QVERIFY(editors.grid()->selectionModel()->selectedRows().isEmpty());
}

// With no row selected, neither the Delete key nor the menu action removes anything, so row 1
// keeps event code "61".
void EditorsTest::nothingIsDeletedWithoutSelectedRow()
{
    Editors editors;
    editors.fillRow(1, 0, 1);
    editors.fillRow(2, 1, 1);
    editors.grid()->setFocus();
    QTest::keyClick(editors.grid(), Qt::Key_Delete);
    editors.find<QAction>(QStringLiteral("usun"))->trigger();
    QCOMPARE(editors.values().reaction(1).eventCode, QStringLiteral("61"));

    // The first Delete removes row 1 and row 2's "62" moves up. The selection is gone after that,
    // so the second Delete removes nothing.
    editors.clickRow(1);
    QTest::keyClick(editors.grid(), Qt::Key_Delete);
    QTest::keyClick(editors.grid(), Qt::Key_Delete);
    QCOMPARE(editors.values().reaction(1).eventCode, QStringLiteral("62"));
}

// Each character typed goes to the cell at once. Typing 60 more characters after the 5 of "Alarm"
// stops at 56 in all, so 51 of them are kept.
void EditorsTest::smsTextStopsAt56Characters()
{
    Editors editors;
    editors.clickRow(12);
    QLineEdit *sms = editors.find<QLineEdit>(QStringLiteral("Text7"));
    sms->setFocus();

    QTest::keyClicks(sms, QStringLiteral("Alarm"));
    QCOMPARE(editors.cell(12, ReactionGrid::SmsColumn), QStringLiteral("Alarm"));
    QTest::keyClicks(sms, QString(60, u'x'));

    QCOMPARE(sms->text().size(), 56);
    QCOMPARE(editors.values().reaction(12).smsText, sms->text());
    QCOMPARE(editors.cell(12, ReactionGrid::SmsColumn), sms->text());

    // The mouse resting on the field shows the whole text.
    QHelpEvent hover(QEvent::ToolTip, QPoint(2, 2), sms->mapToGlobal(QPoint(2, 2)));
    QCoreApplication::sendEvent(sms, &hover);
    QTRY_COMPARE(QToolTip::text(), sms->text());
}

// Combo3 is empty after the row is clicked. Focusing it rebuilds the list from the subscribers'
// numbers, giving 8 entries, with subscriber 2's new number at index 1. Nothing is chosen yet,
// because row 1 has no addressee.
void EditorsTest::addresseeListIsRebuiltOnFocus()
{
    Editors editors;
    QComboBox *addressees = editors.find<QComboBox>(QStringLiteral("Combo3"));
    editors.clickRow(1);
    QCOMPARE(addressees->count(), 0);

    editors.configuration.editPhoneNumber(2, QStringLiteral("+48501"));
    addressees->setFocus();
    QCOMPARE(addressees->count(), 8);
    QCOMPARE(addressees->itemText(1), QStringLiteral("Ab2:+48501"));
    QCOMPARE(addressees->currentIndex(), -1);

    editors.pick(QStringLiteral("Combo3"), QStringLiteral("Ab2:+48501"));
    QCOMPARE(addressees->currentText(), QStringLiteral("Ab2:+48501"));
    QCOMPARE(editors.cell(1, ReactionGrid::AddresseeColumn), QStringLiteral("Ab2:+48501"));
    QCOMPARE(editors.values().reaction(1).subscriberNo, QStringLiteral("2"));
}

// resetToDefaults clears the row editors but keeps row 5 selected with the editors enabled, so the
// next choice is still written to row 5.
void EditorsTest::resetDropsChoicesButKeepsSelectedRow()
{
    Editors editors;
    editors.fillRow(5, 3, 1, QStringLiteral("sms"));
    editors.clickRow(5);

    editors.configuration.resetToDefaults();

    QCOMPARE(editors.find<QComboBox>(QStringLiteral("Combo1"))->currentIndex(), -1);
    QCOMPARE(editors.find<QComboBox>(QStringLiteral("Combo2"))->currentIndex(), -1);
    QCOMPARE(editors.find<QLineEdit>(QStringLiteral("Text7"))->text(), QString());
    QCOMPARE(editors.reactions->selectedRow(), 5);
    QVERIFY(editors.find<QWidget>(QStringLiteral("Combo1"))->isEnabled());
    editors.pick(QStringLiteral("Combo1"), QStringLiteral("Uzbrojenie -IN8"));
    QCOMPARE(editors.values().reaction(5).eventCode, QStringLiteral("61"));
}

// Four free-text fields, each typed and pasted: eight rows.
void EditorsTest::freeTextDropsLineBreaksAndTabs_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<bool>("pasted");

    for (const char *field : {"Text1", "Text5", "Text6", "Text7"}) {
        QTest::addRow("%s typed", field) << QString::fromLatin1(field) << false;
        QTest::addRow("%s pasted", field) << QString::fromLatin1(field) << true;
    }
}

// Clicking row 1 first enables Text7. The Return and Enter keys and the inserted text's \r, \n and
// \t must all be dropped, leaving "abcdefg".
void EditorsTest::freeTextDropsLineBreaksAndTabs()
{
    QFETCH(QString, field);
    QFETCH(bool, pasted);
    Editors editors;
    editors.clickRow(1);
    QLineEdit *edit = editors.find<QLineEdit>(field);
    edit->setFocus();
    edit->clear();

    QTest::keyClicks(edit, QStringLiteral("ab"));
    const QString broken = QStringLiteral("c\r\nd\te\nf\r");
    if (pasted) {
        QGuiApplication::clipboard()->setText(broken);
        edit->paste();
    } else {
        QTest::keyClick(edit, Qt::Key_Return);
        QTest::keyClick(edit, Qt::Key_Enter);
        edit->insert(broken);
    }
    QTest::keyClicks(edit, QStringLiteral("g"));

    QCOMPARE(edit->text(), QStringLiteral("abcdefg"));
    const ModuleConfig &values = editors.values();
    // Text1 writes subscriber 8's number here, because no tab was chosen. The check only needs one
    // of the four stored strings to match, whichever field was edited.
    const QStringList stored{values.subscriber(8).phoneNumber, values.modulePassword, values.simPin,
                             values.reaction(1).smsText};
    QVERIFY(stored.contains(QStringLiteral("abcdefg")));
}

// Creates the QApplication and runs each private slot, data-driven ones once per row.
QTEST_MAIN(EditorsTest)
#include "tst_editors.moc"
