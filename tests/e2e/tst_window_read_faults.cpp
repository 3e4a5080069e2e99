#include "window_faults.h"

#include <QComboBox>
#include <QTableView>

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
    void readRowsShowTheirReactions();
};

void WindowReadFaultsTest::readingSurvives_data()
{
    addFaultColumns();
    addFirstCommandFaultRows();
    // GET waits out the interval in which the lost copy could still be answered.
    QTest::newRow("lost answer to pass")
        << QStringList{"--lose", "1"} << QString() << Outcome::Confirmed << "Velmaro" << Finished
        << QMessageBox::Information << "Zakończono!" << ReadMs + 2 * WatchdogMs << QList<int>{1, 1, 2};
    QTest::newRow("lost answer to GET")
        << QStringList{"--lose", "2"} << QString() << Outcome::Confirmed << "Velmaro" << Finished
        << QMessageBox::Information << "Zakończono!" << ReadMs + WatchdogMs << QList<int>{1, 2, 2};
    QTest::newRow("NOK to GET")
        << QStringList{"--nok-at", "2"} << QString() << Outcome::Refused << "Velmaro" << Refusal
        << QMessageBox::Critical << "Odmowa dostępu!" << 1000 << QList<int>{1, 2};
    QTest::newRow("ERR to GET")
        << QStringList{"--error-at", "2"} << QString() << Outcome::ModuleError << "Velmaro-Error"
        << "Moduł zwrócił błąd 042" << QMessageBox::Critical << "Błąd!" << 1000 << QList<int>{1, 2};
    QTest::newRow("a clock lookalike before the records")
        << QStringList{"--flood", "2", "--junk-text", "2026/12/13 04:20:00"} << QString() << Outcome::Confirmed
        << "Velmaro" << Finished << QMessageBox::Information << "Zakończono!" << ReadMs << QList<int>{1, 2};
    // A line beginning "OK" closes the answer, here before any record came.
    QTest::newRow("an OK lookalike before the records")
        << QStringList{"--flood", "1", "--junk-text", "OKAY"} << QString() << Outcome::Incomplete << "Velmaro"
        << Finished + QStringLiteral(", ale brakuje 81 z 81 rekordów!") << QMessageBox::Warning << "Odczyt niepełny!"
        << ReadMs << QList<int>{1, 2};
    // The LF after each CR is part of the line end.
    QTest::newRow("CR LF line ends")
        << QStringList{"--crlf"} << QString() << Outcome::Confirmed << "Velmaro" << Finished
        << QMessageBox::Information << "Zakończono!" << ReadMs << QList<int>{1, 2};
    QTest::newRow("cable unplugged at GET")
        << QStringList{"--unplug-after", "2"} << QString() << Outcome::Unplugged << "Velmaro" << Unplugged
        << QMessageBox::Critical << "Port odłączony!" << 1000 << QList<int>{1, 2};
    // The records would come after 5000 junk lines: the read ends the moment
    // the answer outgrows an answer's lines.
    QTest::newRow("answer of 5000 lines")
        << QStringList{} << HugeAnswer << Outcome::OutOfStep << "Velmaro" << Flood << QMessageBox::Critical
        << OutOfStepStatus << 2000 << QList<int>{1, 2};
    QTest::newRow("100000 characters without CR")
        << QStringList{} << LongLine << Outcome::Confirmed << "Velmaro" << Finished << QMessageBox::Information
        << "Zakończono!" << WatchdogMs + 2000 << QList<int>{1, 2, 2};
}

void WindowReadFaultsTest::readingSurvives()
{
    runFault(Qt::Key_R, "GET", [](const ModuleConfig &) { return Commands{"pass 1234", "GET"}; });
}

// A sound read, for what it shows: the module sends each reaction code as
// one digit, and every row read back shows its caption in the grid and in
// the row's editor, while the free rows ("0") stay blank.
void WindowReadFaultsTest::readRowsShowTheirReactions()
{
    PortsFolder ports;
    WindowFixture f;
    f.window->setSetup({Port, 0, QString()});
    const QByteArray settings = readAnswer(f.values());
    QVERIFY(settings.contains("E03\t21\t3\t1\t"));
    BurstModule module(ports.linkPath(Port), [&](const QByteArray &command) {
        return command == "GET" ? settings : QByteArray("OK\r");
    });
    QVERIFY(module.isRunning());
    // Defaults on screen, with nothing unsaved to ask about before the read.
    f.window->configuration().resetToDefaults();
    f.window->configuration().markUnmodified();
    QSignalSpy finished(&f.window->session(), &ModuleSession::finished);

    f.startWithPassword(Qt::Key_R);

    QVERIFY(finished.wait(ReadMs));
    QCOMPARE(finished.first().first().value<OperationReport>().outcome, Outcome::Confirmed);
    f.closeMessageBoxes();
    auto *grid = f.control<QTableView>(QStringLiteral("Grid1"));
    const auto shown = [grid](int row) { return grid->model()->index(row - 1, ReactionGrid::ReactionColumn).data().toString(); };
    QCOMPARE(shown(3), QStringLiteral("SMS+CLIP"));
    QCOMPARE(shown(10), QStringLiteral("SMS"));
    QCOMPARE(shown(4), QString());
    QCOMPARE(f.values().reaction(3).reactionCode, QStringLiteral("3"));

    const QPoint row3 = grid->visualRect(grid->model()->index(2, ReactionGrid::EventColumn)).center();
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, row3);
    QCOMPARE(f.control<QComboBox>(QStringLiteral("Combo2"))->currentText(), QStringLiteral("SMS+CLIP"));
    QCOMPARE(f.control<QComboBox>(QStringLiteral("Combo1"))->currentText(), QStringLiteral("Pobudzenie Wej 1-podanie masy"));
}

FAULTS_TEST_MAIN(WindowReadFaultsTest)
#include "tst_window_read_faults.moc"
