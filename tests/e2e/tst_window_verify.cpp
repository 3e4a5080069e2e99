/*
 * Drives "Programuj i sprawdź" through the main window against velmaro-emu, which various
 * arguments make hold other settings. startProgramAndVerify gets past the findings, new-password
 * and access-password dialogs, after which each test waits for the session to go idle with a box
 * shown. The tests check that one box carries both the confirmation and the comparison, which
 * passwords the module saw, that other commands are refused while the read-back runs, and that
 * programming leaves edits unsaved.
 */
#include "window_faults.h"

#include "line/communication_log.h"

#include <QTabBar>
#include <algorithm>

using namespace velmaro;
using namespace velmaro::faults;

namespace {

// Upper bound for the whole programming plus read-back, used by every wait on the session going
// idle.
constexpr int RunMs = 30000;
const QString Confirmed = QStringLiteral("Moduł potwierdził przyjęcie ustawień");
// The two lines that close every comparison, whatever the differences; each expected text appends
// them after the differences.
const QString LeftOut = QStringLiteral("Nie porównano: Hasło – moduł go nie odsyła\n"
                                           "Nie porównano: PIN – programowanie nie wysyła PIN-u");

// Ctrl+Shift+W as the user presses it, the checks passed and the access password given.
void startProgramAndVerify(WindowFixture &f)
{
    // The shortcut goes to whichever widget has focus, as a real key press would, before the
    // findings and new-password dialogs are passed.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_W, Qt::ControlModifier | Qt::ShiftModifier);
    f.passTheChecksBeforeProgramming();
    PasswordDialog *dialog = f.window->findChild<PasswordDialog *>();
    QVERIFY(dialog);
    QTest::keyClicks(dialog->findChild<QLineEdit *>(QStringLiteral("Text1")), AccessPassword);
    QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("Command1")), Qt::LeftButton);
}

// True only once the session is busy and the latest trace line belongs to "Odczyt", that is once
// the read-back phase has begun; an empty trace gives false.
bool readingBack(MainWindow &window)
{
    const QList<TraceLine> &trace = window.session().log().entries();
    return window.session().isBusy() && !trace.isEmpty() && trace.last().operation == u"Odczyt";
}

} // namespace

// "Programuj i sprawdź" (Ctrl+Shift+W) against velmaro-emu: the module is read
// back after it confirms, with the new password the programming gave it.
class WindowVerifyTest : public QObject {
    Q_OBJECT

private slots:
    void readBackTellsWhatTheModuleHolds_data();
    void readBackTellsWhatTheModuleHolds();
    void emptyNumberIsNoDifference();
    void readBackKeepsTheWindowBusy();
    void programmingLeavesEditsUnsaved();
};

void WindowVerifyTest::readBackTellsWhatTheModuleHolds_data()
{
    QTest::addColumn<QStringList>("emulatorArguments");
    QTest::addColumn<QString>("result");
    QTest::addColumn<QMessageBox::Icon>("icon");

    const QString sameSettings = QStringLiteral("Moduł zawiera dokładnie te ustawienia\n\n");
    // A module that stores everything as sent: no differences and an Information icon, while any
    // difference below turns the icon to Warning.
    QTest::newRow("sound module") << QStringList{} << sameSettings + LeftOut << QMessageBox::Information;
    QTest::newRow("one record stored wrongly")
        << QStringList{"--garble-record", "A08"}
        << "Moduł zawiera inne ustawienia niż wysłane – różnice: 1\n\n"
           "Abonent 8 – Ilość razy: wysłano „3”, moduł zawiera „4”\n" + LeftOut
        << QMessageBox::Warning;
    // A record the module drops shows up as the test time [E] being off, "wyłączony", instead of
    // the sent "23:05".
    QTest::newRow("one record lost")
        << QStringList{"--forget-record", "T05"}
        << "Moduł zawiera inne ustawienia niż wysłane – różnice: 1\n\n"
           "Czasy testów – [E]: wysłano „23:05”, moduł zawiera „wyłączony”\n" + LeftOut
        << QMessageBox::Warning;
    // "01" is the module's way of writing 1.
    QTest::newRow("reaction codes sent back with two digits")
        << QStringList{"--two-digit-reactions"} << sameSettings + LeftOut << QMessageBox::Information;
    // Programming never sends the PIN: it is no difference, and "Prześlij PIN" is named when it differs.
    QTest::newRow("module with the same PIN")
        << QStringList{"--pin", "4321"} << sameSettings + LeftOut << QMessageBox::Information;
    // Another PIN adds no difference to the count; only a note naming "Prześlij PIN" follows the
    // closing lines.
    QTest::newRow("module with another PIN")
        << QStringList{"--pin", "5555"}
        << sameSettings + LeftOut + QStringLiteral("; moduł ma inny PIN – ustawia go „Prześlij PIN”")
        << QMessageBox::Information;
}

