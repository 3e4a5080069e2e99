/*
 * Runs the command-line module commands: programming from a settings file, reading into a file,
 * setting and reading the clock, sending a SIM PIN, polling the signal once or watching it,
 * comparing settings, and programming a series. Each command first goes through
 * parseModuleCommandLine, which reads the setup file for the default port and refuses a bad port,
 * trace path or password before anything is sent. Single operations then go through
 * runModuleCommand: it builds a ModuleCommandRun parented to the application object, runs an
 * optional preparation, resolves the port (searching it with "--port auto"), and starts the
 * workflow operation. The report of that operation is turned into an exit code, and endRun closes
 * the port and writes the trace before finish is called. Signal watching and series keep their own
 * objects on top of that state, and end through endRun or their own finished handler.
 */
#include "module_commands.h"

#include "config/configuration.h"
#include "config/file_locations.h"
#include "config/module_history.h"
#include "config/private_files.h"
#include "config/secrets.h"
#include "config/settings_document.h"
#include "file_commands.h"
#include "interruption.h"
#include "port_commands.h"
#include "config/settings_file.h"
#include "config/setup_file.h"
#include "config/text_files.h"
#include "line/communication_log.h"
#include "operations/module_session.h"
#include "operations/module_workflow.h"
#include "line/records.h"
#include "config/programming_policy.h"
#include "config/settings_comparison.h"
#include "operations/operation_texts.h"
#include "series/series_run.h"
#include "sheet/series_sheets.h"
#include "line/port_names.h"
#include "operations/signal_readings.h"
#include "operations/signal_value.h"
#include "signal_watch.h"
#include "operations/user_interface.h"
#include "terminal_interface.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <optional>

namespace velmaro {

namespace {

// Maps an operation outcome to the process exit code. Cancelled, refused input and port failures
// share the usage/file error code. Interrupted has its own code. Any outcome not listed, such as
// Incomplete, falls to the default and counts as a module failure.
int exitCodeOf(Outcome outcome)
{
    switch (outcome) {
    case Outcome::Confirmed:
        return ExitSuccess;
    case Outcome::Cancelled:
    case Outcome::InputRefused:
    case Outcome::PortFailure:
        return ExitUsageOrFileError;
    case Outcome::Interrupted:
        return ExitInterrupted;
    default:
        return ExitModuleFailure;
    }
}

// The command line of a module command: its own arguments and the options.
struct ModuleCommandLine {
    // Always exactly as many as the command asks for; parseModuleCommandLine refuses any other
    // count.
    QStringList positional;
    QStringList flags;  // the switches given, without "--"
    // From --port, or else the setup file's port; set to 0 with "--port auto" until onChosenPort
    // fills in the port that was found.
    int portNumber = 0;
    bool findsPort = false;  // "--port auto": the search for a module chooses it
    // From --password, or else the VELMARO_PASSWORD environment variable; nullopt when neither is
    // given.
    std::optional<QString> password;
    QString tracePath;  // empty: no trace
    QMap<QString, QString> values;  // the command's own options with a value, without "--"
    // Read at parse time for every command; it supplies the default port and the signalScale
    // divisor used by the signal commands.
    SetupValues setup;
    // True only for an explicit --port or --password; the environment variable does not count.
    // compareSettings uses it to refuse these options when neither side is the module.
    bool portOrPasswordGiven = false;
};

// Traces are sent to others: passwords in them are masked unless asked.
const QString ShowPasswordsFlag = QStringLiteral("show-passwords");

// Qt's parser words its errors in English; the tool says them in Polish.
QString parserError(const QCommandLineParser &parser, const QStringList &arguments)
{
    // Only the first unknown option is named. A one-letter name gets a single dash, so an unknown
    // "x" shows as "-x" and "verbose" as "--verbose".
    const QStringList unknown = parser.unknownOptionNames();
    if (!unknown.isEmpty())
        return QStringLiteral("Nieznana opcja: %1%2; velmaro-cli --help wymienia opcje.")
            .arg(unknown.first().size() == 1 ? QStringLiteral("-") : QStringLiteral("--"), unknown.first());
    // Any other parse failure is taken as an option missing its value, and the last argument is
    // named as that option. For example, "read out.txt --port" names "--port".
    return QStringLiteral("Brak wartości po opcji %1.").arg(arguments.value(arguments.size() - 1));
}

// needsPort: a command that talks to the module; diff of two files does not.
// valueOptions: the command's own options that take a value ("count" for --count N).
std::optional<ModuleCommandLine> parseModuleCommandLine(const QStringList &arguments, qsizetype positionalCount,
                                                       const QStringList &flags, bool needsPort = true,
                                                       const QStringList &valueOptions = {})
{
    // A fresh parser on each call, so compareSettings can parse the same arguments twice with
    // different port requirements.
    QCommandLineParser parser;
    for (const QString &name : valueOptions)
        parser.addOption(QCommandLineOption(name, QString(), name));
    const QCommandLineOption port(QStringLiteral("port"), QString(), QStringLiteral("N"));
    const QCommandLineOption password(QStringLiteral("password"), QString(), QStringLiteral("HASŁO"));
    const QCommandLineOption trace(QStringLiteral("trace"), QString(), QStringLiteral("PLIK"));
    parser.addOption(port);
    parser.addOption(password);
    parser.addOption(trace);
    // show-passwords is accepted by every command, so any trace can be asked for unmasked.
    for (const QString &flag : flags + QStringList{ShowPasswordsFlag})
        parser.addOption(QCommandLineOption(flag));
    // QCommandLineParser::parse treats the first element as the program name, so a placeholder is
    // put in front; without it the first real argument would be lost.
    if (!parser.parse(QStringList{QStringLiteral("velmaro-cli")} + arguments)) {
        failWith(parserError(parser, arguments));
        return std::nullopt;
    }
    ModuleCommandLine line;
    line.positional = parser.positionalArguments();
    for (const QString &name : valueOptions) {
        if (parser.isSet(name))
            line.values.insert(name, parser.value(name));
    }
    for (const QString &flag : flags + QStringList{ShowPasswordsFlag}) {
        if (parser.isSet(flag))
            line.flags << flag;
    }
    // A missing or extra positional argument ends the command here, before the setup file is read
    // or a port is checked.
    if (line.positional.size() != positionalCount) {
        failWith(QStringLiteral("Błędne argumenty; velmaro-cli --help wymienia polecenia."));
        return std::nullopt;
    }
    // Read even for commands that never open a port, because its values are the defaults for the
    // port and the signal divisor.
    line.setup = readSetupFile(FileLocations::ofThisProgram().setupFileToRead(), SetupValues());
    bool validPort = true;
    // "auto" is tested before the port is converted. toInt fails on "auto" and clears validPort,
    // but the findsPort branch below never looks at validPort.
    line.findsPort = parser.value(port) == u"auto";
    // With --port, a value that is not a number clears validPort; for example "--port COM3" fails
    // the check below. Without --port, the setup file's port is taken as it is.
    line.portNumber = parser.isSet(port) ? parser.value(port).toInt(&validPort) : line.setup.portNumber;
    if (line.findsPort) {
        line.portNumber = 0;
    } else if (needsPort && (!validPort || !isPortNumber(line.portNumber))) {
        failWith(QStringLiteral("Brak numeru portu 1..255: podaj --port N (albo --port auto) "
                                "lub zapisz port w setup.txt."));
        return std::nullopt;
    }
    line.tracePath = parser.value(trace);
    // A trace that cannot be written is said before anything is sent, not
    // after the module was programmed.
    if (const auto refused = parser.isSet(trace) ? whyWriteWouldFail(line.tracePath) : std::nullopt) {
        failWith(QStringLiteral("Nie można zapisać logu do pliku %1: %2 - nic nie wysłano.")
                     .arg(QDir::toNativeSeparators(line.tracePath), *refused));
        return std::nullopt;
    }
    line.portOrPasswordGiven = parser.isSet(port) || parser.isSet(password);
    // --password takes precedence over the environment variable. The variable's value is passed
    // through withoutPastedLineEnd before use.
    if (parser.isSet(password))
        line.password = parser.value(password);
    else if (qEnvironmentVariableIsSet("VELMARO_PASSWORD"))
        line.password = withoutPastedLineEnd(qEnvironmentVariable("VELMARO_PASSWORD"));
    // Said before a port is searched or opened.
    const QString problem = secretProblem(Secret::AccessPassword, line.password.value_or(QString()));
    if (!problem.isEmpty()) {
        failWith(problem);
        return std::nullopt;
    }
    return line;
}

// One module operation from its command line to its exit code; lives until
// the program ends.
struct ModuleCommandRun : public QObject {
    // Parented to the application object, so the run outlives the command function that creates
    // it; every callback holding its raw pointer relies on that. The initializers use members
    // declared before the ones they build: ui takes line.password, and workflow takes session,
    // configuration, history and ui.
    explicit ModuleCommandRun(ModuleCommandLine commandLine)
        : QObject(QCoreApplication::instance()), line(std::move(commandLine)), ui(line.password),
          session(ui), workflow(session, configuration, history, ui)
    {
        // The port is set on both the session and the UI. It is 0 with "--port auto", and
        // onChosenPort sets both again once a port is found.
        session.setPortNumber(line.portNumber);
        ui.setPortNumber(line.portNumber);
        // Without an Interruption instance, a signal does not reach the session.
        if (Interruption *interruption = Interruption::instance())
            interruption->watch(session);
    }

