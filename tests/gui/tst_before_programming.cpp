/*
 * Checks what happens after Ctrl+W and before the module is programmed, driving the main window
 * through the Fixture below. With nothing to report, programming goes straight to the access
 * password. With findings, a FindingsDialog lists them. Its "Popraw" button returns focus to the
 * control at fault, and its program button goes on to the access password. A changed module
 * password brings up NewPasswordDialog, which must be confirmed by retyping before the access
 * password is asked. The first three tests end with endProgramming, so no session is left busy
 * when they return.
 */
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include "app/main_window.h"
#include "editors/reaction_editor.h"
#include "support/main_window_fixture.h"
#include "operations/module_session.h"
#include "windows/findings_dialog.h"
#include "windows/new_password_dialog.h"
#include "windows/password_dialog.h"

using namespace velmaro;

using Change = std::function<void(ModuleConfig &)>;
// Lets QTest data columns hold a std::function. Each data row can then carry its own edit of the
// configuration; without this, addColumn<Change> would not compile.
Q_DECLARE_METATYPE(Change)

namespace {

// The main window in a folder of its own, with subscriber 1 and one SMS
// reaction to it: settings the check has nothing to say about.
struct Fixture : MainWindowFixture {
    Fixture()
    {
        // Subscriber 1 gets a full number and reaction 1 a complete SMS entry, so the check starts
        // with nothing to report. Each test that wants a finding changes these values or adds
        // others afterwards.
        window->configuration().edit([](ModuleConfig &values) {
            values.subscriber(1).phoneNumber = QStringLiteral("+48601234567");
            values.reaction(1) = {QStringLiteral("21"), QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("Alarm")};
        });
        show();
    }

    // Sends the shortcut to whatever holds the focus, as a user pressing it would. Callers set the
    // focus on Text5 first.
    void pressCtrlW() { QTest::keyClick(QApplication::focusWidget(), Qt::Key_W, Qt::ControlModifier); }

    // Programming has begun: it asks for the access password first.
    bool programmingAsksForAccess() const { return shown<PasswordDialog>() != nullptr; }

    // Rejecting the access password dialog stops programming. QTRY_VERIFY then keeps the event
    // loop running until the session is no longer busy. With no dialog shown, it only waits.
    void endProgramming()
    {
        if (PasswordDialog *dialog = shown<PasswordDialog>())
            dialog->reject();
        QTRY_VERIFY(!window->session().isBusy());
    }
};

void click(QWidget *button)
{
    // A failed check here returns from this helper only; the test records the failure and carries
    // on.
    QVERIFY(button && button->isEnabled());
    QTest::mouseClick(button, Qt::LeftButton);
}

// The named control that has the focus, or holds the part that has it.
QString focusedName()
{
    const QWidget *focused = QApplication::focusWidget();
    // Walks up through unnamed inner widgets, such as a combo box's line edit, to the named
    // control. It gives an empty string when there is no focus or no named ancestor.
    while (focused && focused->objectName().isEmpty())
        focused = focused->parentWidget();
    return focused ? focused->objectName() : QString();
}

// Joins columns 0 and 1 of each row with '|', so a row reads like the "listed" data, e.g.
// "błąd|Abonent 2 – Numer telefonu". Every row is expected to have both items.
QStringList tableFields(const QTableWidget *table)
{
    QStringList rows;
    for (int row = 0; row < table->rowCount(); ++row)
        rows << table->item(row, 0)->text() + u'|' + table->item(row, 1)->text();
    return rows;
}

} // namespace

// What stands between the settings on screen and the module: the check's
// findings and, for a new module password, typing it once more.
class BeforeProgrammingTest : public QObject {
    Q_OBJECT

private slots:
    void cleanSettingsGoStraightToTheAccessPassword();
    void findingsDecide_data();
    void findingsDecide();
    void newPasswordMustBeTypedAgain();
    void newPasswordWithAControlCharacterCannotBeConfirmed();
};

// With only the Fixture's settings, Ctrl+W must skip the findings dialog and ask for the access
// password at once.
void BeforeProgrammingTest::cleanSettingsGoStraightToTheAccessPassword()
{
    Fixture f;
    f.control(QStringLiteral("Text5"))->setFocus();
    f.pressCtrlW();
    QVERIFY(!f.shown<FindingsDialog>());
    QVERIFY(f.programmingAsksForAccess());
    f.endProgramming();
}

