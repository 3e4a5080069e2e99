#include "module_commands.h"

#include "config/configuration.h"
#include "config/file_locations.h"
#include "config/module_history.h"
#include "config/settings_document.h"
#include "file_commands.h"
#include "port_commands.h"
#include "config/settings_file.h"
#include "config/setup_file.h"
#include "config/text_files.h"
#include "link/communication_log.h"
#include "link/module_session.h"
#include "link/module_workflow.h"
#include "link/stored_fields.h"
#include "link/port_names.h"
#include "link/signal_value.h"
#include "link/user_interface.h"
#include "terminal_interface.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <cstdio>
#include <optional>

namespace velmaro {

namespace {

using Outcome = ModuleSession::Outcome;

int exitCodeOf(Outcome outcome)
{
    switch (outcome) {
    case Outcome::Confirmed:
        return ExitSuccess;
    case Outcome::Cancelled:
    case Outcome::PortFailure:
        return ExitUsageOrFileError;
    default:
        return ExitModuleFailure;
    }
}

// The command line of a module command: its own arguments and the options.
struct ModuleCommandLine {
    QStringList positional;
    QStringList flags;  // the switches given, without "--"
    int portNumber = 0;
    bool findsPort = false;  // "--port auto": the search for a module chooses it
    std::optional<QString> password;
    QString tracePath;  // empty: no trace
    SetupValues setup;
};

std::optional<ModuleCommandLine> parseModuleCommandLine(const QStringList &arguments, qsizetype positionalCount,
                                                       const QStringList &flags)
{
    QCommandLineParser parser;
    const QCommandLineOption port(QStringLiteral("port"), QString(), QStringLiteral("N"));
    const QCommandLineOption password(QStringLiteral("password"), QString(), QStringLiteral("HASŁO"));
    const QCommandLineOption trace(QStringLiteral("trace"), QString(), QStringLiteral("PLIK"));
    parser.addOption(port);
    parser.addOption(password);
    parser.addOption(trace);
    for (const QString &flag : flags)
        parser.addOption(QCommandLineOption(flag));
    if (!parser.parse(QStringList{QStringLiteral("velmaro-cli")} + arguments)) {
        failWith(QStringLiteral("Błędne argumenty: ") + parser.errorText());
        return std::nullopt;
    }
    ModuleCommandLine line;
    line.positional = parser.positionalArguments();
    for (const QString &flag : flags) {
        if (parser.isSet(flag))
            line.flags << flag;
    }
    if (line.positional.size() != positionalCount) {
        failWith(QStringLiteral("Błędne argumenty; velmaro-cli --help wymienia polecenia."));
        return std::nullopt;
    }
    line.setup = readSetupFile(FileLocations::ofThisProgram().setupFileToRead(), SetupValues());
    bool validPort = true;
    line.findsPort = parser.value(port) == u"auto";
    line.portNumber = parser.isSet(port) ? parser.value(port).toInt(&validPort) : line.setup.portNumber;
    if (line.findsPort) {
        line.portNumber = 0;
    } else if (!validPort || line.portNumber < FirstPortNumber || line.portNumber > LastPortNumber) {
        failWith(QStringLiteral("Brak numeru portu 1..255: podaj --port N (albo --port auto) "
                                "lub zapisz port w setup.txt."));
        return std::nullopt;
    }
    line.tracePath = parser.value(trace);
    if (parser.isSet(password))
        line.password = parser.value(password);
    else if (qEnvironmentVariableIsSet("VELMARO_PASSWORD"))
        line.password = qEnvironmentVariable("VELMARO_PASSWORD");
    return line;
}

// One module operation from its command line to its exit code; lives until
// the program ends.
struct ModuleCommandRun : public QObject {
    explicit ModuleCommandRun(ModuleCommandLine commandLine)
        : QObject(QCoreApplication::instance()), line(std::move(commandLine)), ui(line.password),
          session(configuration, ui), workflow(session, history, ui)
    {
        session.setPortNumber(line.portNumber);
        connect(&session, &ModuleSession::signalPolled, this, [this](const QString &reply) { signalReply = reply; });
    }