    // Members are built top to bottom, so this declaration order is what lets the constructor hand
    // workflow members that are already built; reordering them would break that.
    ModuleCommandLine line;
    Configuration configuration;
    TerminalUserInterface ui;
    ModuleSession session;
    ModuleHistory history;
    ModuleWorkflow workflow;
};

// The trace as the log window's "Zapisz" writes it, when --trace asks.
bool writeTrace(const ModuleCommandLine &line, const CommunicationLog &log)
{
    // Without --trace there is nothing to write, and the run counts as written.
    if (line.tracePath.isEmpty())
        return true;
    // Passwords are masked unless --show-passwords was given.
    const Passwords passwords = line.flags.contains(ShowPasswordsFlag) ? Passwords::Shown : Passwords::Masked;
    // The whole log is written at once at the end of the run, unlike a series, whose trace is
    // written line by line as it goes.
    const FileWrite written = writePrivateFile(line.tracePath, log.text(passwords).toUtf8());
    if (!written)
        printError(writeFailure(line.tracePath, written.failure));
    return bool(written);
}

// Readies the configuration before the operation; false ends the command.
using Preparation = std::function<bool(ModuleCommandRun &)>;
// Starts the operation; done follows with its report.
using Start = std::function<void(ModuleCommandRun &, const ModuleWorkflow::Done &done)>;
// Turns the report into the exit code, doing what the command does with a
// confirmed result.
using Conclusion = std::function<int(ModuleCommandRun &, const OperationReport &)>;

// The default conclusion: the report's outcome alone decides the exit code.
int exitCodeOfReport(ModuleCommandRun &, const OperationReport &report)
{
    return exitCodeOf(report.outcome);
}

// The differences, then what was left out of the comparison.
void printComparison(const QList<Difference> &found, const QList<NotCompared> &leftOut, const QString &before,
                     const QString &after)
{
    // Each difference is printed with the two side labels, then each field that was left out of
    // the comparison.
    for (const Difference &difference : found)
        printLine(differenceLine(difference, before, after));
    for (const NotCompared &left : leftOut)
        printLine(notComparedLine(left));
}

// The read-back after programming: what the module holds, as its records
// carry it, against what was sent.
int verificationExitCode(const OperationReport &report)
{
    // When the programming is not confirmed, or there was no read-back (no --verify), the
    // programming's own outcome decides.
    if (!report.confirmed() || !report.verification)
        return exitCodeOf(report.outcome);
    const OperationReport::Verification &verification = *report.verification;
    // The programming went through but the read-back did not. This is still a module failure,
    // because nothing shows what the module now holds.
    if (verification.outcome != Outcome::Confirmed) {
        printError(QStringLiteral("Nie można sprawdzić modułu: odczyt się nie udał."));
        return ExitModuleFailure;
    }
    printComparison(verification.differences, verification.notCompared, SentName, ModuleHoldsName);
    printLine(verificationSummary(verification.differences));
    // The differences are printed either way; whether the verification passed alone chooses
    // between success and module failure.
    return verification.passed() ? ExitSuccess : ExitModuleFailure;
}

// What the run's end does for every command: the port closed, the trace written.
int endRun(ModuleCommandRun &run, int exitCode)
{
    // Reported for every command whose last report did not keep its history, whatever the exit
    // code.
    if (historyNotKept(run.ui.lastReport()))
        printError(historyNotKeptMessage(run.history.folder()));
    // A signal poll leaves the port open for the next one; none follows.
    run.session.abandon();
    // A failed trace turns only a success into a usage/file error. A code that is already a
    // failure, such as a module failure, stays as it is.
    if (!writeTrace(run.line, run.session.log()) && exitCode == ExitSuccess)
        return ExitUsageOrFileError;
    // A run a signal cut short did not do all it was asked, whatever failed on the way.
    if (Interruption::requested() && exitCode != ExitSuccess)
        return ExitInterrupted;
    return exitCode;
}

// The settings file of a programming, loaded and checked; false (said why) when it may not go out.
bool loadForProgramming(Configuration &configuration, const ModuleCommandLine &line)
{
    // nullopt ends the programming here without a message of its own.
    const auto findings = loadCheckedSettings(configuration, line.positional.at(0));
    if (!findings)
        return false;
    // Every finding is printed, even when the programming goes ahead.
    for (const Finding &finding : *findings)
        printError(findingLine(finding));
    const ProgrammingVerdict verdict = judgeProgramming(configuration.values(), *findings);
    using Permission = ProgrammingVerdict::Permission;
    // Never is checked first, so --force cannot override it.
    if (verdict.permission == Permission::Never) {
        failWith(verdict.reason + QStringLiteral(" - moduł nie został zaprogramowany (--force tego nie zmienia)."));
        return false;
    }
    // Free goes ahead at once. Any other permission goes ahead only with --force.
    if (verdict.permission == Permission::Free || line.flags.contains(QStringLiteral("force")))
        return true;
    // The refusal message depends on whether any finding concerns the module password field.
    const auto aboutPassword = [](const Finding &finding) { return finding.field == FieldName::modulePassword(); };
    failWith(std::any_of(findings->begin(), findings->end(), aboutPassword)
                 ? QStringLiteral("Nowe hasło modułu budzi wątpliwości, moduł nie został zaprogramowany. "
                                  "Popraw plik albo użyj --force, aby programować mimo to.")
                 : QStringLiteral("Plik zawiera błędy, moduł nie został zaprogramowany. "
                                  "Popraw plik albo użyj --force, aby programować mimo to."));
    return false;
}

// Runs go on the port of the command line, or with "--port auto" on the one
// port a module answered on; none or several end the command (exit 2).
void onChosenPort(ModuleCommandRun &run, const Finish &finish, const std::function<void()> &go)
{
    // With a fixed port, go runs at once, before onChosenPort returns.
    if (!run.line.findsPort) {
        go();
        return;
    }
    // The search answers later. run is captured by reference, which holds because the run lives
    // until the program ends. finish and go are copied, because the caller's copies may be gone by
    // then.
    searchModulePort([&run, finish, go](std::optional<int> port) {
        if (!port) {
            printError(QStringLiteral("--port auto: moduł musi odpowiedzieć na dokładnie jednym porcie; "
                                      "podaj --port N."));
            finish(endRun(run, ExitUsageOrFileError));
            return;
        }
        // The found port is stored in the command line, the session and the UI, the same three
        // places the constructor filled.
        run.line.portNumber = *port;
        run.session.setPortNumber(*port);
        run.ui.setPortNumber(*port);
        go();
    });
}

// The words a module command takes besides the options every one has.
struct Words {
    // How many positional arguments the command takes; parseModuleCommandLine refuses any other
    // count.
    qsizetype positionalCount;
    QStringList flags;
};

// The common path of single-operation commands: parse, build the run, prepare, choose the port,
// start, conclude, end. A failed parse or preparation calls finish directly without endRun, so no
// port is opened and no trace is written.
void runModuleCommand(const QStringList &arguments, const Words &words, const Finish &finish, const Start &start,
                      const Preparation &prepare = {}, const Conclusion &conclude = exitCodeOfReport)
{
    std::optional<ModuleCommandLine> line = parseModuleCommandLine(arguments, words.positionalCount, words.flags);
    if (!line) {
        finish(ExitUsageOrFileError);
        return;
    }
    auto *run = new ModuleCommandRun(std::move(*line));
    if (prepare && !prepare(*run)) {
        finish(ExitUsageOrFileError);
        return;
    }
    // run is captured as a raw pointer, and start, conclude and finish are captured by value,
    // because these callbacks run after this function has returned.
    onChosenPort(*run, finish, [run, start, conclude, finish] {
        start(*run, [run, conclude, finish](const OperationReport &report) {
            // The conclusion runs first, so its printing or saving happens before the port is
            // closed and the trace written. endRun may then still change the code.
            finish(endRun(*run, conclude(*run, report)));
        });
    });
}

} // namespace

// One positional argument, the settings file, plus --force and --verify.
void programModuleFromFile(const QStringList &arguments, const Finish &finish)
{
    const auto program = [](ModuleCommandRun &run, const ModuleWorkflow::Done &done) {
        // Only the settings file's name goes to the workflow; for example "a/b/site.txt" gives
        // "site.txt".
        run.workflow.setNewPasswordFile(QFileInfo(run.line.positional.at(0)).fileName());
        run.history.setSettingsFile(run.line.positional.at(0));
        // programAndVerify fills report.verification, which verificationExitCode then compares
        // against what was sent.
        if (run.line.flags.contains(QStringLiteral("verify")))
            run.workflow.programAndVerify(done);
        else
            run.workflow.program(done);
    };
    const auto load = [](ModuleCommandRun &run) {
        // The preparation runs before any port is chosen, so a refused file never opens a port.
        return loadForProgramming(run.configuration, run.line);
    };
    runModuleCommand(arguments, {1, {QStringLiteral("force"), QStringLiteral("verify")}}, finish, program, load,
                     [](ModuleCommandRun &, const OperationReport &report) { return verificationExitCode(report); });
}

void readModuleIntoFile(const QStringList &arguments, const Finish &finish)
{
    const auto save = [](ModuleCommandRun &run, const OperationReport &report) {
        const Outcome outcome = report.outcome;
        // A read that lost records would overwrite the file with defaults in their place.
        if (outcome == Outcome::Incomplete && !run.line.flags.contains(QStringLiteral("partial"))) {
            printError(QStringLiteral("Odczyt niepełny - nie zapisano pliku (--partial zapisuje niepełne ustawienia)."));
            return ExitModuleFailure;
        }
        // Cancelled, refused, failed or interrupted reads save nothing and map as usual.
        if (outcome != Outcome::Confirmed && outcome != Outcome::Incomplete)
            return exitCodeOf(outcome);
        // The save's own exit code becomes the command's when the read was confirmed.
        const int saved = saveKeepingTheOldFile(run.history, run.configuration.values(), run.line.positional.at(0),
                                                OldFileNotKept::SaveBeside);
        // Kept, but still not the module's whole settings.
        return outcome == Outcome::Incomplete && saved == ExitSuccess ? ExitModuleFailure : saved;
    };
    // A place no file can be written is said before the module is read.
    const auto checkOutput = [](ModuleCommandRun &run) {
        // The same settingsFilePath mapping is used here and in read below, so the path that was
        // checked is the path that gets written.
        const QString path = settingsFilePath(run.line.positional.at(0));
        const auto refused = whyNoFileToWrite(path);
        if (refused)
            failWith(writeFailure(path, *refused) + QStringLiteral(" Nic nie wysłano."));
        return !refused;
    };
    const auto read = [](ModuleCommandRun &run, const ModuleWorkflow::Done &done) {
        run.history.setSettingsFile(settingsFilePath(run.line.positional.at(0)));
        run.workflow.read(done);
    };
    runModuleCommand(arguments, {1, {QStringLiteral("partial")}}, finish, read, checkOutput, save);
}

void setModuleClockNow(const QStringList &arguments, const Finish &finish)
{
    const auto setClock = [](ModuleCommandRun &run, const ModuleWorkflow::Done &done) {
        // The computer's current local time is taken when the operation starts, which is after any
        // port search.
        run.workflow.setClock(QDateTime::currentDateTime(), done);
    };
    runModuleCommand(arguments, {0, {}}, finish, setClock);
}

void readModuleClockOnce(const QStringList &arguments, const Finish &finish)
{
    // The clock is the command's result: on standard output, for a script.
    const auto print = [](ModuleCommandRun &, const OperationReport &report) {
        if (report.confirmed() && report.clock)
            printLine(clockText(*report.clock));
        return exitCodeOf(report.outcome);
    };
    const auto resultOnStandardOutput = [](ModuleCommandRun &run) {
        // Set in the preparation step, so it is in force before the operation starts.
        run.ui.setConfirmationIsResult(true);
        return true;
    };
    const auto readClock = [](ModuleCommandRun &run, const ModuleWorkflow::Done &done) { run.workflow.readClock(done); };
    runModuleCommand(arguments, {0, {}}, finish, readClock, resultOnStandardOutput, print);
}

void sendSimPin(const QStringList &arguments, const Finish &finish)
{
    // Said before a port is searched or opened.
    const auto checkPin = [](ModuleCommandRun &run) {
        // The single positional argument is the PIN, checked as a SIM PIN rather than an access
        // password.
        const QString problem = secretProblem(Secret::SimPin, run.line.positional.at(0));
        if (!problem.isEmpty())
            failWith(problem);
        return problem.isEmpty();
    };
    const auto sendPin = [](ModuleCommandRun &run, const ModuleWorkflow::Done &done) {
        // Sent exactly as given on the command line; checkPin has already passed it.
        run.workflow.sendPin(run.line.positional.at(0), done);
    };
    runModuleCommand(arguments, {1, {}}, finish, sendPin, checkPin);
}

namespace {

const QString WatchFlag = QStringLiteral("watch");
const QString MarksFlag = QStringLiteral("marks");

// signal --watch: polls as the signal window does, until Ctrl+C or --count readings.
class SignalWatch : public QObject {
public:
    // Parented to the run, so the watch lives as long as the run does. m_onTerminal is decided
    // once, from stdout, and fixes the output style for the whole watch.
    SignalWatch(ModuleCommandRun &run, int count, Finish finish)
        : QObject(&run), m_run(run), m_count(count), m_finish(std::move(finish)), m_onTerminal(isTerminal(stdout))
    {
        // Single-shot: the next poll is scheduled only after the previous report arrives, so polls
        // never overlap, and the interval counts from each answer.
        m_next.setSingleShot(true);
        connect(&m_next, &QTimer::timeout, this, &SignalWatch::poll);
    }

