/*
 * Runs ModuleSession operations so that each ends with its report kept in the ModuleHistory,
 * shown, and handed to the caller's Done. Every public call starts one session operation with a
 * taker lambda that copies the report, lets keep record it or set notKept, then calls finish. A
 * confirmed programming that had resent commands, or any confirmed one in programAndVerify, is
 * first read back into aside with the password the module now holds and compared with what was
 * sent. The lambdas capture this, so the workflow has to outlive any operation it started.
 */
#include "module_workflow.h"

#include "module_session.h"
#include "operation_scripts.h"
#include "operation_texts.h"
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
    // A read-back that did not confirm leaves no comparison, so the note carries its closing
    // message instead of a difference summary.
    if (verification.outcome != Outcome::Confirmed)
        return QStringLiteral("nie sprawdzono: ") + verification.message;
    return QStringLiteral("sprawdzenie: ") + verificationSummary(verification.differences);
}

} // namespace

struct ModuleWorkflow::Private {
    Private(ModuleSession &session, ModuleHistory &history, UserInterface &ui)
        : session(session), history(history), ui(ui)
    {
    }

    ModuleSession &session;
    ModuleHistory &history;
    UserInterface &ui;
    // Where read-backs and comparisons read to, away from the settings on screen.
    Configuration aside;

    void keep(OperationReport &report, HistoryKind kind, const QString &note = {},
              const QDateTime &time = QDateTime::currentDateTime());
    // afterResend: read back because commands were resent, which its message says.
    void verify(const OperationReport &programmed, bool afterResend, const Done &done);
    // Every report passes here: shown first, then given to done, which may be empty.
    void finish(const OperationReport &report, const Done &done)
    {
        ui.showReport(report);
        if (done)
            done(report);
    }
    // The taker for operations that keep nothing in the history: clock setting and reading, the
    // PIN, and the signal poll.
    ModuleSession::ReportTaker finishing(Done done)
    {
        return [this, done = std::move(done)](const OperationReport &report) { finish(report, done); };
    }
};

// A confirmed operation's settings go into the history; a full disk costs the entry only.
void ModuleWorkflow::Private::keep(OperationReport &report, HistoryKind kind, const QString &note,
                                   const QDateTime &time)
{
    // Busy means another operation ran and nothing was touched, so not even a reason for not
    // keeping is noted.
    if (report.outcome == Outcome::Busy)
        return;
    // A read with records missing is never kept, even though its settings hold the part that
    // arrived.
    if (report.outcome == Outcome::Incomplete) {
        report.notKept = QStringLiteral("Odczyt niepełny");
        return;
    }
    // Doubtful also lets an unconfirmed programming through the check below: a refused programming
    // with its new password in doubt is kept as Doubtful, the same one without that doubt gets
    // "Moduł nie potwierdził operacji".
    if (report.newPasswordInDoubt)
        kind = HistoryKind::Doubtful;
    // A programming keeps what it sent, a read what it received.
    const std::optional<ModuleConfig> &settings = kind == HistoryKind::Read ? report.settings : report.sent;
    if ((!report.confirmed() && kind != HistoryKind::Doubtful) || !settings) {
        report.notKept = QStringLiteral("Moduł nie potwierdził operacji");
        return;
    }
    // The history's answer is a summary of the closing message and the count of lines received,
    // with any note added after "; ".
    QString answer = moduleAnswerSummary(closingMessage(report).text, report.receivedLines);
    if (!note.isEmpty())
        answer += QStringLiteral("; ") + note;
    // The port is named from its number, for example 3 becomes "COM3"; an empty result from the
    // history means the entry was not written.
    report.kept = history.keep(kind, encodeSettings(*settings), QStringLiteral("COM%1").arg(session.portNumber()),
                               answer, time);
    if (!report.kept)
        report.notKept = QStringLiteral("Nie można zapisać historii");
}

// After "Spass" only the new password opens the module.
void ModuleWorkflow::Private::verify(const OperationReport &programmed, bool afterResend, const Done &done)
{
    // Taken before the read-back starts, so the programming's entry carries the time it ended
    // rather than when the check did.
    const QDateTime programmedAt = QDateTime::currentDateTime();
    const ModuleConfig &sent = *programmed.sent;
    // An empty new password leaves the module's old one in force, so the read-back opens with the
    // access password last given.
    const QString password = sent.modulePassword.isEmpty() ? session.lastAccessPassword() : sent.modulePassword;
    ui.setStatus(QStringLiteral("Sprawdzanie: odczyt ustawień z modułu..."));
    session.readSettingsInto(aside, password, [this, programmed, afterResend, programmedAt,
                                               done](const OperationReport &readBack) {
        OperationReport read = readBack;
        // The read-back gets its own Read entry, separate from the programming's entry made below.
        keep(read, HistoryKind::Read);
        const ClosingMessage readBackMessage = closingMessage(readBack);
        OperationReport::Verification verification{readBack.outcome, readBackMessage.icon, readBackMessage.text, {}};
        verification.afterResend = afterResend;
        // Differences are only computed for a confirmed read-back; otherwise the list stays empty
        // and passed() is false because the outcome is not Confirmed.
        if (readBack.confirmed())
            verification.differences =
                compareSettings(ComparedSettings::fromSettings(*programmed.sent), readBack.readSide()).differences;
        OperationReport report = programmed;
        report.verification = verification;
        // A resend leaves a doubt that only a check that passed removes.
        const bool doubtful = programmed.resent && !verification.passed();
        keep(report, doubtful ? HistoryKind::Doubtful : HistoryKind::Programmed, verificationNote(verification),
             programmedAt);
        // Only the programming's report is shown, carrying the verification; the read-back's own
        // report is not shown separately.
        finish(report, done);
    });
}

ModuleWorkflow::ModuleWorkflow(ModuleSession &session, ModuleHistory &history, UserInterface &ui, QObject *parent)
    : QObject(parent), d(std::make_unique<Private>(session, history, ui))
{
}

ModuleWorkflow::~ModuleWorkflow() = default;

bool ModuleWorkflow::isBusy() const
{
    return d->session.isBusy();
}

void ModuleWorkflow::read(Done done)
{
    d->session.readSettings([this, done](const OperationReport &ended) {
        OperationReport report = ended;
        d->keep(report, HistoryKind::Read);
        d->finish(report, done);
    });
}

void ModuleWorkflow::program(Done done)
{
    d->session.programModule([this, done](const OperationReport &ended) {
        // Only a confirmed programming that resent commands is read back; any other result is kept
        // and shown as it ended.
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
    d->session.programModule([this, done](const OperationReport &ended) {
        // Every confirmed programming is read back here, with afterResend passed as false.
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
    d->session.readSettingsInto(d->aside, std::move(password), [this, done](const OperationReport &ended) {
        OperationReport report = ended;
        d->keep(report, HistoryKind::Read);
        // Only an unconfirmed result is shown; a confirmed one is left to done, which gets every
        // result.
        if (!report.confirmed())
            d->ui.showReport(report);
        if (done)
            done(report);
    });
}

void ModuleWorkflow::setClock(const QDateTime &pcTime, Done done)
{
    // Operations run this way are shown and passed on but never kept in the history.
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