    ModuleCommandLine line;
    Configuration configuration;
    TerminalUserInterface ui;
    ModuleSession session;
    ModuleHistory history;
    ModuleWorkflow workflow;
    QString signalReply;
};

// The trace as the log window's "Zapisz" writes it, when --trace asks.
bool writeTrace(ModuleCommandRun &run)
{
    if (run.line.tracePath.isEmpty())
        return true;
    if (writeFileAtomically(run.line.tracePath, run.session.log().text().toUtf8()))
        return true;
    printError(QStringLiteral("Nie można zapisać logu do pliku ") + run.line.tracePath);
    return false;
}

// Readies the configuration before the operation; false ends the command.
using Preparation = std::function<bool(ModuleCommandRun &)>;
// Starts the operation; done follows with its report.
using Start = std::function<void(ModuleCommandRun &, const ModuleWorkflow::Done &done)>;
// Turns the report into the exit code, doing what the command does with a
// confirmed result.
using Conclusion = std::function<int(ModuleCommandRun &, const OperationReport &)>;

int exitCodeOfReport(ModuleCommandRun &, const OperationReport &report)
{
    return exitCodeOf(report.outcome);
}

// An operation the history does not keep, run on the session alone.
Start sessionOperation(void (ModuleSession::*operation)())
{
    return [operation](ModuleCommandRun &run, const ModuleWorkflow::Done &done) {
        auto *ended = new QObject(&run);
        QObject::connect(&run.session, &ModuleSession::finished, ended, [&run, ended, done] {
            delete ended;
            done(run.ui.lastReport());
        });
        (run.session.*operation)();
    };
}

void printDifferences(const QList<Difference> &found, const QString &before, const QString &after)
{
    for (const Difference &difference : found)
        printLine(QStringLiteral("%1: %2 „%3”, %4 „%5”").arg(difference.field, before, difference.before, after,
                                                                  difference.after));
}

// The read-back after programming: what the module holds, as its records
// carry it, against what was sent.
int verificationExitCode(const OperationReport &report)
{
    if (!report.confirmed() || !report.verification)
        return exitCodeOf(report.outcome);
    const OperationReport::Verification &verification = *report.verification;
    if (verification.outcome != Outcome::Confirmed) {
        printError(QStringLiteral("Nie można sprawdzić modułu: odczyt się nie udał."));
        return ExitModuleFailure;
    }
    printDifferences(verification.differences, QStringLiteral("wysłano"), QStringLiteral("moduł zawiera"));
    printLine(verificationSummary(verification.differences));
    return verification.passed() ? ExitSuccess : ExitModuleFailure;
}

// What the run's end does for every command: the port closed, the trace written.
int endRun(ModuleCommandRun &run, int exitCode)
{
    // A signal poll leaves the port open for the next one; none follows.
    run.session.abandon();
    if (!writeTrace(run) && exitCode == ExitSuccess)
        return ExitUsageOrFileError;
    return exitCode;
}

// Runs go on the port of the command line, or with "--port auto" on the one
// port a module answered on; none or several end the command (exit 2).
void onChosenPort(ModuleCommandRun &run, const Finish &finish, const std::function<void()> &go)
{
    if (!run.line.findsPort) {
        go();
        return;
    }
    searchModulePort([&run, finish, go](std::optional<int> port) {
        if (!port) {
            printError(QStringLiteral("--port auto: moduł musi odpowiedzieć na dokładnie jednym porcie; "
                                      "podaj --port N."));
            finish(endRun(run, ExitUsageOrFileError));
            return;
        }
        run.line.portNumber = *port;
        run.session.setPortNumber(*port);
        go();
    });
}

// The words a module command takes besides the options every one has.
struct Words {
    qsizetype positionalCount;
    QStringList flags;
};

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
    onChosenPort(*run, finish, [run, start, conclude, finish] {
        start(*run, [run, conclude, finish](const OperationReport &report) {
            finish(endRun(*run, conclude(*run, report)));
        });
    });
}

} // namespace

void programModuleFromFile(const QStringList &arguments, const Finish &finish)
{
    const auto load = [](ModuleCommandRun &run) {
        const auto findings = loadCheckedSettings(run.configuration, run.line.positional.at(0));
        if (!findings)
            return false;
        if (!hasErrors(*findings))
            return true;
        for (const Finding &finding : *findings)
            printError(findingLine(finding));
        if (run.line.flags.contains(QStringLiteral("force")))
            return true;
        failWith(QStringLiteral("Plik zawiera błędy, moduł nie został zaprogramowany. "
                                "Popraw plik albo użyj --force, aby programować mimo to."));
        return false;
    };
    const auto program = [](ModuleCommandRun &run, const ModuleWorkflow::Done &done) {
        if (run.line.flags.contains(QStringLiteral("verify")))
            run.workflow.programAndVerify(done);
        else
            run.workflow.program(done);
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
        if (outcome != Outcome::Confirmed && outcome != Outcome::Incomplete)
            return exitCodeOf(outcome);
        const QString chosenPath = run.line.positional.at(0);
        const QString written = QDir::toNativeSeparators(settingsFilePath(chosenPath));
        // A file the read replaces goes into the history first, as a save in the window does.
        switch (saveKeepingOld(run.history, run.configuration.values(), chosenPath)) {
        case SaveResult::BackupFailed:
            return failWith(QStringLiteral("Nie można zachować poprzedniej wersji pliku w historii - nie zapisano: ") + written);
        case SaveResult::WriteFailed:
            return failWith(QStringLiteral("Nie można zapisać pliku: ") + written);
        case SaveResult::Saved:
            break;
        }
        printLine(QStringLiteral("Zapisano: ") + written);
        return ExitSuccess;
    };
    const auto read = [](ModuleCommandRun &run, const ModuleWorkflow::Done &done) { run.workflow.read(done); };
    runModuleCommand(arguments, {1, {QStringLiteral("partial")}}, finish, read, {}, save);
}

