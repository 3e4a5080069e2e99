/*
 * Builds the list of steps for each module operation from the values it sends, without touching
 * the line. add appends a step and hands back that step so the caller can set its remaining
 * fields. addPasswordStep puts the access-password exchange first and marks the script as asking
 * for a password. commandOf later turns each step into the text it puts on the line, filling in
 * the access password only when the operation runs. commandWithLineEnd checks the commands known
 * in advance before anything starts.
 */
#include "operation_scripts.h"

#include "line/records.h"
#include "line/serial_link.h"

#include "config/module_config.h"

#include <QRegularExpression>

namespace velmaro {

namespace {

// Answer interval set on the CLEAR step in place of the one in force; a step's answerMs of 0 would
// keep the current interval.
constexpr int ClearAnswerMs = 3000;

const QString AwaitingPassword = QStringLiteral("Oczekiwanie na potwierdzenie hasła...");

// The returned reference points into script.steps, and the next append may move the list, so every
// caller sets the step's fields before adding another step.
ScriptStep &add(OperationScript &script, const QString &command, Expectation expected, const QString &status)
{
    ScriptStep step;
    step.command = command;
    step.expected = expected;
    step.status = status;
    script.steps.append(step);
    return script.steps.last();
}

void addPasswordStep(OperationScript &script)
{
    script.asksPassword = true;
    // The password step carries no command text: commandOf builds it at run time from the password
    // given then.
    add(script, QString(), Expectation::Acknowledgement, AwaitingPassword).sends = ScriptStep::Sends::AccessPassword;
}

} // namespace

// Sends::Nothing leaves the switch and yields nullopt, so an empty reaction row puts nothing on
// the line while its step still moves the progress.
std::optional<QString> commandOf(const ScriptStep &step, const QString &accessPassword)
{
    switch (step.sends) {
    case ScriptStep::Sends::Command:
        return step.command;
    case ScriptStep::Sends::AccessPassword:
        return passwordCommand(accessPassword);
    case ScriptStep::Sends::Nothing:
        break;
    }
    return std::nullopt;
}

// Cuts at the first space or tab, so "word value" gives "word"; a command with neither, such as
// "CLEAR", comes back whole, and an empty command gives an empty word.
QString commandWord(const QString &command)
{
    const qsizetype end = command.indexOf(QRegularExpression(QStringLiteral("[ \t]")));
    return end < 0 ? command : command.left(end);
}

// The access password is known only once asked for, and checked then.
QString commandWithLineEnd(const OperationScript &script)
{
    // Only Sends::Command steps are checked: the password step's text does not exist yet, and
    // Nothing steps send no text.
    for (const ScriptStep &step : script.steps) {
        if (step.sends == ScriptStep::Sends::Command && (step.command.contains(u'\r') || step.command.contains(u'\n')))
            return commandWord(step.command);
    }
    return QString();
}

// Step order: access password, CLEAR, test times, two special records, reaction rows, subscribers,
// then the new password if one is set. The progress counter rises once per step except the last of
// each group of test times, reaction rows or subscribers. With three test-time slots, slots 1 and
// 2 set the bar to 1 and 2, slot 3 leaves it, and special record 1 sets it to 3.
OperationScript programmingScript(const ModuleConfig &sent)
{
    OperationScript program;
    program.kind = OperationKind::Programming;
    program.name = QStringLiteral("Programowanie");
    program.showsProgress = true;
    addPasswordStep(program);
    ScriptStep &clear = add(program, QStringLiteral("CLEAR"), Expectation::Acknowledgement,
                            QStringLiteral("Komenda czyszczenia pamięci..."));
    clear.answerMs = ClearAnswerMs;
    clear.clears = true;

    int progress = 0;
    for (int slot = 1; slot <= TestTimeCount; ++slot) {
        ScriptStep &testTime = add(program, encodeTestTimeRecord(sent, slot), Expectation::Acknowledgement,
                                   QStringLiteral("Programowanie czasów testowych..."));
        testTime.startsStep = slot == 1;
        // The first slot restores the link's default answer interval after CLEAR's own; later
        // slots give 0 and keep it.
        testTime.answerMs = slot == 1 ? SerialLink::DefaultAnswerMs : 0;
        testTime.progressAfter = slot < TestTimeCount ? ++progress : -1;
    }

    add(program, encodeSpecialRecord1(sent), Expectation::Acknowledgement,
        QStringLiteral("Programowanie funkcji specjalnych..."))
        .progressAfter = ++progress;
    // No status of its own, so nothing new is shown when this record goes out.
    add(program, encodeSpecialRecord2(sent), Expectation::Acknowledgement, QString()).progressAfter = ++progress;

    // A row left empty keeps its place: its progress and the start of the step's count stay where they were.
    for (int row = 1; row <= ReactionRowCount; ++row) {
        const bool sends = sent.reaction(row).isSent();
        ScriptStep &reaction = add(program, sends ? encodeReactionRecord(sent, row) : QString(),
                                   Expectation::Acknowledgement, QStringLiteral("Programowanie tabeli reakcji..."));
        // A Nothing step keeps an empty command, which commandWithLineEnd skips because it checks
        // only Command steps.
        if (!sends)
            reaction.sends = ScriptStep::Sends::Nothing;
        reaction.startsStep = row == 1;
        reaction.progressAfter = row < ReactionRowCount ? ++progress : -1;
    }

    // Without a new password the last subscriber's answer is the confirmation.
    const bool changesPassword = !sent.modulePassword.isEmpty();
    for (int number = 1; number <= SubscriberCount; ++number) {
        const bool last = number == SubscriberCount;
        ScriptStep &subscriber =
            add(program, encodeSubscriberRecord(sent, number),
                last && !changesPassword ? Expectation::Confirmation : Expectation::Acknowledgement,
                QStringLiteral("Programowanie listy abonentów..."));
        subscriber.startsStep = number == 1;
        subscriber.progressAfter = last ? -1 : ++progress;
    }
    // The new password is the last step and the operation's confirmation. Unlike the last step of
    // the other groups, it moves the bar. The password also goes into the script's secret, so it
    // is checked before anything is asked or sent.
    if (changesPassword) {
        ScriptStep &password = add(program, newPasswordCommand(sent.modulePassword), Expectation::Confirmation,
                                   QStringLiteral("Programowanie hasła..."));
        password.progressAfter = ++progress;
        password.setsPassword = true;
        program.secret = OperationScript::CarriedSecret{Secret::NewModulePassword, sent.modulePassword};
    }
    // Everything after the password changes the module.
    for (qsizetype n = 1; n < program.steps.size(); ++n)
        program.steps[n].writes = true;
    return program;
}

// The access password, then a single GET whose answer is the settings records.
OperationScript settingsReadScript()
{
    OperationScript read;
    read.kind = OperationKind::Read;
    read.name = QStringLiteral("Odczyt");
    read.showsProgress = true;
    addPasswordStep(read);
    add(read, QStringLiteral("GET"), Expectation::Settings, QStringLiteral("Odczyt ustawień..."));
    return read;
}

// The access password, then the clock command built from the PC's date and time as the confirmed,
// writing step. No progress bar is shown.
OperationScript clockSettingScript(const QDateTime &pcTime)
{
    OperationScript setClock;
    setClock.kind = OperationKind::SetClock;
    setClock.name = QStringLiteral("Ustaw czas");
    addPasswordStep(setClock);
    add(setClock, clockCommand(pcTime.date(), pcTime.time()), Expectation::Confirmation,
        QStringLiteral("Programowanie daty i czasu..."))
        .writes = true;
    return setClock;
}

// No password step: a single "U" that waits for a clock line.
OperationScript clockReadScript()
{
    OperationScript readClock;
    readClock.kind = OperationKind::ReadClock;
    readClock.name = QStringLiteral("Odczyt zegara");
    add(readClock, QStringLiteral("U"), Expectation::ClockLine, QStringLiteral("Odczyt daty i czasu..."));
    return readClock;
}

OperationScript pinScript(const QString &pin)
{
    OperationScript sendPin;
    sendPin.kind = OperationKind::Pin;
    sendPin.name = QStringLiteral("PIN");
    addPasswordStep(sendPin);
    // Expiries of the password exchange count against the PIN exchange.
    ScriptStep &sending =
        add(sendPin, pinCommand(pin), Expectation::Confirmation, QStringLiteral("Programowanie PIN'u..."));
    sending.startsStep = false;
    sending.writes = true;
    // The PIN is carried as the script's secret, so one the module must not get stops the
    // operation before the password is asked for.
    sendPin.secret = OperationScript::CarriedSecret{Secret::SimPin, pin};
    return sendPin;
}

OperationScript signalPollScript()
{
    OperationScript poll;
    poll.kind = OperationKind::SignalPoll;
    poll.name = QStringLiteral("Sygnał GSM");
    poll.clearsReceivedInput = false;
    add(poll, QStringLiteral("g"), Expectation::SignalReading, QStringLiteral("Odczyt siły sygnału..."));
    return poll;
}

// The clock read with no status text and a send limit of 1, so the look never resends and shows
// nothing while it runs.
OperationScript presenceLookScript()
{
    OperationScript look = clockReadScript();
    look.name = QStringLiteral("Obecność modułu");
    look.steps.first().status.clear();
    look.steps.first().sendLimit = 1;
    return look;
}

// Taking the command from clockReadScript keeps the probe identical to the clock read's command,
// encoded for the wire.
QByteArray probeCommand()
{
    return encodeWireText(clockReadScript().steps.first().command);
}

} // namespace velmaro
