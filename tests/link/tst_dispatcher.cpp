/*
 * Checks how the lines of one answer are handed on once the closing line arrives, according to the
 * operation kind and the kind of answer expected. The Fixture feeds CR-terminated lines to a
 * SerialLink that has no port. Each answerComplete signal runs dispatchResponses against the
 * configuration and the recording UI, and the Fixture keeps the verdict. Table rows compare the UI
 * calls, verdict, exchange state, timeout count, watchdog and emptied slots. Other tests check
 * that records are routed by their tag, that a settings read counts what it got, and that nothing
 * is applied before the closing line.
 */
#include "recording_ui.h"

#include "config/configuration.h"
#include "link/communication_log.h"
#include "link/dispatcher.h"
#include "link/serial_link.h"

#include <QtTest>

using namespace velmaro;

// These declarations let the enums be QTest data columns and QFETCH targets.
Q_DECLARE_METATYPE(OperationKind)
Q_DECLARE_METATYPE(ExchangeState)
Q_DECLARE_METATYPE(AnswerVerdict)
Q_DECLARE_METATYPE(ExpectedAnswer)

namespace {

// A link with no port: lines are fed to its assembler as the port would.
struct Fixture {
    RecordingUserInterface ui;
    CommunicationLog log;
    // The link takes the log and the UI by reference, so both are declared above it: members are
    // built in declaration order.
    SerialLink link{log, ui};
    Configuration configuration;
    // One entry per answerComplete, in arrival order. Tests compare it with a one-element list, so
    // a missing or a second dispatch fails them.
    QList<AnswerVerdict> verdicts;

    Fixture()
    {
        // The connection is direct, so the verdict is already in the list when receive() returns
        // for the closing line, and the tests read it right after answer().
        QObject::connect(&link, &SerialLink::answerComplete, [this] {
            verdicts << dispatchResponses(link, configuration, ui);
        });
    }

    // The lines before the closing one arrive first; only the dispatch of the
    // closing line is recorded.
    void answer(OperationKind kind, const QStringList &lines,
                ExpectedAnswer expected = ExpectedAnswer::Acknowledgement)
    {
        // Puts the link in the state a sent command would leave: the kind, the awaited answer,
        // Awaiting, and a running watchdog that the dispatch must stop.
        link.state().operationKind = kind;
        link.state().expectedAnswer = expected;
        link.state().exchangeState = ExchangeState::Awaiting;
        link.startWatchdog();
        // Feeds every line but the last. With a single line nothing is fed here. lines must not be
        // empty, because last() is taken below.
        for (qsizetype i = 0; i + 1 < lines.size(); ++i)
            link.receive(lines[i].toLatin1() + '\r');
        // The calls made while the earlier lines arrived are dropped here, so the expected lists
        // describe only what the closing line triggers.
        ui.calls.clear();
        link.receive(lines.last().toLatin1() + '\r');
    }
};

// Expected UI calls as the recording UI writes them: a call name, then its argument.
const QString Finished = QStringLiteral("status Zakończono!");
const QStringList HideProgress{QStringLiteral("progress 0"), QStringLiteral("progress hidden")};
// A refusal shows its status, hides the progress bar, turns red, then raises the error message, in
// this order.
const QStringList Refusal = QStringList{QStringLiteral("status Odmowa dostępu!")} + HideProgress
    + QStringList{QStringLiteral("red"), QStringLiteral("message error Velmaro: Moduł odmawia dostępu!")};

// A whole settings answer as the module sends it, every record telling its own tag.
QStringList settingsRecords()
{
    QStringList lines;
    // Tags are two-digit and zero-padded, so subscriber 1 gets "A01" and the phone "+48600000001".
    for (int number = 1; number <= SubscriberCount; ++number)
        lines << QStringLiteral("A%1\t+486000000%1\t00000000\t30\t30\t3").arg(number, 2, 10, QLatin1Char('0'));
    for (int row = 1; row <= ReactionRowCount; ++row)
        lines << QStringLiteral("E%1\t21\t1\t1\tSMS %1").arg(row, 2, 10, QLatin1Char('0'));
    for (int slot = 1; slot <= TestTimeCount; ++slot)
        lines << QStringLiteral("T%1\t1\t12:00:00").arg(slot, 2, 10, QLatin1Char('0'));
    lines << QStringLiteral("O01\t2\t0\t1\t1\t0\t120\t45\t10\t1");
    return lines;
}

// The code is the part of the ERR line from its twelfth character on: "ERR code = 042" gives
// "042", and the shorter "ERR code" gives an empty code.
QStringList moduleError(const QString &code)
{
    return QStringList{QStringLiteral("status Błąd podczas komunikacji!"), QStringLiteral("status Błąd!"),
                       QStringLiteral("message error Velmaro-Error: Moduł zwrócił błąd ") + code}
        + HideProgress + QStringList{QStringLiteral("red")};
}

} // namespace