void WindowVerifyTest::readBackTellsWhatTheModuleHolds()
{
    QFETCH(QStringList, emulatorArguments);
    QFETCH(QString, result);
    QFETCH(QMessageBox::Icon, icon);
    PortsFolder ports;
    WindowFixture f;
    f.window->setSetup({Port, 0, QString()});
    Emulator emulator(Port, emulatorArguments);
    QVERIFY(emulator.start());

    startProgramAndVerify(f);

    // One box: the confirmation and the check together.
    QTRY_VERIFY_WITH_TIMEOUT(!f.window->session().isBusy() && !f.messageBoxes().isEmpty(), RunMs);
    QCOMPARE(f.messageBoxes().size(), 1);
    QCOMPARE(f.messageBoxes().first()->text(), Confirmed + QStringLiteral("\n\n") + result);
    QCOMPARE(f.messageBoxes().first()->icon(), icon);
    emulator.stop();
    // Programmed with the access password, read back with the new one.
    const Commands received = emulator.receivedCommands();
    // The programming logs in with the access password, and "pass 9876" appears exactly once, from
    // the read-back logging in with the new module password the fixture set; the run ends with the
    // single GET.
    QCOMPARE(received.first(), QByteArray("pass 1234"));
    QCOMPARE(received.count("pass 9876"), 1);
    QCOMPARE(received.last(), QByteArray("GET"));
}

// Subscriber 6's number emptied on screen goes out as "+", which the module then holds.
void WindowVerifyTest::emptyNumberIsNoDifference()
{
    PortsFolder ports;
    WindowFixture f;
    f.window->setSetup({Port, 0, QString()});
    Emulator emulator(Port);
    QVERIFY(emulator.start());
    auto *tabs = f.control<QTabBar>(QStringLiteral("Tab1"));
    // The sixth tab holds subscriber 6, whose number field is then cleared with Ctrl+A and
    // Backspace as a user would.
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(5).center());
    auto *number = f.control<QLineEdit>(QStringLiteral("Text1"));
    number->setFocus();
    QTest::keyClick(number, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(number, Qt::Key_Backspace);
    // The emptied field reaches the configuration as an empty string before programming starts.
    QCOMPARE(f.values().subscriber(6).phoneNumber, QString());

    startProgramAndVerify(f);

    QTRY_VERIFY_WITH_TIMEOUT(!f.window->session().isBusy() && !f.messageBoxes().isEmpty(), RunMs);
    // Although the module is sent and then holds "+", the comparison counts no difference for an
    // empty number.
    QCOMPARE(f.messageBoxes().first()->text(),
             Confirmed + QStringLiteral("\n\nModuł zawiera dokładnie te ustawienia\n\n") + LeftOut);
}

