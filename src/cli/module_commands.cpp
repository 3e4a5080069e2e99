#include "module_commands.h"

#include "config/configuration.h"
#include "config/file_locations.h"
#include "config/module_history.h"
#include "file_commands.h"
#include "config/settings_file.h"
#include "config/setup_file.h"
#include "config/text_files.h"
#include "link/communication_log.h"
#include "link/module_session.h"
#include "link/module_snapshot.h"
#include "link/stored_fields.h"
#include "link/port_names.h"
#include "link/signal_value.h"
#include "link/user_interface.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QSocketNotifier>
#include <algorithm>
#include <cstdio>
#include <optional>

#ifdef Q_OS_UNIX
#include <termios.h>
#include <unistd.h>
#else
#include <iostream>
#include <string>
#endif

namespace velmaro {

namespace {

using Outcome = ModuleSession::Outcome;

void printError(const QString &text)
{
    std::fputs(terminalText(text + u'\n').constData(), stderr);
    std::fflush(stderr);
}

bool isTerminal(std::FILE *stream)
{
#ifdef Q_OS_UNIX
    return ::isatty(::fileno(stream)) == 1;
#else
    Q_UNUSED(stream);
    return false;
#endif
}

// Reads the access password from standard input without blocking the event
// loop; a terminal does not echo it. End of input counts as cancelled.
class PasswordPrompt : public QObject {
public:
    using Answer = std::function<void(std::optional<QString>)>;

    PasswordPrompt(Answer answer, QObject *parent) : QObject(parent), m_answer(std::move(answer))
    {
        std::fputs(terminalText(QStringLiteral("Hasło dostępu: ")).constData(), stderr);
        std::fflush(stderr);
#ifdef Q_OS_UNIX
        m_hidesEcho = ::isatty(STDIN_FILENO) && ::tcgetattr(STDIN_FILENO, &m_terminal) == 0;
        if (m_hidesEcho) {
            termios silent = m_terminal;
            silent.c_lflag &= ~tcflag_t(ECHO);
            ::tcsetattr(STDIN_FILENO, TCSANOW, &silent);
        }
        auto *input = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, this);
        connect(input, &QSocketNotifier::activated, this, &PasswordPrompt::takeInput);
#else
        std::string line;
        m_line = std::getline(std::cin, line) ? QByteArray::fromStdString(line) + '\n' : QByteArray();
        QMetaObject::invokeMethod(this, &PasswordPrompt::deliver, Qt::QueuedConnection);
#endif
    }

private:
#ifdef Q_OS_UNIX
    void takeInput()
    {
        char bytes[256];
        const ssize_t count = ::read(STDIN_FILENO, bytes, sizeof bytes);
        if (count > 0)
            m_line.append(bytes, count);
        if (count <= 0 || m_line.contains('\n'))
            deliver();
    }
#endif

    void deliver()
    {
#ifdef Q_OS_UNIX
        if (m_hidesEcho)
            ::tcsetattr(STDIN_FILENO, TCSANOW, &m_terminal);
#endif
        std::fputs("\n", stderr);
        const Answer answer = std::move(m_answer);
        const qsizetype end = m_line.indexOf('\n');
        std::optional<QString> password;
        if (end >= 0)
            password = QString::fromLocal8Bit(m_line.left(end)).remove(u'\r');
        deleteLater();
        answer(password);
    }

    Answer m_answer;
    QByteArray m_line;
#ifdef Q_OS_UNIX
    termios m_terminal{};
    bool m_hidesEcho = false;
#endif
};

// What the window would show, written to standard error. The progress is
// redrawn in place on a terminal and written at every tenth otherwise.
class TerminalUserInterface : public UserInterface {
public:
    explicit TerminalUserInterface(std::optional<QString> password) : m_password(std::move(password)) {}