// Each test with a _data partner runs once per row of that table.
class DispatcherTest : public QObject {
    Q_OBJECT

private slots:
    void answers_data();
    void answers();
    void signalReply_data();
    void signalReply();
    void routesRecordsByTag_data();
    void routesRecordsByTag();
    void settingsRead_data();
    void settingsRead();
    void firstTestTimeMovesProgressTo72();
    void linesAreDispatchedOnlyWithTheClosingLine();
};

void DispatcherTest::answers_data()
{
    QTest::addColumn<OperationKind>("kind");
    QTest::addColumn<ExpectedAnswer>("expected");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QStringList>("calls");
    QTest::addColumn<ExchangeState>("state");
    QTest::addColumn<int>("timeoutCount");
    QTest::addColumn<AnswerVerdict>("verdict");

    const auto Plain = OperationKind::Plain;
    const auto Write = OperationKind::Write;
    const auto Read = OperationKind::Read;
    const auto Done = ExchangeState::Done;
    const auto Awaiting = ExchangeState::Awaiting;
    const auto Completed = AnswerVerdict::Completed;
    const QString confirmed = QStringLiteral("message information Velmaro: Moduł potwierdził przyjęcie ustawień");
    const QString readEnded = QStringLiteral("message information Velmaro: Moduł zakończył przesyłanie ustawień");
    const QString clock = QStringLiteral("message information Velmaro-Zegar RTC modułu: Data: ");

    const auto Ack = ExpectedAnswer::Acknowledgement;
    const auto Clock = ExpectedAnswer::ClockLine;
    const auto Reading = ExpectedAnswer::SignalReading;
    // A plain step that gets OK changes nothing in the UI and ends Done with a zero timeout count.
    // The rows that refuse or report an error expect a count of 3.
    QTest::newRow("plain OK only completes")
        << Plain << Ack << QStringList{"OK"} << QStringList{} << Done << 0 << Completed;
    QTest::newRow("rest of OK line is not looked at")
        << Plain << Ack << QStringList{"OK whatever"} << QStringList{} << Done << 0 << Completed;
    QTest::newRow("write OK confirms")
        << Write << Ack << QStringList{"OK"} << QStringList{"red"} + HideProgress + QStringList{Finished, confirmed}
        << Done << 0 << Completed;
    // With a clock expected, an OK with no date line before it takes the settings-read ending,
    // including its read-ended message.
    QTest::newRow("clock read answered by OK alone ends as a settings read")
        << Read << Clock << QStringList{"OK"}
        << QStringList{"red"} + HideProgress + QStringList{"first subscriber", Finished, readEnded} << Done << 0
        << Completed;
    // A refusal leaves the exchange Awaiting instead of Done.
    QTest::newRow("NOK refuses") << Plain << Ack << QStringList{"NOK"} << Refusal << Awaiting << 3
                                 << AnswerVerdict::Refused;
    QTest::newRow("NOK to a write refuses")
        << Write << Ack << QStringList{"NOK 1"} << Refusal << Awaiting << 3 << AnswerVerdict::Refused;
    QTest::newRow("ERR then OK reports the code")
        << Plain << Ack << QStringList{"ERR code = 042", "OK"} << moduleError("042") << Done << 3
        << AnswerVerdict::ModuleError;
    // "ERR code" has no twelfth character, so the message is shown with an empty code.
    QTest::newRow("short ERR shows what exists from position 12")
        << Plain << Ack << QStringList{"ERR code", "OK"} << moduleError("") << Done << 3 << AnswerVerdict::ModuleError;
    QTest::newRow("ERR then OK to a write is no confirmation")
        << Write << Ack << QStringList{"ERR code = 007", "OK"} << moduleError("007") << Done << 3
        << AnswerVerdict::ModuleError;
    // Both the error calls and then the refusal calls appear. The verdict stays ModuleError, and
    // the state stays Awaiting as after a plain refusal.
    QTest::newRow("ERR then NOK")
        << Plain << Ack << QStringList{"ERR code = 001", "NOK"} << moduleError("001") + Refusal << Awaiting << 3
        << AnswerVerdict::ModuleError;
    // The clock line is split at its space into date and time: "2009/03/05 08:04:09" is shown as
    // date "2009/03/05" and time "08:04:09".
    QTest::newRow("clock reply")
        << Read << Clock << QStringList{"2009/03/05 08:04:09", "OK"}
        << QStringList{"red", Finished, clock + "2009/03/05   Czas: 08:04:09"} << Done << 0 << Completed;
    // A line without a space is shown whole as both the date and the time.
    QTest::newRow("short clock reply shown whole twice")
        << Read << Clock << QStringList{"2009", "OK"} << QStringList{"red", Finished, clock + "2009   Czas: 2009"}
        << Done << 0 << Completed;
    // A line is taken as a clock only when the expected answer is ClockLine, whatever it begins
    // with.
    QTest::newRow("a line beginning 20 in a plain step is no clock")
        << Plain << Ack << QStringList{"2009/03/05 08:04:09", "OK"} << QStringList{} << Done << 0 << Completed;
    QTest::newRow("a line beginning 20 in answer to a write is no clock")
        << Write << Ack << QStringList{"2009/03/05 08:04:09", "OK"}
        << QStringList{"red"} + HideProgress + QStringList{Finished, confirmed} << Done << 0 << Completed;
    QTest::newRow("a signal reading of 20 is a reading, not a clock")
        << OperationKind::Signal << Reading << QStringList{"20,00", "OK"} << QStringList{} << Done << 0 << Completed;
    // The CR ends the first line, which then begins with LF, so it does not count as OK. Only the
    // second line closes the answer.
    QTest::newRow("LF before OK is no closing line, the next OK is")
        << Plain << Ack << QStringList{"\nOK", "OK"} << QStringList{} << Done << 0 << Completed;
}