void WindowVerifyTest::readBackKeepsTheWindowBusy()
{
    PortsFolder ports;
    WindowFixture f;
    f.window->setSetup({Port, 0, QString()});
    Emulator emulator(Port);
    QVERIFY(emulator.start());

    startProgramAndVerify(f);
    // The clicks below must land inside the read-back phase, not during the programming before it.
    QTRY_VERIFY_WITH_TIMEOUT(readingBack(*f.window), RunMs);
    // Command4 starts the clock read; while busy it must only put the busy text in Label25 and
    // open no box.
    QTest::mouseClick(f.control<QPushButton>(QStringLiteral("Command4")), Qt::LeftButton);
    QCOMPARE(f.control<QLabel>(QStringLiteral("Label25"))->text(),
             QStringLiteral("Trwa inna operacja z modułem - poczekaj na jej zakończenie!"));
    QVERIFY(f.messageBoxes().isEmpty());
    f.window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(f.window.get()));
    f.control(QStringLiteral("Text5"))->setFocus();
    // Label25 is cleared first, so the next comparison proves that Ctrl+R wrote the busy text
    // again.
    f.control<QLabel>(QStringLiteral("Label25"))->clear();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_R, Qt::ControlModifier);
    QCOMPARE(f.control<QLabel>(QStringLiteral("Label25"))->text(),
             QStringLiteral("Trwa inna operacja z modułem - poczekaj na jej zakończenie!"));
    QVERIFY(f.messageBoxes().isEmpty());
    // Neither refused command ended or replaced the read-back.
    QVERIFY(readingBack(*f.window));

    QTRY_VERIFY_WITH_TIMEOUT(!f.window->session().isBusy(), RunMs);
    QTRY_COMPARE(f.messageBoxes().size(), 1);
    QCOMPARE(f.messageBoxes().first()->text(),
             Confirmed + QStringLiteral("\n\nModuł zawiera dokładnie te ustawienia\n\n") + LeftOut);
    emulator.stop();
    // Neither the clock nor a second read went out.
    const Commands received = emulator.receivedCommands();
    QCOMPARE(received.count("U"), 0);
    QCOMPARE(received.count("GET"), 1);
    // The read-back is in the window's trace, under the same port's log.
    const QList<TraceLine> &trace = f.window->session().log().entries();
    // The trace records the sent command with its CR, so the match includes "\r".
    QVERIFY(std::any_of(trace.begin(), trace.end(),
                        [](const TraceLine &line) { return line.sent && line.text == u"GET\r"; }));
}

// The module got the edit, the file did not: the window still says so, and
// quitting still asks.
void WindowVerifyTest::programmingLeavesEditsUnsaved()
{
    PortsFolder ports;
    WindowFixture f;
    f.window->setSetup({Port, 0, QString()});
    Emulator emulator(Port);
    QVERIFY(emulator.start());
    // The PIN field gets a new value and focus then leaves it, after which the title's leading '*'
    // marks the configuration as modified.
    auto *pin = f.control<QLineEdit>(QStringLiteral("Text6"));
    pin->setFocus();
    pin->selectAll();
    QTest::keyClicks(pin, QStringLiteral("8765"));
    f.control(QStringLiteral("Text5"))->setFocus();
    QVERIFY(f.window->windowTitle().startsWith(u'*'));

    startProgramAndVerify(f);
    QTRY_VERIFY_WITH_TIMEOUT(!f.window->session().isBusy() && !f.messageBoxes().isEmpty(), RunMs);
    QVERIFY(f.messageBoxes().first()->text().startsWith(Confirmed));
    // Return closes the result box, leaving the window to show its state after programming.
    QTest::keyClick(f.messageBoxes().first(), Qt::Key_Return);
    QTRY_VERIFY(f.messageBoxes().isEmpty());
    // A confirmed programming does not count as saving: the '*' stays.
    QVERIFY(f.window->windowTitle().startsWith(u'*'));

    f.window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(f.window.get()));
    f.control(QStringLiteral("Text5"))->setFocus();
    // Ctrl+Q must ask to save because of the unsaved edit; Escape cancels the question and the
    // window stays open.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Q, Qt::ControlModifier);
    QTRY_COMPARE(f.messageBoxes().size(), 1);
    QCOMPARE(f.messageBoxes().first()->text(), QStringLiteral("Zapisać zmiany?"));
    QTest::keyClick(f.messageBoxes().first(), Qt::Key_Escape);
    QTRY_VERIFY(f.messageBoxes().isEmpty());
    QVERIFY(f.window->isVisible());
}

// Runs the tests unless VELMARO_HOLD_PORT is set, in which case the program only holds that port
// for another test.
FAULTS_TEST_MAIN(WindowVerifyTest)
#include "tst_window_verify.moc"