    void start()
    {
        // Ctrl+C ends the watch through end, so the summary and the CSV file are still written.
        if (Interruption *interruption = Interruption::instance())
            interruption->endInOrderWith([this] { end(ExitInterrupted); });
        if (m_run.line.flags.contains(MarksFlag)) {
            // Parented to the watch; end deletes it so no mark arrives after the summary.
            auto *keys = new EnterKeys(this);
            connect(keys, &EnterKeys::pressed, this, &SignalWatch::mark);
        }
        poll();
    }

private:
    void poll()
    {
        // The QPointer guards against a report that arrives after the watch object is gone.
        m_run.workflow.pollSignal([watch = QPointer(this)](const OperationReport &report) {
            if (watch)
                watch->polled(report);
        });
    }

    void polled(const OperationReport &report)
    {
        // Ignores reports that come after end. This keeps a late report from restarting the timer
        // or calling finish a second time.
        if (m_ended)
            return;
        // Only a port failure ends the watch. Other failed polls leave a gap and polling goes on.
        if (report.outcome == Outcome::PortFailure) {
            end(ExitUsageOrFileError);
            return;
        }
        // A poll the module did not answer is a gap, as in the window; the message said so.
        if (report.signalReading)
            take(signalValue(*report.signalReading, m_run.line.setup.signalScale));
        // With m_count 0 the watch never ends here. With "--count 3" it ends after the third
        // reading taken; unanswered polls add no reading, so more than three polls may be sent.
        if (m_count > 0 && m_readings.readings().size() >= m_count)
            end(ExitSuccess);
        else
            m_next.start(SignalPollIntervalMs);
    }