// Besides the UI calls and the verdict, each row checks that the dispatch stopped the watchdog and
// emptied every receive slot the answer used.
void DispatcherTest::answers()
{
    QFETCH(OperationKind, kind);
    QFETCH(ExpectedAnswer, expected);
    QFETCH(QStringList, lines);
    QFETCH(QStringList, calls);
    QFETCH(ExchangeState, state);
    QFETCH(int, timeoutCount);
    QFETCH(AnswerVerdict, verdict);

    Fixture fixture;
    fixture.answer(kind, lines, expected);

    QCOMPARE(fixture.ui.calls, calls);
    QCOMPARE(fixture.verdicts, QList<AnswerVerdict>{verdict});
    QCOMPARE(fixture.link.state().exchangeState, state);
    QCOMPARE(fixture.link.state().timeoutCount, timeoutCount);
    QVERIFY(!fixture.link.isWatchdogActive());
    // Only a completed exchange returns the operation kind to Plain.
    if (verdict == AnswerVerdict::Completed)
        QCOMPARE(fixture.link.state().operationKind, OperationKind::Plain);
    // Slots 0 to lines.size()-1 held the answer lines in order.
    for (int slot = 0; slot < lines.size(); ++slot)
        QVERIFY2(fixture.link.receiveBuffer().line(slot).isEmpty(), "every handled slot is emptied");
}

void DispatcherTest::signalReply_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("reply");

    // Only a reading of exactly five characters is stored as the signal reply. Four or six
    // characters leave the reply empty.
    QTest::newRow("five characters") << "15,00" << "15,00";
    QTest::newRow("four characters") << "15,0" << "";
    QTest::newRow("six characters") << "15,000" << "";
    QTest::newRow("a reading of 20") << "20,00" << "20,00";
}

