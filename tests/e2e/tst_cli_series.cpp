/*
 * End-to-end tests run the command-line tool's series mode against an emulator that plays several
 * modules in turn on one serial port, then check the summary on standard output, the messages on
 * standard error, the exit code, the CSV report, the handover PDFs, the history and the exact
 * commands the emulator received. Each test builds a Fixture from emulator arguments and starts
 * the emulator. It then either runs the whole series with series(), or starts it with
 * startSeries() to act while it runs (signals, removing folders, holding the port) and collects
 * the result with finish(). Every final comparison of received commands comes after
 * emulator.stop().
 */
#include "series_bench.h"
#include "support/pdf_text.h"

#include <QSerialPort>
#include <QtTest>

#include <csignal>

using namespace velmaro;
using namespace velmaro::series_bench;

// velmaro-cli series against the emulator playing modules in turn on one port.
class CliSeriesTest : public QObject {
    Q_OBJECT

private slots:
    // QtTest runs each slot that has a _data twin once per row that twin adds, fetching the
    // columns with QFETCH.
    void refusingModuleDoesNotEndTheSeries();
    void unusableSheetsFolderTouchesNoModule_data();
    void unusableSheetsFolderTouchesNoModule();
    void moduleWithoutItsSheetCountsAsFailed();
    void signalEndsTheSeriesInOrder_data();
    void signalEndsTheSeriesInOrder();
    void modulePulledMidProgrammingLeavesItsRowAndTheSeriesGoesOn();
    void eachModuleGetsAllItsStepsInOnePortSession_data();
    void eachModuleGetsAllItsStepsInOnePortSession();
    void moduleKnownByItsAnswerIsServedOnce_data();
    void moduleKnownByItsAnswerIsServedOnce();
    void portHeldByAnotherProgramIsSaidAndWaitedOut();
    void moduleStillPluggedInIsNeverProgrammedTwice();
    void rowIsWrittenBeforeTheModuleIsCleared();
    void refusedBeforeAnythingIsSent_data();
    void refusedBeforeAnythingIsSent();
    void moduleWhoseHistoryCannotBeKeptIsNotDone();
    void interruptedCheckIsSaidSo();
    void sheetsAreDrawnWhateverThePlatformAsked_data();
    void sheetsAreDrawnWhateverThePlatformAsked();
};