void BeforeProgrammingTest::findingsDecide_data()
{
    QTest::addColumn<QString>("phoneNumber");  // typed on tab "Abonent 2"; empty: not typed
    QTest::addColumn<Change>("change");
    QTest::addColumn<QStringList>("listed");
    QTest::addColumn<QString>("programCaption");
    QTest::addColumn<QString>("defaultButton");
    QTest::addColumn<QString>("count");
    // Where "Popraw" leads: the control, and the subscriber tab or reaction row shown.
    QTest::addColumn<QString>("focused");
    // For Text1 this is the subscriber whose tab must be current (tab index + 1); for Text7 it is
    // the selected reaction row; 0 means neither is compared.
    QTest::addColumn<int>("shown");

    const Change none = [](ModuleConfig &) {};
    // A number with blanks and hyphens is an error. Rows with an error expect the caption
    // "Programuj mimo to" and the "Popraw" button as default. Rows with only warnings keep
    // "Programuj" and make the program button the default.
    QTest::newRow("phone number typed with blanks")
        << "+48 512-345-678" << none
        << QStringList{"błąd|Abonent 2 – Numer telefonu"} << "Programuj mimo to" << "fix"
        << "Błędy: 1, ostrzeżenia: 0" << "Text1" << 2;
    QTest::newRow("SMS reaction without text")
        << QString() << Change([](ModuleConfig &v) { v.reaction(1).smsText.clear(); })
        << QStringList{"ostrzeżenie|Reakcja 1 – Treść SMS"} << "Programuj" << "program"
        << "Błędy: 0, ostrzeżenia: 1" << "Text7" << 1;
    // Two findings at once: subscriber 2's number is an error, and reaction 1 with subscriber "0"
    // is a warning. The count label must report one of each.
    QTest::newRow("error and warning")
        << "601234567" << Change([](ModuleConfig &v) { v.reaction(1).subscriberNo = QStringLiteral("0"); })
        << QStringList{"błąd|Abonent 2 – Numer telefonu", "ostrzeżenie|Reakcja 1 – CLIP / SMS do"}
        << "Programuj mimo to" << "fix" << "Błędy: 1, ostrzeżenia: 1" << "Text1" << 2;
    // "Popraw" leads past a warning listed first to the error.
    QTest::newRow("warning listed before the error")
        << "+48 512-345-678" << Change([](ModuleConfig &v) { v.testTimes[1] = {1, QStringLiteral("12:00:00")}; })
        << QStringList{"ostrzeżenie|Czasy testów – [B]", "błąd|Abonent 2 – Numer telefonu"} << "Programuj mimo to"
        << "fix" << "Błędy: 1, ostrzeżenia: 1" << "Text1" << 2;
    // A finding far down the table: "Popraw" must leave reaction row 40 selected in the
    // ReactionEditor.
    QTest::newRow("SMS reaction far down the table")
        << QString() << Change([](ModuleConfig &v) {
               v.reaction(40) = {QStringLiteral("22"), QStringLiteral("1"), QStringLiteral("1"), QString()};
           })
        << QStringList{"ostrzeżenie|Reakcja 40 – Treść SMS"} << "Programuj" << "program"
        << "Błędy: 0, ostrzeżenia: 1" << "Text7" << 40;
    // testTimes[1] is reported as "[B]" and belongs to no tab or reaction row. So shown is 0, and
    // only the focus on its picker DTPicker1_1 is compared.
    QTest::newRow("test time no row reports")
        << QString() << Change([](ModuleConfig &v) { v.testTimes[1] = {1, QStringLiteral("12:00:00")}; })
        << QStringList{"ostrzeżenie|Czasy testów – [B]"} << "Programuj" << "program"
        << "Błędy: 0, ostrzeżenia: 1" << "DTPicker1_1" << 0;
}

void BeforeProgrammingTest::findingsDecide()
{
    QFETCH(QString, phoneNumber);
    QFETCH(Change, change);
    QFETCH(QStringList, listed);
    QFETCH(QString, programCaption);
    QFETCH(QString, defaultButton);
    QFETCH(QString, focused);
    QFETCH(int, shown);
    Fixture f;
    // The data row's change goes straight into the configuration, not through the widgets.
    f.window->configuration().edit(change);
    auto *tabs = f.control<QTabBar>(QStringLiteral("Tab1"));
    // The number is typed on subscriber 2's tab (index 1), and then tab 0 is chosen again.
    // "Popraw" must therefore switch back to tab 2 by itself, which the check on currentIndex
    // below confirms.
    if (!phoneNumber.isEmpty()) {
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center());
        f.typeInto(QStringLiteral("Text1"), phoneNumber, Typing::Replacing);
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(0).center());
    }
    // The shortcut needs a focused widget to receive it.
    f.control(QStringLiteral("Text5"))->setFocus();

    // "Popraw": back to the settings, nothing asked, nothing sent.
    for (const bool programAnyway : {false, true}) {
        f.pressCtrlW();
        FindingsDialog *dialog = f.shown<FindingsDialog>();
        QVERIFY(dialog);
        QCOMPARE(tableFields(dialog->findChild<QTableWidget *>(QStringLiteral("findings"))), listed);
        auto *program = dialog->findChild<QPushButton *>(QStringLiteral("program"));
        QCOMPARE(program->text(), programCaption);
        QVERIFY(dialog->findChild<QPushButton *>(defaultButton)->isDefault());
        // QTEST reads the expected text from the "count" column without a QFETCH.
        QTEST(dialog->findChild<QLabel *>(QStringLiteral("count"))->text(), "count");
        // Compact: one line a finding.
        auto *table = dialog->findChild<QTableWidget *>(QStringLiteral("findings"));
        // A row lower than two lines of the table's font means each finding takes one line.
        QVERIFY(table->rowHeight(0) < 2 * table->fontMetrics().height());
        QVERIFY(!f.programmingAsksForAccess());
        click(programAnyway ? program : dialog->findChild<QPushButton *>(QStringLiteral("fix")));
        // The dialog may close only after events are processed, so this polls until it is gone.
        QTRY_VERIFY(!f.shown<FindingsDialog>());
        QCOMPARE(f.programmingAsksForAccess(), programAnyway);
        if (programAnyway)
            break;
        QTRY_COMPARE(focusedName(), focused);
        if (focused == u"Text1")
            QCOMPARE(tabs->currentIndex() + 1, shown);
        if (focused == u"Text7")
            QCOMPARE(f.window->findChild<ReactionEditor *>()->selectedRow(), shown);
        // Restores the focus so the second Ctrl+W starts from the same control as the first.
        f.control(QStringLiteral("Text5"))->setFocus();
    }
    f.endProgramming();
}