void DispatcherTest::signalReply()
{
    QFETCH(QString, line);
    QFETCH(QString, reply);

    Fixture fixture;
    // The reading is followed by OK, which closes the answer.
    fixture.answer(OperationKind::Signal, {line, "OK"}, ExpectedAnswer::SignalReading);

    QCOMPARE(fixture.link.state().signalReply, reply);
    QCOMPARE(fixture.link.state().exchangeState, ExchangeState::Done);
    QCOMPARE(fixture.ui.calls, QStringList{});
}

void DispatcherTest::routesRecordsByTag_data()
{
    QTest::addColumn<OperationKind>("kind");
    QTest::addColumn<bool>("decoded");

    QTest::newRow("read") << OperationKind::Read << true;
    QTest::newRow("write") << OperationKind::Write << true;
    QTest::newRow("plain") << OperationKind::Plain << false;
}

void DispatcherTest::routesRecordsByTag()
{
    QFETCH(OperationKind, kind);
    QFETCH(bool, decoded);

    Fixture fixture;
    const ModuleConfig defaults = fixture.configuration.values();
    // The first five lines are valid records. The rest carry tags that must change nothing; the
    // loops at the end check that every other subscriber and reaction row kept its default.
    fixture.answer(kind, {"A03\t601234567\t00000001\t10\t20\t2", "E07\t21\t03\t2\tAlarm", "T02\t12:30",
                          "O01\t2\t0\t1\t1\t0\t120\t45\t10\t1", "PIN\t4321",
                          // Tags outside the table: none of these may touch anything.
                          "A09\t999", "E65\t1\t1\t1\tx", "E00\t1\t1\t1\tx", "e07\t1\t1\t1\tx", "A1\t5", "T0x", "O02\t1",
                          "OK"});

    const ModuleConfig &values = fixture.configuration.values();
    // A Plain step ignores records, so each value is compared with its default there.
    QCOMPARE(values.subscriber(3).phoneNumber, decoded ? QStringLiteral("601234567") : defaults.subscriber(3).phoneNumber);
    QCOMPARE(values.reaction(7).eventCode, decoded ? QStringLiteral("21") : QStringLiteral("0"));
    QCOMPARE(values.reaction(7).smsText, decoded ? QStringLiteral("Alarm") : QString());
    // testTimes is zero-based, so index 1 is the slot tagged T02.
    QCOMPARE(values.testTimes[1].enabled, decoded ? 1 : 0);
    QCOMPARE(values.special.out2Time, decoded ? QStringLiteral("120") : defaults.special.out2Time);
    QCOMPARE(values.simPin, decoded ? QStringLiteral("4321") : defaults.simPin);
    for (int n = 1; n <= SubscriberCount; ++n) {
        if (n != 3)
            QCOMPARE(values.subscriber(n).phoneNumber, defaults.subscriber(n).phoneNumber);
    }
    for (int row = 1; row <= ReactionRowCount; ++row) {
        if (row != 7)
            QCOMPARE(values.reaction(row).eventCode, QStringLiteral("0"));
    }
}

void DispatcherTest::settingsRead_data()
{
    QTest::addColumn<QStringList>("lines");  // before the closing "OK"
    QTest::addColumn<QString>("message");
    QTest::addColumn<AnswerVerdict>("verdict");

    const QString whole = QStringLiteral("information Velmaro: Moduł zakończył przesyłanie ustawień");
    const QString missing = QStringLiteral("warning Velmaro: Moduł zakończył przesyłanie ustawień, ale brakuje %1 z 81 rekordów!");
    // The lookalikes sit between records and must be dropped without costing any record.
    QStringList withClockLookalike = settingsRecords();
    withClockLookalike.insert(3, QStringLiteral("2009/03/05 08:04:09"));
    withClockLookalike.insert(40, QStringLiteral("20,00"));
    QStringList threeLost = settingsRecords();
    // Removal runs from the highest index down, so each index still refers to the unchanged list:
    // 80, 20 and 0 are lost.
    threeLost.removeAt(80);
    threeLost.removeAt(20);
    threeLost.removeAt(0);
    // Record 6 is replaced by a copy of record 5. The copy counts once, so one record is reported
    // missing.
    QStringList repeatedInPlaceOfLost = settingsRecords();
    repeatedInPlaceOfLost[5] = repeatedInPlaceOfLost[4];

    QTest::newRow("whole") << settingsRecords() << whole << AnswerVerdict::Completed;
    QTest::newRow("clock lookalikes among the records are dropped")
        << withClockLookalike << whole << AnswerVerdict::Completed;
    QTest::newRow("three records lost") << threeLost << missing.arg(3) << AnswerVerdict::Incomplete;
    QTest::newRow("a repeated record counts once") << repeatedInPlaceOfLost << missing.arg(1)
                                                   << AnswerVerdict::Incomplete;
    // With no record at all, the whole count of 81 is reported missing.
    QTest::newRow("no records") << QStringList{} << missing.arg(81) << AnswerVerdict::Incomplete;
}