void setModuleClockNow(const QStringList &arguments, const Finish &finish)
{
    runModuleCommand(arguments, {0, {}}, finish, sessionOperation(qOverload<>(&ModuleSession::setModuleClock)));
}

void readModuleClockOnce(const QStringList &arguments, const Finish &finish)
{
    runModuleCommand(arguments, {0, {}}, finish, sessionOperation(&ModuleSession::readModuleClock));
}

void sendSimPin(const QStringList &arguments, const Finish &finish)
{
    const auto takePin = [](ModuleCommandRun &run) {
        run.configuration.edit([&](ModuleConfig &values) { values.simPin = run.line.positional.at(0); });
        return true;
    };
    runModuleCommand(arguments, {1, {}}, finish, sessionOperation(&ModuleSession::sendPin), takePin);
}

void pollSignalOnce(const QStringList &arguments, const Finish &finish)
{
    const auto print = [](ModuleCommandRun &run, const OperationReport &report) {
        if (!report.confirmed())
            return exitCodeOf(report.outcome);
        if (run.signalReply.isEmpty()) {
            printError(QStringLiteral("Moduł nie podał siły sygnału."));
            return ExitModuleFailure;
        }
        // The reading as received beside the divisor, so a wrong or missing
        // setup.txt shows instead of passing for a weak signal.
        const int scale = run.line.setup.signalScale;
        if (scale == 0) {
            printError(QStringLiteral("Odczyt modułu: %1; brak dzielnika w setup.txt (0) - "
                                      "nie można obliczyć siły sygnału.").arg(run.signalReply));
            return ExitUsageOrFileError;
        }
        printError(QStringLiteral("Odczyt modułu: %1; dzielnik z setup.txt: %2").arg(run.signalReply).arg(scale));
        printLine(formatSignalValue(run.signalReply, scale));
        return ExitSuccess;
    };
    runModuleCommand(arguments, {0, {}}, finish, sessionOperation(&ModuleSession::pollSignal), {}, print);
}

// One side of a comparison: a settings file as a freshly started program
// loads it, or the module read on demand.
void loadSide(ModuleCommandRun &run, const QString &side, const std::function<void(std::optional<ModuleConfig>)> &loaded)
{
    if (side != u"module") {
        const std::optional<ModuleConfig> settings = readFreshSettings(side);
        if (!settings)
            failToRead(side);
        loaded(settings);
        return;
    }
    run.workflow.readAside(run.line.password, [loaded](const OperationReport &report) {
        loaded(report.confirmed() ? report.settings : std::nullopt);
    });
}

namespace {

// Both sides loaded, then what differs between them.
void compareSides(ModuleCommandRun *run, const Finish &finish)
{
    loadSide(*run, run->line.positional.at(0), [run, finish](std::optional<ModuleConfig> before) {
        if (!before) {
            finish(endRun(*run, ExitUsageOrFileError));
            return;
        }
        loadSide(*run, run->line.positional.at(1), [run, before, finish](std::optional<ModuleConfig> after) {
            if (!after) {
                finish(endRun(*run, ExitUsageOrFileError));
                return;
            }
            const QList<Difference> found = differences(readableFields(*before), readableFields(*after));
            printDifferences(found, QStringLiteral("A"), QStringLiteral("B"));
            printLine(found.isEmpty() ? QStringLiteral("Ustawienia są takie same")
                                      : QStringLiteral("Różnice: %1").arg(found.size()));
            finish(endRun(*run, found.isEmpty() ? ExitSuccess : ExitModuleFailure));
        });
    });
}

} // namespace

void compareSettings(const QStringList &arguments, const Finish &finish)
{
    const bool needsModule = arguments.mid(0, 2).contains(QStringLiteral("module"));
    std::optional<ModuleCommandLine> line;
    if (needsModule)
        line = parseModuleCommandLine(arguments, 2, {});
    else
        line.emplace().positional = arguments;
    if (!line) {
        finish(ExitUsageOrFileError);
        return;
    }
    auto *run = new ModuleCommandRun(std::move(*line));
    onChosenPort(*run, finish, [run, finish] { compareSides(run, finish); });
}

} // namespace velmaro