// Modules 1 and 3 are handed over with their sheets; module 2 gets none.
void CliSeriesTest::refusingModuleDoesNotEndTheSeries()
{
    // Module 2 is made to refuse, and its report row shows a wrong-password refusal, so the tool
    // must record it as failed and still go on to module 3.
    Fixture f(seriesOfModules(3, {"--series-refuse", "2"}));
    QVERIFY(f.emulator.start());
    const QDir sheets(f.path(QStringLiteral("karty")));
    QVERIFY(sheets.mkpath(QStringLiteral(".")));

    // --count ends the series after three modules, --verify adds a read-back (GET) after each
    // programming, and --sheets names the folder for handover PDFs.
    const ProgramRun run = f.series({"--count", "3", "--verify", "--sheets", sheets.path()});
    // Exit code 1 goes with a series that ran to the end with a failure; other tests expect 0 when
    // every module is done and 2 when the run is refused before any module.
    QVERIFY2(run.exitCode == 1, qPrintable(run.errors));
    QCOMPARE(run.output, QStringLiteral("Seria: gotowe 2, nieudane 1, pozostało 0\n"));
    QVERIFY2(run.errors.contains(QStringLiteral("Moduł 1 gotowy – odłącz go i podłącz następny")), qPrintable(run.errors));
    QVERIFY(run.errors.contains(QStringLiteral("Moduł 2 nie został zaprogramowany – odłącz go i podłącz następny")));
    QVERIFY(run.errors.contains(QStringLiteral("Moduł 3: zaprogramowany, sprawdzenie: zgodne, karta: Osiedle Zielone-003.pdf")));

    // Only the two handed-over modules have a sheet; listing hidden files as well means any extra
    // file left in the folder would also make the lists differ.
    QCOMPARE(sheets.entryList(QDir::Files | QDir::Hidden),
             (QStringList{"Osiedle Zielone-001.pdf", "Osiedle Zielone-003.pdf"}));
    for (const int number : {1, 3}) {
        // Sheet names are the series name plus the module number padded to three digits, so module
        // 3 gives "Osiedle Zielone-003.pdf".
        const QString sheet = sheets.filePath(QStringLiteral("Osiedle Zielone-%1.pdf").arg(number, 3, 10, QLatin1Char('0')));
        // "%PDF-" is the standard PDF file header, checked before the text is extracted.
        QVERIFY(readFileBytes(sheet).startsWith("%PDF-"));
        const PdfText pdf = pdfText(sheet);
        QVERIFY2(pdf.text.contains(QStringLiteral("Plik ustawień: sample.ust Port COM: %1 Seria: Osiedle Zielone, moduł nr %2 "
                                                  "Sprawdzenie modułu: sprawdzono")
                                       .arg(Port)
                                       .arg(number)),
                 qPrintable(pdf.text));
        QVERIFY(pdf.text.contains(QStringLiteral("Abonent 1 +48601234567")));
        QVERIFY(pdf.text.contains(QStringLiteral("Alarm wejście źródło")));
    }

    // Modules 1 and 3 get exactly a programming and its read-back in the
    // same port session, once; module 2 only the password it refused: never cleared.
    f.emulator.stop();
    // The expected commands are derived from the sample settings, so this check follows any change
    // to them.
    const QList<QByteArray> programming = programmingSequence(f.sample.values(), {3, 10});
    const QList<QByteArray> readBack{"GET"};
    // The whole log, in order, is module 1's programming and read-back, module 2's single password
    // attempt, then module 3's; a repeated, extra or reordered command breaks the equality.
    QCOMPARE(commandsBesidesLooking(f.emulator),
             programming + readBack + QList<QByteArray>{"pass 1234"} + programming + readBack);

    const QStringList report = f.reportLines();
    // A header plus one row per module: 1 + 3 = 4 lines.
    QCOMPARE(report.size(), 4);
    QCOMPARE(report.at(0), QStringLiteral("numer;etykieta;początek;czas [s];wynik;sprawdzenie;karta;komunikat"));
    // Rows begin with the module number and an empty label field, and their semicolon-separated
    // fields follow the header's order.
    QVERIFY2(report.at(1).startsWith(QStringLiteral("1;;"))
                 && report.at(1).contains(QStringLiteral(";zaprogramowany;zgodne;Osiedle Zielone-001.pdf;")),
             qPrintable(report.at(1)));
    // Module 2's refusal fills the result field, and its check and sheet fields stay empty.
    QVERIFY2(report.at(2).startsWith(QStringLiteral("2;;")) && report.at(2).contains(QStringLiteral("odmowa - błędne hasło dostępu;;;")),
             qPrintable(report.at(2)));
    QVERIFY(report.at(3).startsWith(QStringLiteral("3;;"))
            && report.at(3).contains(QStringLiteral(";zaprogramowany;zgodne;Osiedle Zielone-003.pdf;")));

    // Both programmings and both read-backs, with the series and the module's number.
    QMap<HistoryKind, QList<int>> kept;
    // Every history entry must carry this series' name, whatever its kind.
    for (const HistoryEntry &entry : f.history()) {
        QCOMPARE(entry.series, SeriesName);
        // Entries are prepended, so the expected {1, 3} means history() lists module 3's entries
        // before module 1's.
        kept[entry.kind].prepend(entry.seriesNumber);
    }
    QCOMPARE(kept.value(HistoryKind::Programmed), (QList<int>{1, 3}));
    QCOMPARE(kept.value(HistoryKind::Read), (QList<int>{1, 3}));
}

// Two ways the sheets folder cannot be used: the path does not exist, or it names a file.
void CliSeriesTest::unusableSheetsFolderTouchesNoModule_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("reason");
    QTest::newRow("missing") << "karty" << "nie ma takiego folderu";
    // "sample.ust" is the fixture's settings file, so this path exists but is not a folder.
    QTest::newRow("a file") << "sample.ust" << "to nie jest folder";
}

