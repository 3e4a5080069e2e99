/*
 * Tests the emulated module's command handling directly, with no port in between. Each test builds
 * a Module from Settings and a fixed clock, feeds it command lines through answer(), and compares
 * the lines it returns. The module keeps its password state between calls, so the order of
 * commands decides each answer. Fault cases wrap the module in a Responder driven by a Faults
 * value; its Reply carries either lines, an unterminated fragment or a cable-pull flag.
 */
#include "module.h"
#include "responder.h"

#include <QtTest>

#include <algorithm>
#include <set>

using namespace velmaro;

namespace {

using Lines = QList<QByteArray>;

// Every Module gets this clock, so "U" with no earlier "D" reads 2024/05/06 07:08:09, the value
// several rows compare against.
QDateTime fixedClock()
{
    return QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9), Qt::UTC);
}

// The answer to the last of the commands, the ones before setting the module up.
Lines lastAnswer(Module &module, const Lines &commands)
{
    // Earlier answers are thrown away; an empty command list gives an empty answer.
    Lines answer;
    for (const QByteArray &command : commands)
        answer = module.answer(command);
    return answer;
}

// Each of these commands must answer OK. CLEAR comes right after the password so programming
// starts from defaults, and the rows include edge values such as E64 with empty text and A08 with
// only "+".
Lines programmingSequence()
{
    return {"pass 1234", "CLEAR", "T01\t07:30", "T03\t00:60", "O01\t2\t0\t1\t1\t0\t120\t45\t10", "O02\t1",
            "E07\t21\t3\t2\tAlarm wejście 1", "E64\t41\t1\t8\t", "A01\t+48601234567\t00000001\t20\t10\t2",
            "A08\t+\t00000000\t30\t30\t3", "PIN\t4321"};
}

} // namespace

// Registering these types lets them serve as QTest data columns and be fetched with QFETCH.
Q_DECLARE_METATYPE(Module::Settings)
Q_DECLARE_METATYPE(Faults)
Q_DECLARE_METATYPE(Reply)

class EmulatorModuleTest : public QObject
{
    Q_OBJECT

private slots:
    void answers_data();
    void answers();
    void clearedModuleSendsDefaults();
    void settingsReadReturnsWhatWasProgrammed();
    void twoDigitReactionsOnRequest();
    void clearKeepsPasswordAndPin();
    void newSessionNeedsThePasswordAgain();
    void faults_data();
    void faults();
    void floodAndJunkSurroundTheRecords();
    void signalThatChanges();
};

void EmulatorModuleTest::answers_data()
{
    QTest::addColumn<Lines>("commands");
    QTest::addColumn<Lines>("expected");

    // Error lines come from Module::errorLine, so the rows do not spell out the codes; an error
    // line is always followed by OK.
    const QByteArray unknown = Module::errorLine(Module::unknownCommandCode);
    const QByteArray malformed = Module::errorLine(Module::malformedClockCode);
    QTest::newRow("right password") << Lines {"pass 1234"} << Lines {"OK"};
    QTest::newRow("wrong password") << Lines {"pass 4321"} << Lines {"NOK"};
    QTest::newRow("password needs its blank") << Lines {"pass1234"} << Lines {"NOK"};
    QTest::newRow("GET without password") << Lines {"GET"} << Lines {"NOK"};
    QTest::newRow("record without password") << Lines {"E01\t1\t1\t1\tx"} << Lines {"NOK"};
    // A wrong password after a right one withdraws access, so the CLEAR that follows is refused.
    QTest::newRow("wrong password ends the access")
        << Lines {"pass 1234", "pass 9", "CLEAR"} << Lines {"NOK"};
    // "U" and "g" answer without the password, unlike every other command in these rows.
    QTest::newRow("clock without password") << Lines {"U"} << Lines {"2024/05/06 07:08:09", "OK"};
    QTest::newRow("signal without password") << Lines {"g"} << Lines {"15,00", "OK"};
    QTest::newRow("record stored") << Lines {"pass 1234", "E10\t1\t1\t1\tx"} << Lines {"OK"};
    // Record tags run E01 to E64, so E65 counts as an unknown command.
    QTest::newRow("record tag out of range") << Lines {"pass 1234", "E65\t1\t1\t1\tx"} << Lines {unknown, "OK"};
    QTest::newRow("tag without TAB") << Lines {"pass 1234", "T011"} << Lines {unknown, "OK"};
    QTest::newRow("unknown command") << Lines {"pass 1234", "HELLO"} << Lines {unknown, "OK"};
    // "D" accepts unpadded fields, while "U" reads them back zero-padded.
    QTest::newRow("clock set and read back")
        << Lines {"pass 1234", "D 2009/3/5 8:4:9", "U"} << Lines {"2009/03/05 08:04:09", "OK"};
    QTest::newRow("clock needs the password") << Lines {"D 2009/3/5 8:4:9"} << Lines {"NOK"};
    QTest::newRow("month 13") << Lines {"pass 1234", "D 2009/13/5 8:4:9"} << Lines {malformed, "OK"};
    // Dates are checked against the calendar and not only by range: 2012 is a leap year, yet
    // February still has no day 30.
    QTest::newRow("30 February") << Lines {"pass 1234", "D 2012/2/30 8:4:9"} << Lines {malformed, "OK"};
    QTest::newRow("no time") << Lines {"pass 1234", "D 2009/3/5"} << Lines {malformed, "OK"};
    QTest::newRow("year outside 20xx") << Lines {"pass 1234", "D 1999/3/5 8:4:9"} << Lines {malformed, "OK"};
    // A rejected "D" leaves the fixed clock's value in place.
    QTest::newRow("malformed clock keeps the clock")
        << Lines {"pass 1234", "D 2009/3/5 8:4:61", "U"} << Lines {"2024/05/06 07:08:09", "OK"};
    // Only the last answer is compared: after "Spass 77", "pass 1234" answers NOK and "pass 77"
    // answers OK.
    QTest::newRow("password changed")
        << Lines {"pass 1234", "Spass 77", "pass 1234", "pass 77"} << Lines {"OK"};
    QTest::newRow("old password refused after change")
        << Lines {"pass 1234", "Spass 77", "pass 1234"} << Lines {"NOK"};
}

