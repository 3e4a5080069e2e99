#include "module_workflow.h"

#include "module_session.h"
#include "user_interface.h"

#include "config/configuration.h"
#include "config/module_history.h"
#include "config/settings_file.h"

#include <QDateTime>

namespace velmaro {

namespace {

using Outcome = ModuleSession::Outcome;

// What the history notes of a programming's check, after its answer.
QString verificationNote(const OperationReport::Verification &verification)
{
    if (verification.outcome != Outcome::Confirmed)
        return QStringLiteral("nie sprawdzono: ") + verification.message;
    return QStringLiteral("sprawdzenie: ") + verificationSummary(verification.differences);
}

// A programming that needed a resend is read back: its message says why.
OperationReport withResendNoted(const OperationReport &programmed)
{
    OperationReport report = programmed;
    report.message += QStringLiteral("\nCzęść poleceń trzeba było wysłać ponownie, więc ustawienia odczytano z "
                                     "modułu i porównano z wysłanymi.");
    return report;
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
    void verify(const OperationReport &programmed, const Done &done);
    void finish(const OperationReport &report, const Done &done)
    {
        ui.showReport(report);
        if (done)
            done(report);
    }
};

// A confirmed operation's settings go into the history; a full disk costs the entry only.
void ModuleWorkflow::Private::keep(OperationReport &report, HistoryKind kind, const QString &note,
                                   const QDateTime &time)
{
    if (report.outcome == Outcome::Busy)
        return;
    if (report.outcome == Outcome::Incomplete) {
        report.notKept = QStringLiteral("Odczyt niepełny");
        return;
    }
    if (report.newPasswordInDoubt)
        kind = HistoryKind::Doubtful;
    if ((!report.confirmed() && kind != HistoryKind::Doubtful) || !report.settings) {
        report.notKept = QStringLiteral("Moduł nie potwierdził operacji");
        return;
    }
    QString answer = moduleAnswerSummary(report.message, report.receivedLines);
    if (!note.isEmpty())
        answer += QStringLiteral("; ") + note;
    report.kept = history.keep(kind, encodeSettings(*report.settings), QStringLiteral("COM%1").arg(session.portNumber()),
                               answer, time);
    if (!report.kept)
        report.notKept = QStringLiteral("Nie można zapisać historii");
}

// After "Spass" only the new password opens the module.
void ModuleWorkflow::Private::verify(const OperationReport &programmed, const Done &done)
{
    const QDateTime programmedAt = QDateTime::currentDateTime();
    const ModuleConfig &sent = *programmed.settings;
    const QString password = sent.modulePassword.isEmpty() ? session.lastAccessPassword() : sent.modulePassword;
    ui.setStatus(QStringLiteral("Sprawdzanie: odczyt ustawień z modułu..."));
    session.readSettingsInto(aside, password, [this, programmed, programmedAt, done](const OperationReport &readBack) {
        OperationReport read = readBack;
        keep(read, HistoryKind::Read);
        OperationReport::Verification verification{readBack.outcome, readBack.icon, readBack.message, {}};
        if (readBack.confirmed())
            verification.differences =
                compareSettings(ComparedSettings::fromSettings(*programmed.settings), readBack.readSide()).differences;
        OperationReport report = programmed;
        report.verification = verification;
        // A resend leaves a doubt that only a check that passed removes.
        const bool doubtful = programmed.resent && !verification.passed();
        keep(report, doubtful ? HistoryKind::Doubtful : HistoryKind::Programmed, verificationNote(verification),
             programmedAt);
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
        if (ended.confirmed() && ended.resent) {
            d->verify(withResendNoted(ended), done);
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
        if (ended.confirmed()) {
            d->verify(ended, done);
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
        if (!report.confirmed())
            d->ui.showReport(report);
        if (done)
            done(report);
    });
}

} // namespace velmaro