// Said before the port is opened: no module is programmed without its sheet.
void CliSeriesTest::unusableSheetsFolderTouchesNoModule()
{
    QFETCH(QString, folder);
    QFETCH(QString, reason);
    Fixture f(seriesOfModules(1));
    QVERIFY(f.emulator.start());
    const QString path = f.path(folder);

    const ProgramRun run = f.series({"--count", "1", "--sheets", path});

    // Exit code 2 marks a run refused before any module was served.
    QCOMPARE(run.exitCode, 2);
    // The error is the only thing printed, exactly one line, with the path in native separators.
    QCOMPARE(run.errors, QStringLiteral("Nie można zapisać kart przekazania w folderze %1: %2 - nic nie wysłano.\n")
                             .arg(QDir::toNativeSeparators(path), reason));
    QCOMPARE(run.output, QString());
    f.emulator.stop();
    // An empty log shows the port got no command at all before the refusal.
    QCOMPARE(f.emulator.receivedCommands(), QList<QByteArray>());
    // No report file is created either.
    QVERIFY(!QFile::exists(f.path("raport.csv")));
}

// The folder is taken away while the module is programmed: the module is
// handed over with its sheet or not done, and its row says why.
void CliSeriesTest::moduleWithoutItsSheetCountsAsFailed()
{
    Fixture f(seriesOfModules(1));
    QVERIFY(f.emulator.start());
    const QString sheets = f.path(QStringLiteral("karty"));
    QVERIFY(QDir().mkpath(sheets));
    StartedProgram program = f.startSeries({"--count", "1", "--sheets", sheets});
    // Programming is under way, with at least two commands received, before the folder is swapped.
    QTRY_VERIFY_WITH_TIMEOUT(commandsBesidesLooking(f.emulator).size() >= 2, RunMs);
    // rmdir succeeds only on an empty folder, so no sheet has been written yet.
    QVERIFY(QDir().rmdir(sheets));
    // An empty file under the folder's name makes the later sheet write fail while the path still
    // exists.
    QFile blocker(sheets);
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    const ProgramRun run = program.finish(RunMs);
    QVERIFY2(run.exitCode == 1, qPrintable(run.errors));
    QCOMPARE(run.output, QStringLiteral("Seria: gotowe 0, nieudane 1, pozostało 0\n"));
    // The failure message names the path that could not be written.
    const QString failure = QStringLiteral("Nie można zapisać pliku %1").arg(QDir::toNativeSeparators(sheets));
    QVERIFY2(run.errors.contains(QStringLiteral("Moduł 1: zaprogramowany, karta nie zapisana")) && run.errors.contains(failure),
             qPrintable(run.errors));
    const QStringList report = f.reportLines();
    QCOMPARE(report.size(), 2);
    // The row holds the result, an empty sheet field, then the failure message.
    QVERIFY2(report.at(1).contains(QStringLiteral(";zaprogramowany, karta nie zapisana;;") + failure),
             qPrintable(report.at(1)));
    // The blocking file is still empty: no sheet bytes went into it.
    QCOMPARE(readFileBytes(sheets), QByteArray());
}

void CliSeriesTest::signalEndsTheSeriesInOrder_data()
{
    QTest::addColumn<QStringList>("emulatorArguments");
    QTest::addColumn<int>("commandsBeforeSignal");  // whole commands the module got
    QTest::addColumn<QString>("row");               // the report's row of module 1; empty: none

    // No module answers: the tool is looking for the first one.
    QTest::newRow("while waiting") << QStringList{"--silent"} << 2 << QString();
    // The signal comes after "CLEAR" and a few records: the row says the memory was cleared.
    QTest::newRow("while programming") << seriesOfModules(3) << 6
                                       << QStringLiteral("1;;*;przerwany;;*Pamięć modułu została wyczyszczona*");
}