    void showMessage(MessageIcon, const QString &title, const QString &text) override
    {
        writeLine(title + QStringLiteral(": ") + text);
        m_lastMessage = text;
    }
    const QString &lastMessage() const { return m_lastMessage; }
    // Every record of a step repeats the step's status; it is written once.
    void setStatus(const QString &text) override
    {
        if (text != m_status && !text.isEmpty())
            writeLine(text);
        m_status = text;
    }
    void setPortIndicator(bool) override {}
    void setProgressVisible(bool visible) override { m_progressVisible = visible; }
    void setProgressMaximum(int maximum) override { m_progressMaximum = std::max(maximum, 1); }
    void setProgressValue(int value) override
    {
        const QString progress = QStringLiteral("Postęp: %1/%2").arg(value).arg(m_progressMaximum);
        const int tenth = value * 10 / m_progressMaximum;
        if (!m_progressVisible || value <= 0) {
            m_progressTenth = 0;
        } else if (m_onTerminal) {
            std::fputs(terminalText(u'\r' + progress).constData(), stderr);
            std::fflush(stderr);
            m_progressInPlace = true;
        } else if (tenth > m_progressTenth) {
            writeLine(progress);
            m_progressTenth = tenth;
        }
    }
    void askAccessPassword(std::function<void(std::optional<QString>)> done) override
    {
        if (m_password && m_password->isEmpty()) {
            // Refused as the password dialog refuses it, before anything is sent.
            showMessage(MessageIcon::Warning, QStringLiteral("Velmaro"), QStringLiteral("Należy podać hasło!"));
            writeLine(QStringLiteral("Hasło z --password albo VELMARO_PASSWORD jest puste."));
            done(std::nullopt);
            return;
        }
        if (m_password) {
            done(*m_password);
            return;
        }
        promptForPassword(std::move(done));
    }
    void showFirstSubscriber() override {}

private:
    QString m_lastMessage;
    // An empty entry is refused as the password dialog refuses it.
    void promptForPassword(std::function<void(std::optional<QString>)> done)
    {
        new PasswordPrompt(
            [this, done](std::optional<QString> password) {
                if (password && password->isEmpty()) {
                    showMessage(MessageIcon::Warning, QStringLiteral("Velmaro"), QStringLiteral("Należy podać hasło!"));
                    promptForPassword(done);
                    return;
                }
                if (!password)
                    writeLine(QStringLiteral("Nie podano hasła dostępu."));
                done(password);
            },
            QCoreApplication::instance());
    }

    void writeLine(const QString &text)
    {
        if (m_progressInPlace)
            std::fputs("\n", stderr);
        m_progressInPlace = false;
        printError(text);
    }

