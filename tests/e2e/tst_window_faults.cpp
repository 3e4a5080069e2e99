#include "window_faults.h"

using namespace velmaro;
using namespace velmaro::faults;

namespace {

// The programming run of the fixture's configuration: 1 "pass", 2 "CLEAR",
// 3..10 "T01".."T08", 11 "O01", 12 "O02", 13 "E03", 14 "E10", 15..22
// "A01".."A08", 23 "Spass"; a read-back after a resend: 24 "pass" with the
// new password, 25 "GET".
constexpr int LastCommand = 23;
const QList<int> ReadBack{24, 25};
constexpr int ClearWatchdogMs = 3000;
// A sound run against the emulator, with room for a loaded machine.
constexpr int RunMs = 12000;
const QString Confirmation = QStringLiteral("Moduł potwierdził przyjęcie ustawień");
// The other copy's answer waited out, then the whole settings read back.
constexpr int ResendCheckMs = 2000 + 20000;
const QString CheckedAfterResend = Confirmation
                                   + QStringLiteral("\nCzęść poleceń trzeba było wysłać ponownie, więc ustawienia "
                                                    "odczytano z modułu i porównano z wysłanymi.\n\nModuł zawiera "
                                                    "dokładnie te ustawienia\n\n")
                                   + QStringLiteral("Nie porównano: Hasło – moduł go nie odsyła\n"
                                                    "Nie porównano: PIN – programowanie nie wysyła PIN-u");

// The stand-in that plays the long line hands a settings answer of its own
// to the read-back a resend brings.
const QString StandInsSettings = QStringList{
        "Moduł zawiera inne ustawienia niż wysłane – różnice: 13",
        "",
        "Czasy testów – [A]: wysłano „07:30”, moduł zawiera „wyłączony”",
        "Czasy testów – [E]: wysłano „23:05”, moduł zawiera „wyłączony”",
        "Funkcje specjalne – Uzbrojenie/rozbrojenie IN8: wysłano „Brak masy”, moduł zawiera „Impulsem masy”",
        "Funkcje specjalne – OUT2 (SYRENA) – czas: wysłano „120”, moduł zawiera „20”",
        "Abonent 1 – Numer telefonu: wysłano „+48601234567”, moduł zawiera „+48”",
        "Abonent 1 – Sterowanie: wysłano „tak”, moduł zawiera „nie”",
        "Abonent 8 – CLIP przez: wysłano „45”, moduł zawiera „30”",
        "Reakcja 3 – Zdarzenie: wysłano „Pobudzenie Wej 1-podanie masy”, moduł zawiera „”",
        "Reakcja 3 – Reakcja: wysłano „SMS+CLIP”, moduł zawiera „BRAK”",
        "Reakcja 3 – CLIP / SMS do: wysłano „Ab1:+48601234567”, moduł zawiera „”",
        "Reakcja 3 – Treść SMS: wysłano „Alarm wejście źródło”, moduł zawiera „”",
        "Reakcja 10 – Zdarzenie: wysłano „Pobudzenie Wej 4-podanie masy”, moduł zawiera „”",
        "Reakcja 10 – Reakcja: wysłano „SMS”, moduł zawiera „BRAK”",
        "Nie porównano: Hasło – moduł go nie odsyła",
        "Nie porównano: PIN – programowanie nie wysyła PIN-u",
    }.join(u'\n');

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
        // A resend leaves a doubt: the module is read back.
        QTest::newRow(name) << QStringList{"--lose", QString::number(command)} << QString() << Outcome::Confirmed
                            << "Velmaro" << CheckedAfterResend << QMessageBox::Information << "Zakończono!"
                            << RunMs + watchdogMs + ResendCheckMs << sentCommands(LastCommand, command) + ReadBack;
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
        << QStringList{} << LongLine << Outcome::Confirmed << "Velmaro"
        << CheckedAfterResend.section(u'\n', 0, 2) + u'\n' + StandInsSettings << QMessageBox::Warning << "Zakończono!"
        << RunMs + WatchdogMs + ResendCheckMs
        << sentCommands(LastCommand, 1) + ReadBack;
}

void WindowFaultsTest::programmingSurvives()
{
    runFault(Qt::Key_W, "pass", [](const ModuleConfig &values) {
        return programmingSequence(values, {3, 10}, AccessPassword)
               + Commands{encodeWireText(passwordCommand(values.modulePassword)), "GET"};
    });
}

FAULTS_TEST_MAIN(WindowFaultsTest)
#include "tst_window_faults.moc"