void CliSeriesTest::signalEndsTheSeriesInOrder()
{
    QFETCH(QStringList, emulatorArguments);
    QFETCH(int, commandsBeforeSignal);
    QFETCH(QString, row);

    Fixture f(emulatorArguments);
    QVERIFY(f.emulator.start());
    StartedProgram program = f.startSeries({"--count", "3"});
    // Counts every command received, looks included, unlike the comparison below.
    QTRY_VERIFY_WITH_TIMEOUT(f.emulator.receivedCommands().size() >= commandsBeforeSignal, RunMs);
    program.signal(SIGINT);

    const ProgramRun interrupted = program.finish(RunMs);
    QVERIFY2(interrupted.exitCode == ExitInterrupted, qPrintable(interrupted.errors));
    // A case without a row counts no module as failed: "while waiting" expects 0 failed and 3
    // remaining, "while programming" expects 1 failed and 2 remaining.
    const int rows = row.isEmpty() ? 0 : 1;
    QCOMPARE(interrupted.output, QStringLiteral("Seria: gotowe 0, nieudane %1, pozostało %2 (zakończona przed czasem)\n")
                                     .arg(rows)
                                     .arg(3 - rows));
    const QStringList report = f.reportLines();
    // No report file lines at all when no module started; otherwise a header and module 1's row.
    QCOMPARE(report.size(), rows == 0 ? 0 : 2);
    if (rows)
        QVERIFY2(QRegularExpression(QRegularExpression::wildcardToRegularExpression(row)).match(report.at(1)).hasMatch(),
                 qPrintable(report.at(1)));

    // Every command the module got is one the tool meant, whole, and nothing followed the interruption.
    f.emulator.stop();
    const QList<QByteArray> received = commandsBesidesLooking(f.emulator);
    const QList<QByteArray> programming = programmingSequence(f.sample.values(), {3, 10});
    // What was received must be a prefix of the full programming, so a half-sent or out-of-order
    // command would not match.
    QCOMPARE(received, programming.mid(0, received.size()));
    // Strictly shorter: programming stopped before it was complete.
    QVERIFY(received.size() < programming.size());
}

void CliSeriesTest::modulePulledMidProgrammingLeavesItsRowAndTheSeriesGoesOn()
{
    // The cable is pulled as the module gets its fifth command (a test time,
    // after "CLEAR"), and no module comes back on that port.
    Fixture f({"--unplug-after", "5"});
    QVERIFY(f.emulator.start());
    StartedProgram program = f.startSeries({"--count", "2"});
    // Waits until module 1's row has left the in-progress state ("w toku") and holds its final
    // result.
    QTRY_VERIFY_WITH_TIMEOUT(f.reportLines().size() == 2 && !f.reportLines().at(1).contains(QStringLiteral(";w toku")), RunMs);
    // A port that is gone says nothing of the module: the series says so and
    // waits, looking again, until stopped.
    QTRY_VERIFY_WITH_TIMEOUT(program.errorsSoFar().contains(QStringLiteral("Port COM%1 nie występuje w systemie – czekam").arg(Port)), RunMs);
    program.signal(SIGINT);

    const ProgramRun ended = program.finish(RunMs);
    QVERIFY2(ended.exitCode == ExitInterrupted, qPrintable(ended.errors));
    // The tool never moved on to waiting for module 2, because the port itself was gone.
    QVERIFY2(!ended.errors.contains(QStringLiteral("Czekam na moduł 2")), qPrintable(ended.errors));
    // One failed module and one not started: 0 done, 1 failed, 1 remaining.
    QCOMPARE(ended.output, QStringLiteral("Seria: gotowe 0, nieudane 1, pozostało 1 (zakończona przed czasem)\n"));
    const QString row = f.reportLines().at(1);
    // The row marks the module as unplugged during programming, and its message says to program it
    // again.
    QVERIFY2(row.contains(QStringLiteral(";odłączony w trakcie;;")) && row.contains(QStringLiteral("zaprogramować ponownie")),
             qPrintable(row));
}