    void take(double value)
    {
        m_readings.add(QDateTime::currentDateTime(), value);
        // On a terminal the live line is rewritten in place; redirected output gets one line per
        // reading instead.
        if (m_onTerminal)
            redraw();
        else
            printLine(signalReadingLine(m_readings.readings().last()));
    }

    void redraw()
    {
        const double value = m_readings.readings().last().value;
        // "\r\x1b[K" returns to the start of the line and clears it, so each value replaces the
        // previous one on the same line.
        std::fputs(terminalText(QStringLiteral("\r\x1b[K") + signalWatchLine(value, m_readings.since({}))).constData(),
                   stdout);
        std::fflush(stdout);
    }

    void mark()
    {
        // When mark() gives 0, nothing is printed.
        if (m_ended || m_readings.mark() == 0)
            return;
        const QString line = signalMarkLine(m_readings.marks().last());
        // With stdout redirected, the mark goes to printError, so stdout stays one line per
        // reading.
        if (!m_onTerminal) {
            printError(line);
            return;
        }
        // The mark's line stays; the live line goes on below it.
        std::fputs("\r\x1b[K", stdout);
        printLine(line);
        redraw();
    }

    // Order: stop polling, drop the key reader, close the live line, print the summary, write the
    // CSV, then let endRun close the port and write the trace.
    void end(int exitCode)
    {
        m_ended = true;
        m_next.stop();
        qDeleteAll(findChildren<EnterKeys *>());
        // A newline ends the live line, so the summary starts on a line of its own.
        if (m_onTerminal && !m_readings.isEmpty())
            printLine(QString());
        // On a terminal the summary is what the run ends with; redirected
        // output stays one line per reading.
        for (const QString &line : signalWatchSummary(m_readings))
            m_onTerminal ? printLine(line) : printError(line);
        const QString csvPath = m_run.line.values.value(QStringLiteral("csv"));
        if (!csvPath.isEmpty()) {
            // The CSV is written only at the end. Its failure turns only a success into a file
            // error.
            const FileWrite written = writeFileAtomically(csvPath, m_readings.csv());
            if (!written) {
                printError(writeFailure(csvPath, written.failure));
                if (exitCode == ExitSuccess)
                    exitCode = ExitUsageOrFileError;
            }
        }
        m_finish(endRun(m_run, exitCode));
    }

