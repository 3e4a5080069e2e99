/*
 * Checks that the signal window, chosen from the menu after velmaro-emu confirmed a read or a
 * programming of the same run, shows its reading in Label3, raises no message box and sends "g"
 * last.
 */
#include "window_faults.h"

#include "line/communication_log.h"
#include "windows/signal_window.h"

using namespace velmaro;
using namespace velmaro::faults;

// The signal window as the installer meets it: opened after other
// operations of the same run, against velmaro-emu.
class WindowSignalTest : public QObject {
    Q_OBJECT

private slots:
    void answersAfterAnotherOperation_data();
    void answersAfterAnotherOperation();
};

void WindowSignalTest::answersAfterAnotherOperation_data()
{
    QTest::addColumn<Qt::Key>("operation");
    // Each row names the Ctrl+key of the first operation: R reads, while W programs and so also
    // passes the checks before programming.
    QTest::newRow("after a read") << Qt::Key_R;
    QTest::newRow("after a programming") << Qt::Key_W;
}

// Installers read or program first, then place the antenna.
void WindowSignalTest::answersAfterAnotherOperation()
{
    QFETCH(Qt::Key, operation);
    PortsFolder ports;
    WindowFixture f;
    f.window->setSetup({Port, 31, QString()});
    Emulator module(Port, {QStringLiteral("--signal"), QStringLiteral("20")});
    QVERIFY(module.start());

    // The spy exists before the operation starts, so its finished signal cannot be missed.
    QSignalSpy finished(&f.window->session(), &ModuleSession::finished);
    f.startWithPassword(operation);
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 20000);
    QCOMPARE(finished.first().first().value<OperationReport>().outcome, Outcome::Confirmed);
    // The first operation's box is closed and the main window made active again, so the menu
    // choice reaches that window.
    f.closeMessageBoxes();
    f.window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(f.window.get()));

    f.chooseFromMenu("narzedzia", "pwr");
    SignalWindow *window = nullptr;
    // The assignment sits inside the retried condition, so it is taken again until the window
    // appears.
    QTRY_VERIFY((window = f.shown<SignalWindow>()));
    auto *value = window->findChild<QLabel *>(QStringLiteral("Label3"));
    QTRY_COMPARE_WITH_TIMEOUT(value->text(), QStringLiteral("0,645161290322581"), 5000);
    QVERIFY2(f.messageBoxes().isEmpty(), qPrintable(f.window->session().log().text()));
    QCOMPARE(module.receivedCommands().last(), QByteArray("g"));
}

FAULTS_TEST_MAIN(WindowSignalTest)
#include "tst_window_signal.moc"