void CliSeriesTest::eachModuleGetsAllItsStepsInOnePortSession_data()
{
    QTest::addColumn<QStringList>("emulatorArguments");
    QTest::addColumn<QStringList>("seriesArguments");
    QTest::addColumn<QString>("newPassword");  // set by the file; empty: none

    // A module lifted off soon after its last answer, the next plugged in meanwhile.
    QTest::newRow("quick swap, clock")
        << QStringList{"--series", "2", "--series-stay", "250", "--series-away", "1000"}
        << QStringList{"--set-clock"} << QString();
    // The module holds the file's password once programmed: the check and the clock go on without another "pass".
    QTest::newRow("new password, check, clock") << seriesOfModules(2) << QStringList{"--verify", "--set-clock"}
                                                << QStringLiteral("5678");
}

void CliSeriesTest::eachModuleGetsAllItsStepsInOnePortSession()
{
    QFETCH(QStringList, emulatorArguments);
    QFETCH(QStringList, seriesArguments);
    QFETCH(QString, newPassword);
    Fixture f(emulatorArguments);
    // The edited values are saved over the settings file the tool reads, so the series uses this
    // row's password.
    f.sample.edit([&newPassword](ModuleConfig &values) { values.modulePassword = newPassword; });
    QVERIFY(saveSettingsFile(f.sample.values(), f.sampleFile));
    QVERIFY(f.emulator.start());

    const ProgramRun run = f.series(QStringList{"--count", "2"} + seriesArguments);
    QVERIFY2(run.exitCode == 0, qPrintable(run.errors));
    QCOMPARE(run.output, QStringLiteral("Seria: gotowe 2, nieudane 0, pozostało 0\n"));

    f.emulator.stop();
    // The log is grouped by the emulator's module number, so each module's session can be checked
    // on its own.
    const QMap<int, QList<QByteArray>> received = f.emulator.commandsByModule();
    // The programming is followed by one read-back only when --verify is given.
    QList<QByteArray> expected = programmingSequence(f.sample.values(), {3, 10});
    if (seriesArguments.contains("--verify"))
        expected << "GET";
    for (const int number : {1, 2}) {
        QList<QByteArray> commands = received.value(number);
        // Presence looks ("U") are dropped, leaving the work sent to this module.
        commands.removeAll("U");
        // Both rows pass --set-clock, so the last command must be the clock setting starting with
        // "D 20"; takeLast checks it and removes it, leaving the rest to match the expected
        // sequence.
        QVERIFY2(!commands.isEmpty() && commands.takeLast().startsWith("D 20"), qPrintable(run.errors));
        QCOMPARE(commands, expected);
    }
}

void CliSeriesTest::moduleKnownByItsAnswerIsServedOnce_data()
{
    QTest::addColumn<QStringList>("emulatorArguments");
    QTest::addColumn<QStringList>("seriesArguments");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("result");  // every row's

    // Inside the answer interval, though slower than a look used to wait.
    QTest::newRow("slow module") << QStringList{"--settings-delay", "1200"} << QStringList() << 1
                                 << QStringLiteral("zaprogramowany");
    // A flat clock battery: the module is a module all the same.
    QTest::newRow("clock no date, set") << QStringList{"--clock-line", "2000/00/00 00:00:00"}
                                        << QStringList{"--set-clock"} << 1 << QStringLiteral("zaprogramowany");
    // The same flat-clock module without --set-clock: the result also reports the clock reading
    // that is not a date.
    QTest::newRow("clock no date") << QStringList{"--clock-line", "2000/00/00 00:00:00"} << QStringList() << 1
                                   << QStringLiteral("zaprogramowany, zegar modułu to nie data: 2000/00/00 00:00:00");
    // An installer's quick swap: each module away for a moment only.
    QTest::newRow("quick swaps") << QStringList{"--series", "3", "--series-stay", "300", "--series-away", "300"}
                                 << QStringList() << 3 << QStringLiteral("zaprogramowany");
}

