#include "window_faults.h"

using namespace velmaro;
using namespace velmaro::faults;

namespace {

// The programming run of the fixture's configuration: 1 "pass", 2 "CLEAR",
// 3..10 "T01".."T08", 11 "O01", 12 "O02", 13 "E03", 14 "E10", 15..22
// "A01".."A08", 23 "Spass".
constexpr int LastCommand = 23;
constexpr int ClearWatchdogMs = 3000;
// A sound run against the emulator, with room for a loaded machine.
constexpr int RunMs = 12000;
const QString Confirmation = QStringLiteral("Moduł potwierdził przyjęcie ustawień");

} // namespace

// Programming (Ctrl+W) in the window against a module that fails in every
// way it can.
class WindowFaultsTest : public QObject {
    Q_OBJECT

private slots:
    void programmingSurvives_data();
    void programmingSurvives();
};

void WindowFaultsTest::programmingSurvives_data()
{
    addFaultColumns();
    addFirstCommandFaultRows();
    const auto lost = [](const char *name, int command, int watchdogMs) {
        QTest::newRow(name) << QStringList{"--lose", QString::number(command)} << QString() << Outcome::Confirmed
                            << "Velmaro" << Confirmation << QMessageBox::Information << "Zakończono!"
                            << RunMs + watchdogMs << sentCommands(LastCommand, command);
    };
    lost("lost answer to pass", 1, WatchdogMs);
    lost("lost answer to CLEAR", 2, ClearWatchdogMs);
    lost("lost answer to T03", 5, WatchdogMs);
    lost("lost answer to O01", 11, WatchdogMs);
    lost("lost answer to E10", 14, WatchdogMs);
    lost("lost answer to A04", 18, WatchdogMs);
    lost("lost answer to Spass", 23, WatchdogMs);

    QTest::newRow("NOK in the reaction table")
        << QStringList{"--nok-at", "14"} << QString() << Outcome::Refused << "Velmaro" << Refusal + Cleared
        << QMessageBox::Critical << "Odmowa dostępu!" << RunMs << sentCommands(14);
    QTest::newRow("ERR in the reaction table")
        << QStringList{"--error-at", "13"} << QString() << Outcome::ModuleError << "Velmaro-Error"
        << "Moduł zwrócił błąd 042" + Cleared << QMessageBox::Critical << "Błąd!" << RunMs << sentCommands(13);
    // The LF after each CR is part of the line end.
    QTest::newRow("CR LF line ends")
        << QStringList{"--crlf"} << QString() << Outcome::Confirmed << "Velmaro" << Confirmation
        << QMessageBox::Information << "Zakończono!" << RunMs << sentCommands(LastCommand);
    QTest::newRow("cable unplugged in the reaction table")
        << QStringList{"--unplug-after", "14"} << QString() << Outcome::Unplugged << "Velmaro" << Unplugged + Cleared
        << QMessageBox::Critical << "Port odłączony!" << RunMs << sentCommands(14);
    // No answer has that many lines: the operation ends the moment it
    // outgrows them.
    QTest::newRow("answer of 5000 lines")
        << QStringList{} << HugeAnswer << Outcome::OutOfStep << "Velmaro" << Flood << QMessageBox::Critical
        << OutOfStepStatus << 2000 << QList<int>{1};
    QTest::newRow("100000 characters without CR")
        << QStringList{} << LongLine << Outcome::Confirmed << "Velmaro" << Confirmation << QMessageBox::Information
        << "Zakończono!" << RunMs + WatchdogMs << sentCommands(LastCommand, 1);
}

void WindowFaultsTest::programmingSurvives()
{
    runFault(Qt::Key_W, "pass", [](const ModuleConfig &values) {
        return programmingSequence(values, {3, 10}, AccessPassword);
    });
}

FAULTS_TEST_MAIN(WindowFaultsTest)
#include "tst_window_faults.moc"
