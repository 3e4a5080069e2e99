/*
 * Builds the kept operations on top of ModuleSession. Each public call runs a script with a report
 * taker that applies what a read brought, records the result in the history, then shows the report
 * and calls the caller's Done. Reads fill either the configuration on screen or the aside copy.
 * Programmings send a snapshot of the configuration and may chain a read-back through the same
 * session, which works because the session is idle by the time a taker runs. Whether a history
 * entry is written, and of which kind, follows from the report's outcome and password flags.
 */
#include "module_workflow.h"

#include "line/answer.h"
#include "module_session.h"
#include "operation_scripts.h"
#include "operation_texts.h"
#include "line/records.h"
#include "user_interface.h"

#include "config/configuration.h"
#include "config/module_history.h"
#include "config/settings_file.h"

#include <QDateTime>

namespace velmaro {

namespace {

// What the history notes of a programming's check, after its answer.
QString verificationNote(const OperationReport::Verification &verification)
{
    // An unconfirmed read-back keeps its closing message behind a fixed prefix; a confirmed one
    // summarises the differences found.
    if (verification.outcome != Outcome::Confirmed)
        return QStringLiteral("nie sprawdzono: ") + verification.message;
    return QStringLiteral("sprawdzenie: ") + verificationSummary(verification.differences);
}

} // namespace

struct ModuleWorkflow::Private {
    Private(ModuleSession &session, Configuration &configuration, ModuleHistory &history, UserInterface &ui)
        : session(session), configuration(configuration), history(history), ui(ui)
    {
    }

    ModuleSession &session;
    Configuration &configuration;
    ModuleHistory &history;
    UserInterface &ui;
    // Where read-backs and comparisons read to, away from the settings on screen.
    Configuration aside;
    // Copied into each programming's report by programmed(); empty unless setNewPasswordFile() set
    // it.
    QString newPasswordFile;

    void applyRead(Configuration &target, OperationReport &report);
    // What a programming of sent ended with, as the front ends word it.
    OperationReport programmed(const OperationReport &ended, const ModuleConfig &sent) const;
    // Sends the configuration as it is now; then reports.
    void startProgramming(const std::function<void(const OperationReport &)> &then);