void CliSeriesTest::moduleKnownByItsAnswerIsServedOnce()
{
    QFETCH(QStringList, emulatorArguments);
    QFETCH(QStringList, seriesArguments);
    QFETCH(int, count);
    QFETCH(QString, result);
    Fixture f(emulatorArguments);
    QVERIFY(f.emulator.start());

    const ProgramRun run = f.series(QStringList{"--count", QString::number(count)} + seriesArguments);
    QVERIFY2(run.exitCode == 0, qPrintable(run.errors));
    QCOMPARE(run.output, QStringLiteral("Seria: gotowe %1, nieudane 0, pozostało 0\n").arg(count));
    const QStringList report = f.reportLines();
    QCOMPARE(report.size(), count + 1);
    for (int number = 1; number <= count; ++number)
        QVERIFY2(report.at(number).contains(u';' + result + u';'), qPrintable(report.at(number)));

    f.emulator.stop();
    const QMap<int, QList<QByteArray>> received = f.emulator.commandsByModule();
    const QList<QByteArray> programming = programmingSequence(f.sample.values(), {3, 10});
    for (int number = 1; number <= count; ++number) {
        QList<QByteArray> commands = received.value(number);
        commands.removeAll("U");
        // The clock command is expected, and removed, only when --set-clock was given.
        if (seriesArguments.contains("--set-clock"))
            QVERIFY2(!commands.isEmpty() && commands.takeLast().startsWith("D 20"), qPrintable(run.errors));
        // Each module's log must equal one programming: a module recognised twice would show it
        // twice.
        QCOMPARE(commands, programming);
    }
}

// Another program has the port: that is said, and the module is taken once the port is free.
void CliSeriesTest::portHeldByAnotherProgramIsSaidAndWaitedOut()
{
    Fixture f({});
    QVERIFY(f.emulator.start());
    // Opening the emulator's pseudo-terminal from this test process keeps the port busy for the
    // tool.
    QSerialPort other(f.emulator.ptyPath());
    QVERIFY(other.open(QIODevice::ReadWrite));
    StartedProgram program = f.startSeries({"--count", "1"});
    const QString busy = QStringLiteral("Port COM%1 zajęty przez inny program – czekam").arg(Port);
    QTRY_VERIFY_WITH_TIMEOUT(program.errorsSoFar().contains(busy), RunMs);
    // Closing it frees the port, letting the series go on to the module.
    other.close();

    const ProgramRun run = program.finish(RunMs);
    QVERIFY2(run.exitCode == 0, qPrintable(run.errors));
    // Repeated attempts on the busy port still print the message only once.
    QCOMPARE(run.errors.count(busy), 1);
    f.emulator.stop();
    // Once the port is free the module gets exactly one programming.
    QCOMPARE(commandsBesidesLooking(f.emulator), programmingSequence(f.sample.values(), {3, 10}));
}

// Clock reads from another terminal while the series waits for the module to be unplugged.
void CliSeriesTest::moduleStillPluggedInIsNeverProgrammedTwice()
{
    Fixture f({});
    QVERIFY(f.emulator.start());
    StartedProgram program = f.startSeries({"--count", "2"});
    const QString stillThere = QStringLiteral("Moduł 1 nadal podłączony – odłącz go");
    // Module 1 has been handed over and the series now waits for it to be unplugged.
    QTRY_VERIFY_WITH_TIMEOUT(program.errorsSoFar().contains(QStringLiteral("Moduł 1 gotowy")), RunMs);
    for (int read = 0; read < 3; ++read)
        runProgram(f.program(), {"read-clock", "--port", QString::number(Port)}, f.folder.path(),
                   environmentIn(f.folder.path()), RunMs);
    // The series still reports module 1 as plugged in after the reads.
    QTRY_VERIFY_WITH_TIMEOUT(program.errorsSoFar().contains(stillThere), RunMs);
    program.signal(SIGINT);

    const ProgramRun run = program.finish(RunMs);
    QVERIFY2(run.exitCode == ExitInterrupted, qPrintable(run.errors));
    // One module done, the second never started: 1 done, 1 remaining.
    QCOMPARE(run.output, QStringLiteral("Seria: gotowe 1, nieudane 0, pozostało 1 (zakończona przed czasem)\n"));
    f.emulator.stop();
    // The log holds a single programming: module 1 was not served again while it stayed plugged
    // in.
    QCOMPARE(commandsBesidesLooking(f.emulator), programmingSequence(f.sample.values(), {3, 10}));
}