    ModuleCommandRun &m_run;
    // Taken from watchCount: 0 without --count, otherwise at least 1.
    const int m_count;  // 0: until interrupted
    const Finish m_finish;
    const bool m_onTerminal;
    SignalReadings m_readings;
    // Drives the gap between polls; stopped in end so no poll follows it.
    QTimer m_next;
    bool m_ended = false;
};

// What signal --watch is told, checked before the port is opened; nullopt (said why) ends the command.
std::optional<int> watchCount(const ModuleCommandLine &line)
{
    // A zero divisor is refused before any port is opened, because no reading could be turned into
    // a signal strength.
    if (line.setup.signalScale == 0) {
        failWith(QStringLiteral("Brak dzielnika w setup.txt (0) - nie można obliczyć siły sygnału."));
        return std::nullopt;
    }
    // --marks is refused where EnterKeys is not available, instead of silently never marking.
    if (line.flags.contains(MarksFlag) && !EnterKeys::available()) {
        failWith(QStringLiteral("--marks: w tym systemie velmaro-cli nie odczytuje klawisza Enter."));
        return std::nullopt;
    }
    const QString csvPath = line.values.value(QStringLiteral("csv"));
    // The CSV path is checked only when --csv is given, so a place that cannot be written is
    // reported before anything is sent.
    if (const auto refused = csvPath.isEmpty() ? std::nullopt : whyWriteWouldFail(csvPath)) {
        failWith(writeFailure(csvPath, *refused) + QStringLiteral(" Nic nie wysłano."));
        return std::nullopt;
    }
    // Without --count the watch runs until interrupted, and 0 stands for that.
    if (!line.values.contains(QStringLiteral("count")))
        return 0;
    bool valid = false;
    const int count = line.values.value(QStringLiteral("count")).toInt(&valid);
    // For example "--count 0" or "--count x" is refused.
    if (!valid || count < 1) {
        failWith(QStringLiteral("--count przyjmuje liczbę odczytów od 1."));
        return std::nullopt;
    }
    return count;
}

void watchSignal(const QStringList &arguments, const Finish &finish)
{
    // No positional arguments; --watch and --marks are switches, while --count and --csv take
    // values.
    std::optional<ModuleCommandLine> line =
        parseModuleCommandLine(arguments, 0, {WatchFlag, MarksFlag}, true, {QStringLiteral("count"), QStringLiteral("csv")});
    // watchCount runs only when the parse succeeded; either failure ends with a usage error.
    const std::optional<int> count = line ? watchCount(*line) : std::nullopt;
    if (!count) {
        finish(ExitUsageOrFileError);
        return;
    }
    auto *run = new ModuleCommandRun(std::move(*line));
    auto *watch = new SignalWatch(*run, *count, finish);
    // Polling starts only once the port is chosen. A failed search ends the command through
    // onChosenPort and endRun.
    onChosenPort(*run, finish, [watch] { watch->start(); });
}

} // namespace

void pollSignal(const QStringList &arguments, const Finish &finish)
{
    // --watch is found by a plain scan of the arguments before any parsing. The single-poll parse
    // below knows none of the watch options and would refuse them as unknown.
    if (arguments.contains(QStringLiteral("--") + WatchFlag)) {
        watchSignal(arguments, finish);
        return;
    }
    const auto print = [](ModuleCommandRun &run, const OperationReport &report) {
        if (!report.confirmed())
            return exitCodeOf(report.outcome);
        // A missing reading is treated the same as an empty one.
        const QString reading = report.signalReading.value_or(QString());
        if (reading.isEmpty()) {
            printError(QStringLiteral("Moduł nie podał siły sygnału."));
            return ExitModuleFailure;
        }
        // The reading as received beside the divisor, so a wrong or missing
        // setup.txt shows instead of passing for a weak signal.
        const int scale = run.line.setup.signalScale;
        // Unlike the watch, a zero divisor is found only after polling, so the raw reading is
        // still shown.
        if (scale == 0) {
            printError(QStringLiteral("Odczyt modułu: %1; brak dzielnika w setup.txt (0) - "
                                      "nie można obliczyć siły sygnału.").arg(reading));
            return ExitUsageOrFileError;
        }
        // The raw reading and the divisor go to printError, while the computed value is the result
        // on standard output.
        printError(QStringLiteral("Odczyt modułu: %1; dzielnik z setup.txt: %2").arg(reading).arg(scale));
        printLine(formatSignalValue(reading, scale));
        return ExitSuccess;
    };
    const auto poll = [](ModuleCommandRun &run, const ModuleWorkflow::Done &done) { run.workflow.pollSignal(done); };
    runModuleCommand(arguments, {0, {}}, finish, poll, {}, print);
}

namespace {

// The module side is named by either spelling, "module" or "moduł"; any other argument is taken as
// a file path.
bool isModuleSide(const QString &side) { return side == u"module" || side == u"moduł"; }

// What a read the module refused or did not answer ends a diff with:
// neither "same" nor "different".
int diffExitCodeOf(Outcome outcome)
{
    // Only called for reports that are not confirmed. Interrupted and every other outcome land on
    // ExitModuleUnavailable, which endRun then turns into ExitInterrupted after Ctrl+C.
    return outcome == Outcome::Cancelled || outcome == Outcome::InputRefused || outcome == Outcome::PortFailure
               ? ExitUsageOrFileError
                                                                             : ExitModuleUnavailable;
}

// One side of a comparison: a settings file as a freshly started program
// loads it, or the module read on demand. Without settings, the exit code.
using SideLoaded = std::function<void(std::optional<ComparedSettings> settings, int exitCode)>;

// A file side calls loaded before loadSide returns. A module side calls it later, when the read
// answers.
void loadSide(ModuleCommandRun &run, const QString &side, const SideLoaded &loaded)
{
    if (!isModuleSide(side)) {
        // A file that cannot be read gives no settings and a usage/file error.
        const std::optional<ModuleConfig> settings = readWholeSettings(side);
        loaded(settings ? std::optional(settingsSide(*settings)) : std::nullopt,
               settings ? ExitSuccess : ExitUsageOrFileError);
        return;
    }
    run.workflow.readAside(run.line.password, [loaded](const OperationReport &report) {
        // The exit code is passed even with settings, but then the caller does not use it.
        loaded(report.confirmed() ? std::optional(report.readSide()) : std::nullopt, diffExitCodeOf(report.outcome));
    });
}

int compareLoaded(const ComparedSettings &before, const ComparedSettings &after)
{
    const Comparison comparison = compareSettings(before, after);
    printComparison(comparison.differences, comparison.notCompared, QStringLiteral("A"), QStringLiteral("B"));
    printLine(comparisonSummary(comparison));
    // Only differences make the result ExitDifferent; fields left out of the comparison alone do
    // not.
    return comparison.differences.isEmpty() ? ExitSuccess : ExitDifferent;
}

} // namespace

void compareSettings(const QStringList &arguments, const Finish &finish)
{
    // The first parse does not require a port, so two files can be compared with no port
    // configured at all.
    std::optional<ModuleCommandLine> line = parseModuleCommandLine(arguments, 2, {}, false);
    if (!line) {
        finish(ExitUsageOrFileError);
        return;
    }
    const bool withModule = std::any_of(line->positional.begin(), line->positional.end(), isModuleSide);
    // An explicit --port or --password is refused when both sides are files.
    if (!withModule && line->portOrPasswordGiven) {
        finish(failWith(QStringLiteral("--port i --password dotyczą odczytu z modułu, a żadna ze stron nie jest "
                                       "modułem (module albo moduł).")));
        return;
    }
    // With a module side, the arguments are parsed again with a port required, so a missing or
    // invalid port is refused here.
    if (withModule && !(line = parseModuleCommandLine(arguments, 2, {}))) {
        finish(ExitUsageOrFileError);
        return;
    }
    // For two files no port search happens: --port auto sets portOrPasswordGiven, which was
    // refused above.
    auto *run = new ModuleCommandRun(std::move(*line));
    onChosenPort(*run, finish, [run, finish] {
        // The sides load in order. A failure of the first ends the command without loading the
        // second.
        loadSide(*run, run->line.positional.at(0), [run, finish](std::optional<ComparedSettings> before, int exitCode) {
            if (!before) {
                finish(endRun(*run, exitCode));
                return;
            }
            loadSide(*run, run->line.positional.at(1),
                     [run, before, finish](std::optional<ComparedSettings> after, int exitCode) {
                         // With both sides loaded the comparison decides the code; otherwise the
                         // second side's exit code does.
                         finish(endRun(*run, after ? compareLoaded(*before, *after) : exitCode));
                     });
        });
    });
}

namespace {

// --sheets FOLDER: each module's handover sheet as PDF.
const QString SheetsOption = QStringLiteral("sheets");

// A series from its command line to its exit code; lives until the program ends.
struct SeriesCommandRun : public QObject {
    // Holds no session or workflow of its own; the SeriesRun created in runSeries has the session.
    explicit SeriesCommandRun(ModuleCommandLine commandLine)
        : QObject(QCoreApplication::instance()), line(std::move(commandLine)), ui(line.password)
    {
    }