void EmulatorModuleTest::answers()
{
    QFETCH(Lines, commands);
    QFETCH(Lines, expected);
    // Each row gets a fresh module, so no password or clock carries over between rows.
    Module module({}, fixedClock);
    QCOMPARE(lastAnswer(module, commands), expected);
}

void EmulatorModuleTest::clearedModuleSendsDefaults()
{
    Module module({}, fixedClock);
    const Lines answer = lastAnswer(module, {"pass 1234", "GET"});

    // The dump lists 8 A rows (0 to 7), 64 E rows (8 to 71), 8 T rows (72 to 79) and one O row
    // (80). A cleared module has no PIN line, so OK sits at index 81.
    QCOMPARE(answer.size(), 8 + 64 + 8 + 1 + 1);
    QCOMPARE(answer.first(), "A01\t+48\t00000000\t30\t30\t3");
    QCOMPARE(answer.at(8), "E01\t0\t0\t0\t");
    QCOMPARE(answer.at(71), "E64\t0\t0\t0\t");
    QCOMPARE(answer.at(72), "T01\t00:60");
    QCOMPARE(answer.at(80), "O01\t0\t1\t0\t0\t1\t20\t30\t30\t0");
    QCOMPARE(answer.at(81), "OK");
}

void EmulatorModuleTest::settingsReadReturnsWhatWasProgrammed()
{
    Module module({}, fixedClock);
    for (const QByteArray &command : programmingSequence())
        QCOMPARE(module.answer(command), Lines {"OK"});
    const Lines answer = module.answer("GET");

    // Once a PIN is programmed, a PIN line takes index 81 and OK moves to 82, which makes 83
    // lines.
    QCOMPARE(answer.size(), 83);
    QCOMPARE(answer.at(0), "A01\t+48601234567\t00000001\t20\t10\t2");
    // A02 was never programmed, so it keeps the default row.
    QCOMPARE(answer.at(1), "A02\t+48\t00000000\t30\t30\t3");
    QCOMPARE(answer.at(7), "A08\t+\t00000000\t30\t30\t3");
    QCOMPARE(answer.at(8 + 6), "E07\t21\t3\t2\tAlarm wejście 1");
    QCOMPARE(answer.at(8 + 63), "E64\t41\t1\t8\t");
    QCOMPARE(answer.at(72), "T01\t07:30");
    // T02 was never programmed and reads the default 00:60.
    QCOMPARE(answer.at(73), "T02\t00:60");
    // The O row read back has one field more than the O01 command; the last field is 1 here and 0
    // when cleared, following "O02\t1".
    QCOMPARE(answer.at(80), "O01\t2\t0\t1\t1\t0\t120\t45\t10\t1");
    QCOMPARE(answer.at(81), "PIN\t4321");
}

// Only the one-digit reaction codes of a read grow a zero; what is stored stays.
void EmulatorModuleTest::twoDigitReactionsOnRequest()
{
    Module::Settings settings;
    settings.twoDigitReactions = true;
    Module module(settings, fixedClock);
    // E10 adds a reaction code that already has two digits, so the read can show it unchanged.
    lastAnswer(module, programmingSequence() + Lines {"E10\t22\t12\t1\tx"});
    const Lines answer = module.answer("GET");

    QCOMPARE(answer.at(8 + 6), "E07\t21\t03\t2\tAlarm wejście 1");
    QCOMPARE(answer.at(8 + 9), "E10\t22\t12\t1\tx");
    QCOMPARE(answer.at(8 + 63), "E64\t41\t01\t8\t");
    // A cleared row: "0" as "00".
    QCOMPARE(answer.at(8), "E01\t0\t00\t0\t");
    // The A rows carry no reaction code and stay exactly as programmed.
    QCOMPARE(answer.at(0), "A01\t+48601234567\t00000001\t20\t10\t2");
}