// Whatever happens to the program once "CLEAR" is out, the module's row is
// there, and the trace holds everything up to then, the looks included.
void CliSeriesTest::rowIsWrittenBeforeTheModuleIsCleared()
{
    Fixture f(QStringList{"--settings-delay", "300"});
    QVERIFY(f.emulator.start());
    const QString trace = f.path(QStringLiteral("slad.txt"));
    StartedProgram program = f.startSeries({"--count", "1", "--trace", trace});
    // Polls until "CLEAR" reaches the module.
    QTRY_VERIFY_WITH_TIMEOUT(f.emulator.receivedCommands().contains("CLEAR"), RunMs);
    const QStringList report = f.reportLines();
    // The row is already in the report when "CLEAR" has been received, marked as in progress.
    QCOMPARE(report.size(), 2);
    QVERIFY2(report.at(1).startsWith(QStringLiteral("1;;")) && report.at(1).contains(QStringLiteral(";w toku;")),
             qPrintable(report.at(1)));
    // Waits until the trace shows "CLEAR" before the process is killed.
    QTRY_VERIFY_WITH_TIMEOUT(readFileBytes(trace).contains("[Programowanie] → CLEAR<CR>"), RunMs);
    // SIGKILL cannot be caught, so the tool gets no chance to write anything more; whatever the
    // trace holds afterwards was already on disk.
    program.signal(SIGKILL);
    program.finish(RunMs);
    const QString written = QString::fromUtf8(readFileBytes(trace));
    // The trace has the presence look, and the password shows only as "****".
    QVERIFY2(written.contains(QStringLiteral("[Obecność modułu] → U<CR>")) && written.contains(QStringLiteral("[Programowanie] → pass ****<CR>")),
             qPrintable(written));
}

void CliSeriesTest::refusedBeforeAnythingIsSent_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("reportExists");
    QTest::addColumn<QString>("error");

    // The message's %1 is filled with the report path in the test below.
    QTest::newRow("report exists") << QStringList() << true
                                   << QStringLiteral("Plik raportu %1 już istnieje - użyj --force, aby go zastąpić");
    // A tab inside the password is refused as a control character.
    QTest::newRow("control character in the password") << QStringList{"--password", "12\t34"} << false
                                                        << QStringLiteral("znak sterujący");
}

// Said once, before the first module is looked for: nothing reaches the line.
void CliSeriesTest::refusedBeforeAnythingIsSent()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, reportExists);
    QFETCH(QString, error);
    Fixture f({});
    QVERIFY(f.emulator.start());
    // Earlier report content, compared byte for byte later to prove it was not touched.
    const QByteArray earlier = "\xEF\xBB\xBFnumer;wcześniejsza seria\r\n";
    if (reportExists)
        QVERIFY(writeFileBytes(f.path("raport.csv"), earlier));

    const ProgramRun run = f.series(QStringList{"--count", "1"} + arguments);
    QVERIFY2(run.exitCode == 2, qPrintable(run.errors));
    // Only an expected message containing % gets the native report path filled in.
    QVERIFY2(run.errors.contains(error.contains(u'%') ? error.arg(QDir::toNativeSeparators(f.path("raport.csv"))) : error),
             qPrintable(run.errors));
    // No "waiting for a module" message: the refusal comes before the first module is looked for.
    QVERIFY2(!run.errors.contains(QStringLiteral("Czekam na moduł")), qPrintable(run.errors));
    f.emulator.stop();
    QCOMPARE(f.emulator.receivedCommands(), QList<QByteArray>());
    // The earlier report is left exactly as it was.
    if (reportExists)
        QCOMPARE(readFileBytes(f.path("raport.csv")), earlier);

    if (reportExists) {
        // The emulator was stopped to read its log, so it is started again.
        QVERIFY(f.emulator.start());
        // --force lets the series replace the existing report.
        const ProgramRun forced = f.series({"--count", "1", "--force"});
        QVERIFY2(forced.exitCode == 0, qPrintable(forced.errors));
        // Header plus one row: the earlier content was replaced, not appended to.
        QCOMPARE(f.reportLines().size(), 2);
    }
}