    std::optional<QString> m_password;
    QString m_status;
    const bool m_onTerminal = isTerminal(stderr);
    bool m_progressVisible = false;
    bool m_progressInPlace = false;
    int m_progressMaximum = 100;
    int m_progressTenth = 0;
};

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
    line.portNumber = parser.isSet(port) ? parser.value(port).toInt(&validPort) : line.setup.portNumber;
    if (!validPort || line.portNumber < FirstPortNumber || line.portNumber > LastPortNumber) {
        failWith(QStringLiteral("Brak numeru portu 1..16: podaj --port N albo zapisz port w setup.txt."));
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
          session(configuration, ui)
    {
        session.setPortNumber(line.portNumber);
        connect(&session, &ModuleSession::signalPolled, this, [this](const QString &reply) { signalReply = reply; });
    }

    ModuleCommandLine line;
    Configuration configuration;
    TerminalUserInterface ui;
    ModuleSession session;
    QString signalReply;
    std::optional<HistoryKind> keptAs;  // a read or programming the history keeps
    // What follows a confirmed operation, finishing the command itself.
    std::function<void(const Finish &)> followUp;
};

// A confirmed read or programming goes into the user's history, as in the
// window; a full disk costs the entry only.
void keepInHistory(ModuleCommandRun &run)
{
    if (!run.keptAs)
        return;
    const QList<TraceLine> &trace = run.session.log().entries();
    const auto received = std::count_if(trace.begin(), trace.end(), [](const TraceLine &line) { return !line.sent; });
    ModuleHistory().keep(*run.keptAs, encodeSettings(run.configuration.values()),
                         QStringLiteral("COM%1").arg(run.line.portNumber),
                         moduleAnswerSummary(run.ui.lastMessage(), int(received)));
}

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
// Turns the outcome into the exit code, doing what the command does with a
// confirmed result.
using Conclusion = std::function<int(ModuleCommandRun &, Outcome)>;

int exitCodeOfOutcome(ModuleCommandRun &, Outcome outcome)
{
    return exitCodeOf(outcome);
}

void printDifferences(const QList<Difference> &found, const QString &before, const QString &after)
{
    for (const Difference &difference : found)
        printLine(QStringLiteral("%1: %2 „%3”, %4 „%5”").arg(difference.field, before, difference.before, after,
                                                                  difference.after));
}

// Reads back what the module holds after programming and compares it, as
// its records carry it, with what was sent. A new module password is the
// one the read must give.
void verifyModule(ModuleCommandRun &run, const Finish &finish)
{
    const QString newPassword = run.configuration.values().modulePassword;
    auto *snapshot = new ModuleSnapshot(run.ui, run.line.portNumber,
                                        newPassword.isEmpty() ? run.line.password : newPassword, &run);
    printError(QStringLiteral("Sprawdzanie: odczyt ustawień z modułu..."));
    QObject::connect(snapshot, &ModuleSnapshot::finished, &run, [&run, snapshot, finish](Outcome outcome) {
        if (outcome != Outcome::Confirmed) {
            printError(QStringLiteral("Nie można sprawdzić modułu: odczyt się nie udał."));
            finish(ExitModuleFailure);
            return;
        }
        const QList<Difference> found =
            differences(storedFields(run.configuration.values()), storedFields(snapshot->settings().values()));
        printDifferences(found, QStringLiteral("wysłano"), QStringLiteral("moduł zawiera"));
        printLine(verificationSummary(found));
        finish(found.isEmpty() ? ExitSuccess : ExitModuleFailure);
    });
    snapshot->start();
}

// The words a module command takes besides the options every one has.
struct Words {
    qsizetype positionalCount;
    QStringList flags;
};

void runModuleCommand(const QStringList &arguments, const Words &words, const Finish &finish,
                      void (ModuleSession::*operation)(), const Preparation &prepare = {},
                      const Conclusion &conclude = exitCodeOfOutcome,
                      std::optional<HistoryKind> keptAs = std::nullopt)
{
    std::optional<ModuleCommandLine> line = parseModuleCommandLine(arguments, words.positionalCount, words.flags);
    if (!line) {
        finish(ExitUsageOrFileError);
        return;
    }
    auto *run = new ModuleCommandRun(std::move(*line));
    run->keptAs = keptAs;
    if (prepare && !prepare(*run)) {
        finish(ExitUsageOrFileError);
        return;
    }
    QObject::connect(&run->session, &ModuleSession::finished, run, [run, conclude, finish](Outcome outcome) {
        int exitCode = conclude(*run, outcome);
        if (outcome == Outcome::Confirmed)
            keepInHistory(*run);
        // A signal poll leaves the port open for the next one; none follows.
        run->session.abandon();
        if (!writeTrace(*run) && exitCode == ExitSuccess)
            exitCode = ExitUsageOrFileError;
        if (run->followUp && exitCode == ExitSuccess)
            run->followUp(finish);
        else
            finish(exitCode);
    });
    (run->session.*operation)();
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
    const auto loadAndVerify = [load](ModuleCommandRun &run) {
        if (run.line.flags.contains(QStringLiteral("verify")))
            run.followUp = [&run](const Finish &finish) { verifyModule(run, finish); };
        return load(run);
    };
    runModuleCommand(arguments, {1, {QStringLiteral("force"), QStringLiteral("verify")}}, finish,
                     qOverload<>(&ModuleSession::programModule), loadAndVerify, exitCodeOfOutcome, HistoryKind::Programmed);
}

void readModuleIntoFile(const QStringList &arguments, const Finish &finish)
{
    const auto save = [](ModuleCommandRun &run, Outcome outcome) {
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
        if (!ModuleHistory().keepBeforeReplacing(settingsFilePath(chosenPath), encodeSettings(run.configuration.values())).safe)
            return failWith(QStringLiteral("Nie można zachować poprzedniej wersji pliku w historii - nie zapisano: ") + written);
        if (!saveSettingsFile(run.configuration.values(), chosenPath))
            return failWith(QStringLiteral("Nie można zapisać pliku: ") + written);
        printLine(QStringLiteral("Zapisano: ") + written);
        return ExitSuccess;
    };
    runModuleCommand(arguments, {1, {QStringLiteral("partial")}}, finish, qOverload<>(&ModuleSession::readSettings), {}, save,
                     HistoryKind::Read);
}

void setModuleClockNow(const QStringList &arguments, const Finish &finish)
{
    runModuleCommand(arguments, {0, {}}, finish, qOverload<>(&ModuleSession::setModuleClock));
}

void readModuleClockOnce(const QStringList &arguments, const Finish &finish)
{
    runModuleCommand(arguments, {0, {}}, finish, &ModuleSession::readModuleClock);
}

void sendSimPin(const QStringList &arguments, const Finish &finish)
{
    const auto takePin = [](ModuleCommandRun &run) {
        run.configuration.edit([&](ModuleConfig &values) { values.simPin = run.line.positional.at(0); });
        return true;
    };
    runModuleCommand(arguments, {1, {}}, finish, &ModuleSession::sendPin, takePin);
}

void pollSignalOnce(const QStringList &arguments, const Finish &finish)
{
    const auto print = [](ModuleCommandRun &run, Outcome outcome) {
        if (outcome != Outcome::Confirmed)
            return exitCodeOf(outcome);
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
    runModuleCommand(arguments, {0, {}}, finish, &ModuleSession::pollSignal, {}, print);
}

// One side of a comparison: a settings file as a freshly started program
// loads it, or the module read on demand.
void loadSide(ModuleCommandRun &run, const QString &side, const std::function<void(const Configuration *)> &loaded)
{
    if (side != u"module") {
        auto *config = new Configuration(&run);
        config->resetToDefaults();
        if (!loadSettingsFile(*config, side)) {
            failWith(QStringLiteral("Nie można odczytać pliku: ") + QDir::toNativeSeparators(side));
            loaded(nullptr);
            return;
        }
        loaded(config);
        return;
    }
    auto *snapshot = new ModuleSnapshot(run.ui, run.line.portNumber, run.line.password, &run);
    QObject::connect(snapshot, &ModuleSnapshot::finished, &run, [snapshot, loaded](Outcome outcome) {
        loaded(outcome == Outcome::Confirmed ? &snapshot->settings() : nullptr);
    });
    snapshot->start();
}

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
    loadSide(*run, run->line.positional.at(0), [run, finish](const Configuration *before) {
        if (!before) {
            finish(ExitUsageOrFileError);
            return;
        }
        loadSide(*run, run->line.positional.at(1), [before, finish](const Configuration *after) {
            if (!after) {
                finish(ExitUsageOrFileError);
                return;
            }
            const QList<Difference> found = differences(readableFields(before->values()), readableFields(after->values()));
            printDifferences(found, QStringLiteral("A"), QStringLiteral("B"));
            printLine(found.isEmpty() ? QStringLiteral("Ustawienia są takie same")
                                      : QStringLiteral("Różnice: %1").arg(found.size()));
            finish(found.isEmpty() ? ExitSuccess : ExitModuleFailure);
        });
    });
}

} // namespace velmaro