void EmulatorModuleTest::clearKeepsPasswordAndPin()
{
    Module::Settings settings;
    settings.pin = "1111";
    Module module(settings, fixedClock);
    // CLEAR comes last, after the password change and the clock set, so the test sees what it
    // resets and what it keeps.
    lastAnswer(module, programmingSequence() + Lines {"Spass 55", "D 2010/12/31 23:59:5", "CLEAR"});
    const Lines answer = module.answer("GET");

    QCOMPARE(answer.at(0), "A01\t+48\t00000000\t30\t30\t3");
    QCOMPARE(answer.at(80), "O01\t0\t1\t0\t0\t1\t20\t30\t30\t0");
    // The PIN comes from the programmed "PIN\t4321", not from settings.pin, and CLEAR leaves it in
    // place.
    QCOMPARE(answer.at(81), "PIN\t4321");
    QCOMPARE(module.answer("U").first(), "2010/12/31 23:59:05");
    // The changed password survives CLEAR.
    QCOMPARE(module.answer("pass 55"), Lines {"OK"});
}

void EmulatorModuleTest::newSessionNeedsThePasswordAgain()
{
    Module module({}, fixedClock);
    QCOMPARE(module.answer("pass 1234"), Lines {"OK"});
    // Ending the session drops access, but "g" still answers.
    module.endSession();
    QCOMPARE(module.answer("GET"), Lines {"NOK"});
    QCOMPARE(module.answer("g"), Lines({"15,00", "OK"}));
}

void EmulatorModuleTest::faults_data()
{
    QTest::addColumn<Module::Settings>("settings");
    QTest::addColumn<Faults>("faults");
    QTest::addColumn<Lines>("commands");
    QTest::addColumn<QList<Reply>>("expected");

    // Wraps plain lines into a Reply that has no fragment and no cable pull.
    const auto lines = [](Lines lines) {
        Reply reply;
        reply.lines = lines;
        return reply;
    };
    // A default Reply stands for nothing sent at all.
    const Reply none;
    Reply pulled;
    pulled.pullCable = true;
    Reply longLine;
    longLine.unterminated = QByteArray(7, 'x');
    const Lines threeSignals {"g", "g", "g"};
    const Reply signal = lines({"15,00", "OK"});

    Faults lost;
    lost.lost = {2, 3};
    // Positions count replies from 1: the second and third "g" get nothing.
    QTest::newRow("lose 2 and 3") << Module::Settings {} << lost << Lines {"g", "g", "g", "g"}
                                  << QList<Reply> {signal, none, none, signal};
    Faults silent;
    silent.silent = true;
    QTest::newRow("silent") << Module::Settings {} << silent << threeSignals << QList<Reply> {none, none, none};
    Faults nok;
    nok.refusedAt = {2};
    QTest::newRow("nok at 2") << Module::Settings {} << nok << threeSignals
                              << QList<Reply> {signal, lines({"NOK"}), signal};
    Faults error;
    // A position in errorAt gets "ERR code = " plus its code, then OK, in place of the normal
    // answer.
    error.errorAt = {{1, "042"}, {3, "117"}};
    QTest::newRow("error at 1 and 3") << Module::Settings {} << error << threeSignals
                                      << QList<Reply> {lines({"ERR code = 042", "OK"}), signal,
                                                       lines({"ERR code = 117", "OK"})};
    // A refused "Spass" never takes effect, so "pass 9" is still wrong.
    QTest::newRow("refused command is not carried out")
        << Module::Settings {} << nok << Lines {"pass 1234", "Spass 9", "pass 9"}
        << QList<Reply> {lines({"OK"}), lines({"NOK"}), lines({"NOK"})};
    Module::Settings refusing;
    // refusePasswords is a module setting: it refuses the right password but not "g".
    refusing.refusePasswords = true;
    QTest::newRow("refuse") << refusing << Faults {} << Lines {"pass 1234", "g"}
                            << QList<Reply> {lines({"NOK"}), signal};
    Faults unplug;
    // The second reply is only the cable pull; the third answers normally again.
    unplug.unplugAfter = 2;
    QTest::newRow("unplug after 2") << Module::Settings {} << unplug << threeSignals
                                    << QList<Reply> {signal, pulled, signal};
    Faults junk;
    junk.junkLines = 2;
    // Junk goes only before an OK, so the refused GET gets none.
    QTest::newRow("junk before every OK")
        << Module::Settings {} << junk << Lines {"g", "GET"}
        << QList<Reply> {lines({"15,00", "xx junk 1", "xx junk 2", "OK"}), lines({"NOK"})};
    Faults clockLookalike = junk;
    // With junkText set, every junk line carries that same text instead of the numbered default.
    clockLookalike.junkText = "20,00";
    QTest::newRow("junk of a chosen text")
        << Module::Settings {} << clockLookalike << Lines {"g"}
        << QList<Reply> {lines({"15,00", "20,00", "20,00", "OK"})};
    Faults longFirst;
    // The first reply is replaced by 7 'x' bytes with no line end; the second answer is normal.
    longFirst.longLine = 7;
    QTest::newRow("long line first") << Module::Settings {} << longFirst << Lines {"g", "g"}
                                     << QList<Reply> {longLine, signal};
    Faults lostSecond;
    lostSecond.lost = {2};
    // The empty line gets nothing and does not count as a position, so lost {2} swallows the third
    // input, the second "g".
    QTest::newRow("empty lines are not commands")
        << Module::Settings {} << lostSecond << Lines {"g", "", "g", "g"} << QList<Reply> {signal, none, none, signal};
    Module::Settings weakSignal;
    // Signal 7 is written as two digits: "07,00".
    weakSignal.signal = 7;
    QTest::newRow("signal is two digits") << weakSignal << Faults {} << Lines {"g"}
                                          << QList<Reply> {lines({"07,00", "OK"})};
}

