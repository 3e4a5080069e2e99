#include "window_faults.h"

using namespace velmaro;
using namespace velmaro::faults;

namespace {

// A sound read against the emulator, with room for a loaded machine.
constexpr int ReadMs = 20000;
const QString Finished = QStringLiteral("Moduł zakończył przesyłanie ustawień");

} // namespace

// Reading (Ctrl+R) in the window against a module that fails in every way it
// can: the settings on screen change only when the read completes.
class WindowReadFaultsTest : public QObject {
    Q_OBJECT

private slots:
    void readingSurvives_data();
    void readingSurvives();
};

void WindowReadFaultsTest::readingSurvives_data()
{
    addFaultColumns();
    addFirstCommandFaultRows();
    QTest::newRow("lost answer to pass")
        << QStringList{"--lose", "1"} << QString() << Outcome::Confirmed << "Velmaro" << Finished
        << QMessageBox::Information << "Zakończono!" << ReadMs + WatchdogMs << QList<int>{1, 1, 2};
    QTest::newRow("lost answer to GET")
        << QStringList{"--lose", "2"} << QString() << Outcome::Confirmed << "Velmaro" << Finished
        << QMessageBox::Information << "Zakończono!" << ReadMs + WatchdogMs << QList<int>{1, 2, 2};
    QTest::newRow("NOK to GET")
        << QStringList{"--nok-at", "2"} << QString() << Outcome::Refused << "Velmaro" << Refusal
        << QMessageBox::Critical << "Odmowa dostępu!" << 1000 << QList<int>{1, 2};
    QTest::newRow("ERR to GET")
        << QStringList{"--error-at", "2"} << QString() << Outcome::ModuleError << "Velmaro-Error"
        << "Moduł zwrócił błąd 042" << QMessageBox::Critical << "Błąd!" << 1000 << QList<int>{1, 2};
    QTest::newRow("junk lines before every OK")
        << QStringList{"--junk", "3"} << QString() << Outcome::Confirmed << "Velmaro" << Finished
        << QMessageBox::Information << "Zakończono!" << ReadMs << QList<int>{1, 2};
    // Every line after the first begins with the LF, so no record is taken
    // and the closing "OK" goes unrecognised; the watchdog measures the
    // silence after each answer.
    QTest::newRow("CR LF line ends")
        << QStringList{"--crlf"} << QString() << Outcome::NoAnswer << "Velmaro" << NoAnswer << QMessageBox::Warning
        << NoAnswerStatus << 3 * ReadMs << QList<int>{1, 2, 2, 2};
    QTest::newRow("cable unplugged at GET")
        << QStringList{"--unplug-after", "2"} << QString() << Outcome::Unplugged << "Velmaro" << Unplugged
        << QMessageBox::Critical << "Port odłączony!" << 1000 << QList<int>{1, 2};
    // The records come after 5000 junk lines and are lost with the lines
    // beyond the receive buffer: such an answer is not taken.
    QTest::newRow("answer of 5000 lines")
        << QStringList{} << HugeAnswer << Outcome::NoAnswer << "Velmaro" << NoAnswer << QMessageBox::Warning
        << NoAnswerStatus << 3 * WatchdogMs + 5000 << QList<int>{1, 2, 2, 2};
    QTest::newRow("100000 characters without CR")
        << QStringList{} << LongLine << Outcome::Confirmed << "Velmaro" << Finished << QMessageBox::Information
        << "Zakończono!" << WatchdogMs + 2000 << QList<int>{1, 2, 2};
}

void WindowReadFaultsTest::readingSurvives()
{
    runFault(Qt::Key_R, "GET", [](const ModuleConfig &) { return Commands{"pass 1234", "GET"}; });
}

FAULTS_TEST_MAIN(WindowReadFaultsTest)
#include "tst_window_read_faults.moc"