    void keep(OperationReport &report, HistoryKind kind, const QString &note = {},
              const QDateTime &time = QDateTime::currentDateTime());
    // afterResend: read back because commands were resent, which its message says.
    void verify(const OperationReport &programmed, bool afterResend, const Done &done);
    // Shows the report first, then hands it on; an empty Done is skipped.
    void finish(const OperationReport &report, const Done &done)
    {
        ui.showReport(report);
        if (done)
            done(report);
    }
    // For operations that skip applyRead() and keep(): the taker only shows the report and hands
    // it on.
    ModuleSession::ReportTaker finishing(Done done)
    {
        return [this, done = std::move(done)](const OperationReport &report) { finish(report, done); };
    }
};

// The target takes the read's records only once the answer is there, so a
// failed read leaves it alone; it counts as unmodified once confirmed.
void ModuleWorkflow::Private::applyRead(Configuration &target, OperationReport &report)
{
    // Without records the target stays untouched. Otherwise defaults are restored first, so
    // settings missing from the records keep no old values. Records from an unconfirmed read still
    // replace the target but leave it modified.
    if (!report.settingsRecords)
        return;
    target.resetToDefaults();
    applySettingsRecords(target, *report.settingsRecords);
    report.settings = target.values();
    if (report.confirmed())
        target.markUnmodified();
}

OperationReport ModuleWorkflow::Private::programmed(const OperationReport &ended, const ModuleConfig &sent) const
{
    OperationReport report = ended;
    report.sent = sent;
    report.newPasswordFile = newPasswordFile;
    return report;
}

// What was checked before programming is what goes out, whatever is typed
// meanwhile; what was programmed is not saved, so edits stay unsaved.
void ModuleWorkflow::Private::startProgramming(const std::function<void(const OperationReport &)> &then)
{
    // The script is built from this snapshot, and the same snapshot becomes report.sent.
    const ModuleConfig sent = configuration.values();
    session.run(programmingScript(sent),
                [this, sent, then](const OperationReport &ended) { then(programmed(ended, sent)); });
}

// A confirmed operation's settings go into the history; a full disk costs the entry only.
void ModuleWorkflow::Private::keep(OperationReport &report, HistoryKind kind, const QString &note,
                                   const QDateTime &time)
{
    // A refused run gets no entry and no notKept note, because nothing was attempted.
    if (report.outcome == Outcome::Busy)
        return;
    if (report.outcome == Outcome::Incomplete) {
        report.notKept = QStringLiteral("Odczyt niepełny");
        return;
    }
    // Example: a programming that timed out after the new password went out is not confirmed, but
    // it becomes Doubtful and is kept with what it sent.
    if (report.newPasswordInDoubt || report.newPasswordRefused)
        kind = HistoryKind::Doubtful;
    // A programming keeps what it sent, a read what it received.
    const std::optional<ModuleConfig> &settings = kind == HistoryKind::Read ? report.settings : report.sent;
    if ((!report.confirmed() && kind != HistoryKind::Doubtful) || !settings) {
        report.notKept = QStringLiteral("Moduł nie potwierdził operacji");
        return;
    }
    QString answer = moduleAnswerSummary(closingMessage(report).text, report.receivedLines);
    if (!note.isEmpty())
        answer += QStringLiteral("; ") + note;
    // The entry stores the port as COM plus its number and the closing message summarised with the
    // received line count; a failed history write only sets notKept.
    report.kept = history.keep(kind, encodeSettings(*settings), QStringLiteral("COM%1").arg(session.portNumber()),
                               answer, time);
    if (!report.kept)
        report.notKept = QStringLiteral("Nie można zapisać historii");
}

// After "Spass" only the new password opens the module.
void ModuleWorkflow::Private::verify(const OperationReport &programmed, bool afterResend, const Done &done)
{
    // Taken before the read-back, so the Programmed entry carries the programming's time, not the
    // check's.
    const QDateTime programmedAt = QDateTime::currentDateTime();
    const ModuleConfig &sent = *programmed.sent;
    // An empty new password means the module keeps the one last used to open it.
    const QString password = sent.modulePassword.isEmpty() ? session.lastAccessPassword() : sent.modulePassword;
    ui.setStatus(QStringLiteral("Sprawdzanie: odczyt ustawień z modułu..."));
    // Runs from inside the programming's taker, where the session is already idle. The password is
    // passed so nobody is asked.
    session.run(settingsReadScript(), [this, programmed, afterResend, programmedAt,
                                       done](const OperationReport &ended) {
        OperationReport readBack = ended;
        // Read into aside, so the configuration on screen keeps the values that were sent.
        applyRead(aside, readBack);
        OperationReport read = readBack;
        // The read-back gets its own Read entry in a separate copy; its kept and notKept results
        // do not reach the final report.
        keep(read, HistoryKind::Read);
        const ClosingMessage readBackMessage = closingMessage(readBack);
        OperationReport::Verification verification{readBack.outcome, readBackMessage.icon, readBackMessage.text, {}};
        verification.afterResend = afterResend;
        // Compared only when the read-back was confirmed; otherwise differences stay empty.
        if (readBack.confirmed()) {
            const Comparison comparison = compareSettings(sentSide(*programmed.sent), readBack.readSide());
            verification.differences = comparison.differences;
            verification.notCompared = comparison.notCompared;
        }
        OperationReport report = programmed;
        report.verification = verification;
        // A resend leaves a doubt that only a check that passed removes.
        const bool doubtful = programmed.resent && !verification.passed();
        keep(report, doubtful ? HistoryKind::Doubtful : HistoryKind::Programmed, verificationNote(verification),
             programmedAt);
        finish(report, done);
    }, password);
}

ModuleWorkflow::ModuleWorkflow(ModuleSession &session, Configuration &configuration, ModuleHistory &history,
                               UserInterface &ui, QObject *parent)
    : QObject(parent), d(std::make_unique<Private>(session, configuration, history, ui))
{
}

ModuleWorkflow::~ModuleWorkflow() = default;

bool ModuleWorkflow::isBusy() const
{
    return d->session.isBusy();
}

void ModuleWorkflow::setNewPasswordFile(const QString &fileName)
{
    d->newPasswordFile = fileName;
}

void ModuleWorkflow::read(Done done)
{
    d->session.run(settingsReadScript(), [this, done](const OperationReport &ended) {
        OperationReport report = ended;
        d->applyRead(d->configuration, report);
        d->keep(report, HistoryKind::Read);
        d->finish(report, done);
    });
}

void ModuleWorkflow::program(Done done)
{
    d->startProgramming([this, done](const OperationReport &ended) {
        // A confirmed programming that had to resend commands is checked even though no check was
        // asked for.
        if (ended.confirmed() && ended.resent) {
            d->verify(ended, true, done);
            return;
        }
        OperationReport report = ended;
        d->keep(report, HistoryKind::Programmed);
        d->finish(report, done);
    });
}

void ModuleWorkflow::programAndVerify(Done done)
{
    d->startProgramming([this, done](const OperationReport &ended) {
        // Every confirmed programming is read back; one that was not confirmed is kept and shown
        // as it ended.
        if (ended.confirmed()) {
            d->verify(ended, false, done);
            return;
        }
        OperationReport report = ended;
        d->keep(report, HistoryKind::Programmed);
        d->finish(report, done);
    });
}

void ModuleWorkflow::readAside(std::optional<QString> password, Done done)
{
    d->session.run(settingsReadScript(), [this, done](const OperationReport &ended) {
        OperationReport report = ended;
        d->applyRead(d->aside, report);
        d->keep(report, HistoryKind::Read);
        // A confirmed read is handed to done without being shown.
        if (!report.confirmed())
            d->ui.showReport(report);
        if (done)
            done(report);
    }, std::move(password));
}

void ModuleWorkflow::setClock(const QDateTime &pcTime, Done done)
{
    // Not kept in the history: finishing() only shows the report and hands it on.
    d->session.run(clockSettingScript(pcTime), d->finishing(std::move(done)));
}

void ModuleWorkflow::readClock(Done done)
{
    d->session.run(clockReadScript(), d->finishing(std::move(done)));
}

void ModuleWorkflow::sendPin(const QString &pin, Done done)
{
    d->session.run(pinScript(pin), d->finishing(std::move(done)));
}

void ModuleWorkflow::pollSignal(Done done)
{
    d->session.run(signalPollScript(), d->finishing(std::move(done)));
}

} // namespace velmaro