void EmulatorModuleTest::faults()
{
    QFETCH(Module::Settings, settings);
    QFETCH(Faults, faults);
    QFETCH(Lines, commands);
    QFETCH(QList<Reply>, expected);

    Module module(settings, fixedClock);
    Responder responder(module, faults);
    for (qsizetype n = 0; n < commands.size(); ++n) {
        const Reply reply = responder.reply(commands[n]);
        QCOMPARE(reply.lines, expected[n].lines);
        QCOMPARE(reply.unterminated, expected[n].unterminated);
        QCOMPARE(reply.pullCable, expected[n].pullCable);
    }
}

// Flood lines come before the records and junk lines before the final OK.
void EmulatorModuleTest::floodAndJunkSurroundTheRecords()
{
    Faults faults;
    faults.floodLines = 2;
    faults.junkLines = 1;
    Module module({}, fixedClock);
    Responder responder(module, faults);
    responder.reply("pass 1234");
    const Lines answer = responder.reply("GET").lines;

    // 2 flood lines, the 82-line default dump (OK included) and 1 junk line make 85.
    QCOMPARE(answer.size(), 2 + 82 + 1);
    QCOMPARE(answer.mid(0, 3), Lines({"xx flood 1", "xx flood 2", "A01\t+48\t00000000\t30\t30\t3"}));
    QCOMPARE(answer.mid(83), Lines({"xx junk 1", "OK"}));
}

// The readings of successive "g": the list in turn and round again; a
// walk in small steps within 0..31 that its seed repeats.
void EmulatorModuleTest::signalThatChanges()
{
    // Each call builds a new module, so the readings always start from the beginning.
    const auto played = [](const Module::Settings &settings, int count) {
        Module module(settings, fixedClock);
        Lines lines;
        for (int poll = 0; poll < count; ++poll)
            lines << module.answer("g").first();
        return lines;
    };
    Module::Settings listed;
    listed.signalList = {3, 31, 0, 12};
    // Six polls on a four-entry list wrap around to 3 and 31 again.
    QCOMPARE(played(listed, 6), (Lines{"03,00", "31,00", "00,00", "12,00", "03,00", "31,00"}));

    Module::Settings walking;
    walking.signal = 30;
    walking.signalWalkSeed = 7;
    const Lines walkLines = played(walking, 200);
    // The same seed must give the same 200 readings.
    QCOMPARE(played(walking, 200), walkLines);
    // The starting value 30 opens the list, so the first step is checked as well.
    QList<int> walk{30};
    for (const QByteArray &line : walkLines) {
        QCOMPARE(line.size(), 5);
        walk << line.left(2).toInt();
    }
    // No two readings next to each other may differ by more than 2.
    QVERIFY(std::adjacent_find(walk.begin(), walk.end(), [](int a, int b) { return qAbs(a - b) > 2; }) == walk.end());
    QVERIFY(*std::max_element(walk.begin(), walk.end()) <= 31);
    // More than 5 distinct values shows the walk really moves.
    QVERIFY(std::set<int>(walk.begin(), walk.end()).size() > 5);
    walking.signalWalkSeed = 8;
    QVERIFY(played(walking, 200) != walkLines);
}

QTEST_APPLESS_MAIN(EmulatorModuleTest)
#include "tst_emulator_module.moc"