    ModuleCommandLine line;
    Configuration configuration;
    TerminalUserInterface ui;
    ModuleHistory history;
    // Null until runSeries creates the series.
    std::unique_ptr<SeriesRun> series;
    QFile trace;
    // Once true it stays true, and no later trace line is written.
    bool traceFailed = false;
};

// A series' trace goes into its file line by line as it is made: however
// long the series, no line is lost, and a crash keeps what came before it.
void traceAsItGoes(SeriesCommandRun &run)
{
    if (run.line.tracePath.isEmpty())
        return;
    run.trace.setFileName(run.line.tracePath);
    // Truncate overwrites an existing file, and permissions are set to the owner only. A failure
    // is only remembered here and is reported when the series finishes.
    run.traceFailed = !run.trace.open(QIODevice::WriteOnly | QIODevice::Truncate)
                      || !run.trace.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    const Passwords passwords = run.line.flags.contains(ShowPasswordsFlag) ? Passwords::Shown : Passwords::Masked;
    CommunicationLog &log = run.series->session().log();
    // Each new log entry writes the log's last entry. The connection has run as its context, so it
    // ends with run.
    QObject::connect(&log, &CommunicationLog::appended, &run, [&run, &log, passwords] {
        // Each line ends in "\r\n". Once traceFailed is set, the short-circuit in the next line
        // skips any further writes.
        const QByteArray line = traceLineText(log.entries().last(), passwords).toUtf8() + "\r\n";
        run.traceFailed = run.traceFailed || run.trace.write(line) != line.size() || !run.trace.flush();
    });
}

// The options of a series beyond those of every module command; nullopt (said why) when one is wrong.
std::optional<SeriesOptions> seriesOptions(const ModuleCommandLine &line)
{
    SeriesOptions options;
    options.verify = line.flags.contains(QStringLiteral("verify"));
    options.setClock = line.flags.contains(QStringLiteral("set-clock"));
    options.reportPath = line.values.value(QStringLiteral("report"));
    options.name = line.values.value(QStringLiteral("name"));
    // Without --name, the name comes from the file's complete base name, so "site.v2.txt" gives
    // "site.v2", passed together with a freshly built ModuleHistory.
    if (options.name.isEmpty())
        options.name = defaultSeriesName(QFileInfo(line.positional.at(0)).completeBaseName(), ModuleHistory());
    // Without --count, options.count keeps SeriesOptions' default.
    if (line.values.contains(QStringLiteral("count"))) {
        bool valid = false;
        options.count = line.values.value(QStringLiteral("count")).toInt(&valid);
        if (!valid || options.count < 1) {
            failWith(QStringLiteral("--count przyjmuje liczbę modułów od 1."));
            return std::nullopt;
        }
    }
    // An existing report file is refused unless --force is given; this is checked before whether
    // the file can be written at all.
    if (!options.reportPath.isEmpty() && QFileInfo::exists(options.reportPath)
        && !line.flags.contains(QStringLiteral("force"))) {
        failWith(QStringLiteral("Plik raportu %1 już istnieje - użyj --force, aby go zastąpić; nic nie wysłano.")
                     .arg(QDir::toNativeSeparators(options.reportPath)));
        return std::nullopt;
    }
    if (const auto refused = options.reportPath.isEmpty() ? std::nullopt : whyWriteWouldFail(options.reportPath)) {
        failWith(QStringLiteral("Nie można zapisać raportu do pliku %1: %2 - nic nie wysłano.")
                     .arg(QDir::toNativeSeparators(options.reportPath), *refused));
        return std::nullopt;
    }
    const QString sheets = line.values.value(SheetsOption);
    // The folder is checked whenever --sheets is given, even with an empty value.
    if (const auto refused = line.values.contains(SheetsOption) ? whySheetsFolderUnusable(sheets) : std::nullopt) {
        failWith(QStringLiteral("Nie można zapisać kart przekazania w folderze %1: %2 - nic nie wysłano.")
                     .arg(QDir::toNativeSeparators(sheets), *refused));
        return std::nullopt;
    }
    return options;
}

int seriesExitCode(const SeriesRun &series)
{
    // Cancelled is checked before stopped. A series stopped by Ctrl+C gives ExitInterrupted.
    if (series.wasCancelled())
        return ExitUsageOrFileError;
    if (series.wasStopped())
        return ExitInterrupted;
    // Success needs no failed module and none left. For example, "--count 5" with four modules
    // done and none failed is a module failure.
    return series.failed() == 0 && series.remaining() == 0 ? ExitSuccess : ExitModuleFailure;
}

void printModuleEnd(const SeriesModule &module)
{
    // Each module's end goes to printError; only the series summary goes out through printLine.
    QString line = QStringLiteral("Moduł %1: %2").arg(module.number).arg(module.result);
    if (!module.verification.isEmpty())
        line += QStringLiteral(", sprawdzenie: ") + module.verification;
    // The sheet is named only for a module that succeeded.
    if (!module.sheet.isEmpty() && module.state == SeriesModule::State::Succeeded)
        line += QStringLiteral(", karta: ") + module.sheet;
    printError(line);
}

void runSeries(SeriesCommandRun &run, SeriesOptions options, const Finish &finish)
{
    // The port is fixed before SeriesRun is built, including a port found by awaitModulePort.
    options.port = run.line.portNumber;
    run.history.setSettingsFile(run.line.positional.at(0));
    // A sheet writer is attached only with --sheets.
    if (run.line.values.contains(SheetsOption))
        options.writeSheet = seriesSheetWriter(run.line.values.value(SheetsOption),
                                               QFileInfo(run.line.positional.at(0)).fileName(), options);
    run.series = std::make_unique<SeriesRun>(run.configuration, run.history, run.ui, options);
    SeriesRun &series = *run.series;
    // Phases with empty text print nothing.
    QObject::connect(&series, &SeriesRun::phaseChanged, &run, [&series] {
        const QString text = seriesPhaseText(series);
        if (!text.isEmpty())
            printError(text);
    });
    QObject::connect(&series, &SeriesRun::moduleChanged, &run, [&series](int index) {
        // Printed only when a module leaves the Running state, so each module's end is reported
        // once.
        if (series.modules().at(index).state != SeriesModule::State::Running)
            printModuleEnd(series.modules().at(index));
    });
    QObject::connect(&series, &SeriesRun::notice, &run, [](const QString &text) {
        if (!text.isEmpty())
            printError(text);
    });
    QObject::connect(&series, &SeriesRun::warning, &run, [&run](const QString &text) {
        run.ui.showMessage(MessageIcon::Warning, QStringLiteral("Velmaro"), text);
    });
    // Unlike endRun, this handler does not consult Interruption; seriesExitCode decides the code.
    // A failed trace turns only a success into a file error.
    QObject::connect(&series, &SeriesRun::finished, &run, [&run, finish] {
        if (!run.series->wasCancelled())
            printLine(seriesSummary(*run.series));
        run.series->session().abandon();
        const int exitCode = seriesExitCode(*run.series);
        if (run.traceFailed)
            printError(writeFailure(run.line.tracePath, run.trace.errorString()));
        finish(run.traceFailed && exitCode == ExitSuccess ? ExitUsageOrFileError : exitCode);
    });
    // Hooked up after the series exists, because it uses the series' session log, and before
    // start, so the first line is not missed.
    traceAsItGoes(run);
    if (Interruption *interruption = Interruption::instance()) {
        interruption->watch(series.session());
        // Ctrl+C stops the series in order, and the finished handler then reports and exits.
        interruption->endInOrderWith([&series] { series.stop(); });
    }
    series.start();
}

} // namespace

void programSeries(const QStringList &arguments, const Finish &finish)
{
    // One positional argument, the settings file, plus the switches --force, --verify and
    // --set-clock and the value options --count, --report, --name and --sheets.
    std::optional<ModuleCommandLine> line =
        parseModuleCommandLine(arguments, 1, {QStringLiteral("force"), QStringLiteral("verify"), QStringLiteral("set-clock")},
                               true, {QStringLiteral("count"), QStringLiteral("report"), QStringLiteral("name"), SheetsOption});
    if (!line) {
        finish(ExitUsageOrFileError);
        return;
    }
    // The series options are checked before the settings file is loaded and before any port is
    // touched.
    const std::optional<SeriesOptions> options = seriesOptions(*line);
    if (!options) {
        finish(ExitUsageOrFileError);
        return;
    }
    auto *run = new SeriesCommandRun(std::move(*line));
    // The run is built before loading, because loadForProgramming fills the run's own
    // configuration.
    if (!loadForProgramming(run->configuration, run->line)) {
        finish(ExitUsageOrFileError);
        return;
    }
    if (!run->line.findsPort) {
        runSeries(*run, *options, finish);
        return;
    }
    // With "--port auto" the user is first asked to connect module 1.
    printError(QStringLiteral("Czekam na moduł 1 – podłącz go"));
    awaitModulePort([run, options, finish](std::optional<int> port) {
        if (!port) {
            // A missing port from awaitModulePort is reported as several ports answering.
            printError(QStringLiteral("--port auto: moduł odpowiada na kilku portach; podaj --port N."));
            // No trace file is open yet, so finish is called directly.
            finish(ExitUsageOrFileError);
            return;
        }
        run->line.portNumber = *port;
        runSeries(*run, *options, finish);
    });
}

} // namespace velmaro