void DispatcherTest::settingsRead()
{
    QFETCH(QStringList, lines);
    QFETCH(QString, message);
    QFETCH(AnswerVerdict, verdict);

    Fixture fixture;
    // The closing OK is appended here, so the rows list only what comes before it.
    fixture.answer(OperationKind::Read, lines + QStringList{"OK"}, ExpectedAnswer::Records);

    QCOMPARE(fixture.verdicts, QList<AnswerVerdict>{verdict});
    // Exactly one message call is made, and it says whether the read was whole or how much is
    // missing.
    QCOMPARE(fixture.ui.calls.filter(QStringLiteral("message ")), QStringList{QStringLiteral("message ") + message});
    QCOMPARE(fixture.ui.status, verdict == AnswerVerdict::Completed ? QStringLiteral("Zakończono!")
                                                                    : QStringLiteral("Odczyt niepełny!"));
    // Every record that came is taken, whatever came between.
    const ModuleConfig &values = fixture.configuration.values();
    for (const QString &line : lines) {
        // The tag number is characters 1–2 of the line, and the fields are tab-separated: field 1
        // is the phone, field 4 is the SMS text.
        if (line.startsWith(u'A'))
            QCOMPARE(values.subscriber(line.mid(1, 2).toInt()).phoneNumber, line.section(u'\t', 1, 1));
        else if (line.startsWith(u'E'))
            QCOMPARE(values.reaction(line.mid(1, 2).toInt()).smsText, line.section(u'\t', 4, 4));
    }
}

void DispatcherTest::firstTestTimeMovesProgressTo72()
{
    Fixture fixture;
    // Records are handled only when OK arrives, so the calls that are kept begin with this
    // dispatch. The first test-time record sets progress to 72, and the second does not repeat it.
    fixture.answer(OperationKind::Read, {"A01\t1", "T01\t00:60", "T02\t00:60", "OK"});

    QCOMPARE(fixture.ui.calls.first(), QStringLiteral("progress 72"));
    QCOMPARE(fixture.ui.calls.count(QStringLiteral("progress 72")), 1);
}

void DispatcherTest::linesAreDispatchedOnlyWithTheClosingLine()
{
    // The state is set directly, with no watchdog, to look only at when lines are dispatched.
    Fixture fixture;
    fixture.link.state().operationKind = OperationKind::Read;
    // Two lines end with CR but no closing line has come, so no verdict is given yet and the
    // record is not applied.
    fixture.link.receive("A01\t601\rERR code = 042\r");

    QVERIFY(fixture.verdicts.isEmpty());
    // "+48" is the subscriber's value before any record is applied.
    QCOMPARE(fixture.configuration.values().subscriber(1).phoneNumber, QStringLiteral("+48"));

    // The closing OK dispatches the buffered lines together. The ERR gives ModuleError, yet the
    // A01 record that came before it is still applied.
    fixture.link.receive("OK\r");
    QCOMPARE(fixture.verdicts, QList<AnswerVerdict>{AnswerVerdict::ModuleError});
    QCOMPARE(fixture.configuration.values().subscriber(1).phoneNumber, QStringLiteral("601"));
}

// This runs the tests without a GUI application. The moc include is needed because the Q_OBJECT
// class is declared in this source file.
QTEST_GUILESS_MAIN(DispatcherTest)
#include "tst_dispatcher.moc"