// The history folder cannot be made: the module is programmed, but not done.
void CliSeriesTest::moduleWhoseHistoryCannotBeKeptIsNotDone()
{
    Fixture f({});
    QVERIFY(f.emulator.start());
    QVERIFY(QDir().mkpath(f.path(".data/velmaro")));
    // A file stands where the history folder would be made, so it cannot be created.
    QVERIFY(writeFileBytes(f.path(".data/velmaro/historia"), "to nie folder"));

    const ProgramRun run = f.series({"--count", "1"});
    QVERIFY2(run.exitCode == 1, qPrintable(run.errors));
    QCOMPARE(run.output, QStringLiteral("Seria: gotowe 0, nieudane 1, pozostało 0\n"));
    QVERIFY2(run.errors.contains(QStringLiteral("Moduł 1: zaprogramowany, historia nie zapisana\n")),
             qPrintable(run.errors));
    // The module is not reported as unprogrammed; programming itself succeeded.
    QVERIFY2(!run.errors.contains(QStringLiteral("nie został zaprogramowany")), qPrintable(run.errors));
    // value(1) gives an empty string if the row is missing, so the check fails instead of
    // crashing.
    QVERIFY2(f.reportLines().value(1).contains(QStringLiteral(";zaprogramowany, historia nie zapisana;")),
             qPrintable(f.reportLines().join(u'\n')));
}

// Ctrl+C while the module is read back: the check was interrupted, not failed.
void CliSeriesTest::interruptedCheckIsSaidSo()
{
    Fixture f({});
    QVERIFY(f.emulator.start());
    StartedProgram program = f.startSeries({"--count", "2", "--verify"});
    // The read-back has begun once "GET" arrives.
    QTRY_VERIFY_WITH_TIMEOUT(f.emulator.receivedCommands().contains("GET"), RunMs);
    program.signal(SIGINT);

    const ProgramRun run = program.finish(RunMs);
    QVERIFY2(run.exitCode == ExitInterrupted, qPrintable(run.errors));
    const QString row = f.reportLines().value(1);
    // The row records the check as interrupted.
    QVERIFY2(row.contains(QStringLiteral(";sprawdzenie przerwane;")), qPrintable(row));
    // The module is not reported as unprogrammed, since programming finished before the signal.
    QVERIFY2(!run.errors.contains(QStringLiteral("nie został zaprogramowany")), qPrintable(run.errors));
}

void CliSeriesTest::sheetsAreDrawnWhateverThePlatformAsked_data()
{
    QTest::addColumn<QString>("platform");
    // An unknown platform name.
    QTest::newRow("no such platform") << QStringLiteral("bogus");
    // Present in the environment but empty, which is not the same as unset.
    QTest::newRow("set but empty") << QString();
}

void CliSeriesTest::sheetsAreDrawnWhateverThePlatformAsked()
{
    QFETCH(QString, platform);
    Fixture f({});
    QVERIFY(f.emulator.start());
    const QDir sheets(f.path(QStringLiteral("karty")));
    QVERIFY(sheets.mkpath(QStringLiteral(".")));
    QProcessEnvironment environment = environmentIn(f.folder.path());
    // Inserted even when empty, so the variable is present in the tool's environment.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);

    // The tool is run directly rather than through series(), because it needs this custom
    // environment.
    const ProgramRun run = runProgram(f.program(), f.seriesArguments({"--count", "1", "--sheets", sheets.path()}),
                                      f.folder.path(), environment, RunMs);
    // The series succeeds and the sheet is a PDF whatever the platform variable holds.
    QVERIFY2(run.exitCode == 0, qPrintable(run.errors));
    QVERIFY(readFileBytes(sheets.filePath(QStringLiteral("Osiedle Zielone-001.pdf"))).startsWith("%PDF-"));
}

// QTEST_GUILESS_MAIN gives a main with a QCoreApplication, with no GUI application.
QTEST_GUILESS_MAIN(CliSeriesTest)
#include "tst_cli_series.moc"