// Typing into Text5 stores the module password at once, which the next line checks. That new
// password is what makes Ctrl+W open NewPasswordDialog before the access password.
void BeforeProgrammingTest::newPasswordMustBeTypedAgain()
{
    Fixture f;
    f.typeInto(QStringLiteral("Text5"), QStringLiteral("Kw7tz2"), Typing::Replacing);
    QCOMPARE(f.window->configuration().values().modulePassword, QStringLiteral("Kw7tz2"));

    // Cancelled: nothing is asked or sent.
    f.pressCtrlW();
    NewPasswordDialog *dialog = f.shown<NewPasswordDialog>();
    QVERIFY(dialog);
    QVERIFY(!f.programmingAsksForAccess());
    // Cancelling closes the dialog without starting programming. The password stays stored, so the
    // next Ctrl+W asks for it again.
    click(dialog->findChild<QPushButton *>(QStringLiteral("cancel")));
    QTRY_VERIFY(!f.shown<NewPasswordDialog>());
    QVERIFY(!f.programmingAsksForAccess());

    f.control(QStringLiteral("Text5"))->setFocus();
    f.pressCtrlW();
    dialog = f.shown<NewPasswordDialog>();
    QVERIFY(dialog);
    auto *repeated = dialog->findChild<QLineEdit *>(QStringLiteral("repeatedPassword"));
    auto *program = dialog->findChild<QPushButton *>(QStringLiteral("program"));
    auto *mismatch = dialog->findChild<QLabel *>(QStringLiteral("mismatch"));
    // The repeated password must be masked while typed.
    QCOMPARE(repeated->echoMode(), QLineEdit::Password);
    // "Kw7tz3" differs from the stored "Kw7tz2" only in its last character. The program button
    // must stay disabled, and the mismatch label must show its text.
    QTest::keyClicks(repeated, QStringLiteral("Kw7tz3"));
    QVERIFY(!program->isEnabled());
    QCOMPARE(mismatch->text(), QStringLiteral("Hasła się różnią."));
    // Enter on a mistyped password does not go on either.
    QTest::keyClick(repeated, Qt::Key_Return);
    QVERIFY(dialog->isVisible());
    QVERIFY(!f.programmingAsksForAccess());

    // Backspace then 2 turns the typed text into "Kw7tz2". It now matches, so the label empties
    // and the program button works.
    QTest::keyClick(repeated, Qt::Key_Backspace);
    QTest::keyClick(repeated, Qt::Key_2);
    QVERIFY(mismatch->text().isEmpty());
    click(program);
    QTRY_VERIFY(f.programmingAsksForAccess());
    f.endProgramming();
}

// Whatever the findings let through, such a password is never sent.
void BeforeProgrammingTest::newPasswordWithAControlCharacterCannotBeConfirmed()
{
    // Calls NewPasswordDialog::ask directly, with a bare owner widget in place of the main window.
    // The callback collects every answer given.
    QWidget owner;
    owner.show();
    QList<bool> answers;
    // The "\r" in this password is character code 13, which the message below names.
    NewPasswordDialog *dialog =
        NewPasswordDialog::ask(&owner, QStringLiteral("ab\rCLEAR"), [&answers](bool confirmed) { answers << confirmed; });
    auto *repeated = dialog->findChild<QLineEdit *>(QStringLiteral("repeatedPassword"));
    auto *program = dialog->findChild<QPushButton *>(QStringLiteral("program"));
    QCOMPARE(dialog->findChild<QLabel *>(QStringLiteral("mismatch"))->text(),
             QStringLiteral("Nowe hasło modułu zawiera znak sterujący (kod 13) - dozwolone są tylko znaki widoczne i "
                            "odstęp; nic nie wysłano do modułu."));
    // Both the repeat field and the program button are disabled from the start, so the password
    // cannot be confirmed at all.
    QVERIFY(!repeated->isEnabled());
    QVERIFY(!program->isEnabled());
    QTest::keyClick(dialog, Qt::Key_Return);
    // Return may do nothing or may reject the dialog, but it must never give a true answer.
    QVERIFY(answers.isEmpty() || answers == QList<bool>{false});
}

// Creates the QApplication and runs each private slot as a test, data-driven ones once per row.
QTEST_MAIN(BeforeProgrammingTest)
#include "tst_before_programming.moc"
