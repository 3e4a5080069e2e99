/*
 * Runs a series as a chain of callbacks in Private: start asks for the password once, then
 * awaitModule, look and seen repeat until a look gets an answer, program and programmed send the
 * settings (and setClock the time), and endModule closes the row and goes back to looking until a
 * look goes unanswered. The single-shot poll timer spaces the looks. phase, stopped and modules
 * are the shared state, and the last element of modules is the module being worked on from program
 * to endModule. The CSV report is rewritten at a module's start, after it is programmed and at its
 * end.
 */
#include "series_run.h"

#include "operations/module_session.h"
#include "operations/module_workflow.h"
#include "operations/operation_scripts.h"
#include "operations/operation_texts.h"
#include "line/port_names.h"
#include "line/port_probe.h"
#include "operations/run_input.h"
#include "line/serial_link.h"
#include "operations/user_interface.h"

#include "config/configuration.h"
#include "config/module_history.h"
#include "config/text_files.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSet>
#include <QTimer>
#include <algorithm>

namespace velmaro {

namespace {

using Phase = SeriesRun::Phase;

// While a module is waited for, a look follows the last at once (one that
// found nothing took an answer interval); while its removal is, looks come
// often enough that a module lifted off and the next plugged in within a
// moment are told apart.
constexpr int RemovalLookMs = 250;
// How long "gotowy" stays before the status says the module is still there.
constexpr int StillThereAfterMs = 3000;

// What a look found on the line: a module is known by its answer alone.
enum class Presence { Module, ModuleWithoutDate, Nothing, PortTrouble };

// Only a confirmed answer means a module is there. An out-of-step answer counts only when the
// clock is what is out of step, so the series still goes ahead but notes the clock. A port failure
// or an unplugging says nothing about the module, and every other outcome, no answer included,
// counts as nothing there.
Presence presenceOf(const OperationReport &look)
{
    switch (look.outcome) {
    case Outcome::Confirmed:
        return Presence::Module;
    case Outcome::OutOfStep:
        return look.mismatch == Mismatch::Clock ? Presence::ModuleWithoutDate : Presence::Nothing;
    case Outcome::PortFailure:
    case Outcome::Unplugged:
        return Presence::PortTrouble;
    default:
        return Presence::Nothing;
    }
}

// Why the port cannot be used now, for the series to say while it waits.
QString portTroubleText(const OperationReport &look, bool openBlocked, int port)
{
    // The causes are checked from the most specific to the least: an unplugging seen during the
    // look, then a blocked open, then the device file's presence and permission. Only when the
    // device exists and is not denied is the port taken to be held by another program. An empty
    // owner group is shown as "dialout".
    if (look.outcome == Outcome::Unplugged)
        return QStringLiteral("Port COM%1 przestał działać – czekam").arg(port);
    if (openBlocked)
        return QStringLiteral("Port COM%1 nie odpowiada w czasie – czekam").arg(port);
    const DeviceAccess access = checkDeviceAccess(portDevicePath(port));
    if (!access.present)
        return QStringLiteral("Port COM%1 nie występuje w systemie – czekam").arg(port);
    if (access.denied)
        return QStringLiteral("Brak uprawnień do portu COM%1 (grupa %2) – czekam")
            .arg(port)
            .arg(access.ownerGroup.isEmpty() ? QStringLiteral("dialout") : access.ownerGroup);
    return QStringLiteral("Port COM%1 zajęty przez inny program – czekam").arg(port);
}

// The window's or the terminal's interface, but the access password is the
// one given at the start of the series: nobody is asked again per module.
class SeriesInterface : public UserInterface {
public:
    // Passes everything through to the real interface, with two exceptions: status text is dropped
    // during a look, and the password question is answered at once.
    explicit SeriesInterface(UserInterface &ui) : ui(ui) {}

    QString password;
    bool looking = false;  // a look's steps are no news: the series says what it found

    void showReport(const OperationReport &report) override { ui.showReport(report); }
    void setStatus(const QString &text) override
    {
        if (!looking)
            ui.setStatus(text);
    }
    void setPortIndicator(bool open) override { ui.setPortIndicator(open); }
    void setBusy(bool busy) override { ui.setBusy(busy); }
    void setProgress(const OperationProgress &progress) override { ui.setProgress(progress); }
    // Answers at once with the password stored by start, so a workflow step never waits for the
    // user. Before start sets it, the string is empty.
    void askAccessPassword(std::function<void(std::optional<QString>)> done) override { done(password); }

private:
    UserInterface &ui;
};

// The text of the result column for an operation's outcome. Outcomes without their own case read
// as not programmed.
QString outcomeResult(Outcome outcome)
{
    switch (outcome) {
    case Outcome::Confirmed:
        return QStringLiteral("zaprogramowany");
    case Outcome::Refused:
        return QStringLiteral("odmowa - błędne hasło dostępu");
    case Outcome::ModuleError:
        return QStringLiteral("błąd modułu");
    case Outcome::NoAnswer:
        return QStringLiteral("brak odpowiedzi");
    case Outcome::Unplugged:
        return QStringLiteral("odłączony w trakcie");
    case Outcome::PortFailure:
        return QStringLiteral("błąd portu");
    case Outcome::Interrupted:
        return QStringLiteral("przerwany");
    default:
        return QStringLiteral("nie zaprogramowano");
    }
}

// Agreement is reported only for a read-back that completed; a completed one with two differing
// fields reads "różnice: 2".
QString verificationText(const OperationReport::Verification &verification)
{
    if (verification.outcome != Outcome::Confirmed)
        return QStringLiteral("nie sprawdzono");
    return verification.differences.isEmpty() ? QStringLiteral("zgodne")
                                              : QStringLiteral("różnice: %1").arg(verification.differences.size());
}

// Newlines become spaces and runs of whitespace collapse, so a multi-line closing message stays
// within one CSV row.
QString oneLine(QString text)
{
    return text.replace(u'\n', u' ').simplified();
}

// Spreadsheets set to Polish take ';' between fields (the comma is their decimal point).
constexpr char CsvSeparator = ';';

// A row written while its module is worked on: what it has got so far.
QString runningResult(const SeriesModule &module)
{
    return module.result.isEmpty() ? QStringLiteral("w toku") : QStringLiteral("w toku: ") + module.result;
}

} // namespace

struct SeriesRun::Private {
    Private(SeriesRun &run, Configuration &settings, ModuleHistory &history, UserInterface &ui, SeriesOptions options)
        : run(run), settings(settings), history(history), ui(ui), seriesUi(ui), options(std::move(options)),
          session(seriesUi), workflow(session, settings, history, seriesUi)
    {
        // The port is held from construction, so the looks and a module's steps go out in one port
        // session without reopening between them.
        session.setPortNumber(this->options.port);
        session.holdPort();
        // Single-shot because every look re-arms the timer itself in lookAgain, after its answer
        // or failure has been handled.
        poll.setSingleShot(true);
    }

    SeriesRun &run;
    Configuration &settings;
    ModuleHistory &history;
    UserInterface &ui;
    SeriesInterface seriesUi;
    SeriesOptions options;
    ModuleSession session;
    ModuleWorkflow workflow;
    QTimer poll;
    QElapsedTimer lookTime;
    QElapsedTimer moduleTime;
    QElapsedTimer sinceRowEnded;
    QString notice;  // said last while waiting
    std::optional<QString> clockNotDate;  // the clock line of a module whose clock is no date
    QList<SeriesModule> modules;
    bool verified = false;  // the module at hand was read back and held exactly the settings
    QString nextLabel;
    Phase phase = Phase::AskingPassword;
    bool stopped = false;
    bool cancelled = false;

    void setPhase(Phase next)
    {
        phase = next;
        emit run.phaseChanged(next);
    }
    // A count of 0 never ends the series. With a count of 3, it ends once three rows exist,
    // whether they succeeded or failed.
    bool countReached() const { return options.count > 0 && modules.size() >= options.count; }
    void awaitModule();
    void look();
    void seen(const OperationReport &look);
    void lookAgain();
    void say(const QString &text);
    void program();
    void programmed(const OperationReport &report);
    void setClock();
    void endModule(SeriesModule::State state);
    void writeSheet(SeriesModule &module);
    void writeReport();
    void end();
};

void SeriesRun::Private::awaitModule()
{
    // Checked before each wait, so a series stopped between modules or already full ends instead
    // of looking again.
    if (countReached() || stopped) {
        end();
        return;
    }
    setPhase(Phase::AwaitingModule);
    look();
}

// A look is an exchange like any other, in the trace: only an answer tells
// whether a module is there, never the port's state alone.
void SeriesRun::Private::look()
{
    // Started before the exchange, so lookAgain can subtract the time this look took from the
    // interval.
    lookTime.start();
    // Silences the session's status text for the look. The callback clears the flag before seen
    // runs, so anything seen says reaches the user.
    seriesUi.looking = true;
    session.run(presenceLookScript(), [this](const OperationReport &report) {
        seriesUi.looking = false;
        seen(report);
    });
}

void SeriesRun::Private::seen(const OperationReport &look)
{
    // A stop that came while the look was out ends the series here instead of acting on the
    // answer.
    if (stopped) {
        end();
        return;
    }
    const Presence presence = presenceOf(look);
    // Port trouble is handled the same way in both waiting phases: it is reported and the look is
    // repeated, and the phase stays as it was.
    if (presence == Presence::PortTrouble) {
        say(portTroubleText(look, session.link().openBlocked(), options.port));
        lookAgain();
        return;
    }
    // While awaiting a module, any answer leads straight to programming in the same port session
    // the look used.
    if (phase == Phase::AwaitingModule) {
        say(QString());
        if (presence == Presence::Nothing) {
            lookAgain();
            return;
        }
        // Keeps the module's clock text so that a module left with that clock gets a note in its
        // result.
        clockNotDate = presence == Presence::ModuleWithoutDate ? std::optional(look.detail) : std::nullopt;
        program();
        return;
    }
    // The phase is now AwaitingRemoval. An unanswered look here means the finished module was
    // taken off, so the next one is awaited.
    if (presence == Presence::Nothing) {
        say(QString());
        awaitModule();
        return;
    }
    // The reminder to unplug appears only once StillThereAfterMs has passed since the row ended.
    // Until then the phase text keeps the result in view.
    if (sinceRowEnded.elapsed() >= StillThereAfterMs)
        say(QStringLiteral("Moduł %1 nadal podłączony – odłącz go").arg(modules.size()));
    lookAgain();
}

void SeriesRun::Private::lookAgain()
{
    // The interval runs from the start of one look to the start of the next. With pollMs 1000, a
    // look that took 300 ms waits 700 more, and one that took 1000 ms or longer (no answer) leads
    // to the next at once, since the wait is clamped at 0.
    const int interval = phase == Phase::AwaitingRemoval ? RemovalLookMs : options.pollMs;
    poll.start(int(std::max<qint64>(0, interval - lookTime.elapsed())));
}

void SeriesRun::Private::say(const QString &text)
{
    // Emits only changes, so a repeated cause sends no new notice. The empty string clears a
    // notice that was shown.
    if (text == notice)
        return;
    notice = text;
    emit run.notice(text);
}

void SeriesRun::Private::program()
{
    SeriesModule module;
    // The number is counted from 1 and fixed before append; failed modules keep their numbers too.
    module.number = int(modules.size()) + 1;
    // The label is taken and cleared, so a label given once goes to one module only.
    module.label = std::exchange(nextLabel, QString());
    module.started = QDateTime::currentDateTime();
    modules.append(module);
    moduleTime.start();
    // Every operation kept in the history from here to endModule carries the series' name and this
    // module's number and label.
    history.setSeriesMark(SeriesMark{options.name, module.number, module.label});
    setPhase(Phase::Programming);
    // The row is there before anything that changes the module goes out.
    writeReport();
    emit run.moduleChanged(int(modules.size()) - 1);
    const auto done = [this](const OperationReport &report) { programmed(report); };
    if (options.verify)
        workflow.programAndVerify(done);
    else
        workflow.program(done);
}

void SeriesRun::Private::programmed(const OperationReport &report)
{
    // verified is stored for writeSheet, which runs later in endModule and needs to know whether
    // the read-back matched.
    SeriesModule &module = modules.last();
    verified = report.verification && report.verification->passed();
    module.result = outcomeResult(report.outcome);
    module.message = oneLine(closingMessage(report).text);
    // Only an interruption ends an operation so: whoever asked for it ends the series.
    if (report.outcome == Outcome::Interrupted)
        stopped = true;
    if (!report.confirmed()) {
        endModule(SeriesModule::State::Failed);
        return;
    }
    module.programmed = true;
    // Programmed but not kept in the history: the row keeps programmed true but is counted as
    // failed.
    if (!report.kept) {
        module.result = QStringLiteral("zaprogramowany, historia nie zapisana");
        endModule(SeriesModule::State::Failed);
        return;
    }
    if (report.verification) {
        module.verification = verificationText(*report.verification);
        if (!report.verification->passed()) {
            // A read-back that was interrupted or found differences fails the module, even though
            // its programming was confirmed.
            module.result = report.verification->outcome == Outcome::Interrupted ? QStringLiteral("sprawdzenie przerwane")
                                                                                 : QStringLiteral("sprawdzenie nieudane");
            endModule(SeriesModule::State::Failed);
            return;
        }
    }
    // Saves the programmed result before the clock step, which can still fail or be interrupted.
    writeReport();
    // After a stop, the clock is not set, and the module ends on its programming alone.
    if (options.setClock && !stopped) {
        setClock();
        return;
    }
    // The note is added only when the series does not set the clock, so a clock set after
    // programming clears the reason for it.
    if (clockNotDate)
        module.result += QStringLiteral(", zegar modułu to nie data: ") + *clockNotDate;
    endModule(SeriesModule::State::Succeeded);
}

void SeriesRun::Private::setClock()
{
    // A failed or interrupted clock step fails the module, with the outcome appended to the clock
    // message. An interruption also stops the series.
    workflow.setClock(QDateTime::currentDateTime(), [this](const OperationReport &report) {
        if (report.confirmed()) {
            endModule(SeriesModule::State::Succeeded);
            return;
        }
        if (report.outcome == Outcome::Interrupted)
            stopped = true;
        modules.last().result = QStringLiteral("zegar nie ustawiony: ") + outcomeResult(report.outcome);
        endModule(SeriesModule::State::Failed);
    });
}

void SeriesRun::Private::endModule(SeriesModule::State state)
{
    // The module's port session ends here: the looks for its removal give no password.
    session.releasePort();
    // Held again at once, so the removal looks keep the port.
    session.holdPort();
    // Measures how long the module stays plugged in after its row ended, for the reminder in seen.
    sinceRowEnded.start();
    SeriesModule &module = modules.last();
    module.state = state;
    // The sheet is written only for a success and only when a writer is given, and it can still
    // change the state to Failed.
    if (state == SeriesModule::State::Succeeded && options.writeSheet)
        writeSheet(module);
    // Taken after the sheet, so the duration includes writing it.
    module.durationMs = moduleTime.elapsed();
    history.setSeriesMark(std::nullopt);
    writeReport();
    emit run.moduleChanged(int(modules.size()) - 1);
    // After a stop or the last counted module, nobody waits for the module to be taken off.
    if (stopped || countReached()) {
        end();
        return;
    }
    setPhase(Phase::AwaitingRemoval);
    look();
}

// A module is handed over with its sheet: one whose sheet is missing is not done.
void SeriesRun::Private::writeSheet(SeriesModule &module)
{
    // The series' settings: what each module gets, unchanged while the series runs.
    const SheetWritten written = options.writeSheet(module, settings.values(), verified);
    // An empty failure means the sheet was written, and only its file name goes into the row.
    if (written.failure.isEmpty()) {
        module.sheet = QFileInfo(written.path).fileName();
        return;
    }
    // A module whose sheet is missing counts as failed, and the sheet column holds the reason
    // instead of a file name.
    module.state = SeriesModule::State::Failed;
    module.result = QStringLiteral("zaprogramowany, karta nie zapisana");
    module.sheet = written.failure;
    emit run.warning(written.failure);
}

void SeriesRun::Private::writeReport()
{
    // An empty path means no report, so nothing is written and no warning is given.
    if (options.reportPath.isEmpty()
        || writeFileAtomically(options.reportPath, seriesReportCsv(modules, bool(options.writeSheet))))
        return;
    emit run.warning(QStringLiteral("Nie można zapisać raportu serii do pliku %1")
                         .arg(QDir::toNativeSeparators(options.reportPath)));
}

void SeriesRun::Private::end()
{
    // Several paths can reach end, for example stop and then a late callback, so only the first
    // call releases the port and emits finished.
    if (phase == Phase::Ended)
        return;
    poll.stop();
    session.releasePort();
    history.setSeriesMark(std::nullopt);
    setPhase(Phase::Ended);
    emit run.finished();
}

SeriesRun::SeriesRun(Configuration &settings, ModuleHistory &history, UserInterface &ui, SeriesOptions options,
                     QObject *parent)
    : QObject(parent), d(std::make_unique<Private>(*this, settings, history, ui, std::move(options)))
{
    // Each expiry of the poll timer starts the next look; lookAgain sets how soon.
    connect(&d->poll, &QTimer::timeout, this, [this] { d->look(); });
    // What the end of an interrupted operation starts (a read-back, the clock) is ended before it sends anything.
    connect(&d->session, &ModuleSession::finished, this, [this] {
        // Does nothing unless a stop was asked for.
        if (d->stopped && d->session.isBusy())
            d->session.interrupt();
    });
}

SeriesRun::~SeriesRun() = default;

ModuleSession &SeriesRun::session()
{
    return d->session;
}

const SeriesOptions &SeriesRun::options() const
{
    return d->options;
}

SeriesRun::Phase SeriesRun::phase() const
{
    return d->phase;
}

const QList<SeriesModule> &SeriesRun::modules() const
{
    return d->modules;
}

// A row still Running counts as neither succeeded nor failed.
int SeriesRun::succeeded() const
{
    return int(std::count_if(d->modules.begin(), d->modules.end(),
                             [](const SeriesModule &module) { return module.state == SeriesModule::State::Succeeded; }));
}

int SeriesRun::failed() const
{
    return int(std::count_if(d->modules.begin(), d->modules.end(),
                             [](const SeriesModule &module) { return module.state == SeriesModule::State::Failed; }));
}

int SeriesRun::remaining() const
{
    // With a count of 5, two successes and one failure leave 2. The result is clamped at 0, and -1
    // means the series has no count.
    return d->options.count > 0 ? std::max(0, d->options.count - succeeded() - failed()) : -1;
}

bool SeriesRun::wasStopped() const
{
    return d->stopped;
}

bool SeriesRun::wasCancelled() const
{
    return d->cancelled;
}

void SeriesRun::setNextLabel(const QString &label)
{
    d->nextLabel = label;
}

void SeriesRun::start()
{
    d->setPhase(Phase::AskingPassword);
    // The callback may come after the series has ended, for example when stop ran during the
    // prompt, and then it does nothing.
    d->ui.askAccessPassword([this](std::optional<QString> password) {
        if (d->phase != Phase::AskingPassword)
            return;
        // No password means the user declined, and the series ends as cancelled before any module.
        if (!password) {
            d->cancelled = true;
            d->end();
            return;
        }
        // Said once, before any module, rather than by every module in turn.
        if (const std::optional<InputRefusal> refusal = refusedAccessPassword(*password)) {
            // The refusal is shown as a refused programming report through the real interface, so
            // the user sees it as they would a refusal for a single module.
            OperationReport refused;
            refused.kind = OperationKind::Programming;
            refused.outcome = Outcome::InputRefused;
            refusal->recordIn(refused);
            d->ui.showReport(refused);
            d->cancelled = true;
            d->end();
            return;
        }
        // Stored before the first module is awaited, so every workflow step finds it.
        d->seriesUi.password = *password;
        d->awaitModule();
    });
}

void SeriesRun::stop()
{
    d->stopped = true;
    // During programming only an interrupt is sent, and the series ends through programmed and
    // endModule once the operation has stopped. In the other phases it ends at once.
    switch (d->phase) {
    case Phase::Programming:
        d->session.interrupt();
        return;
    case Phase::Ended:
        return;
    default:
        d->poll.stop();
        if (d->session.isBusy())
            d->session.abandon();
        d->end();
    }
}

QString seriesPhaseText(const SeriesRun &run)
{
    const QList<SeriesModule> &modules = run.modules();
    switch (run.phase()) {
    case Phase::AwaitingModule:
        // The awaited module has no row yet, so its number is one more than the rows that exist.
        return QStringLiteral("Czekam na moduł %1 – podłącz go").arg(modules.size() + 1);
    case Phase::Programming:
        // The module being programmed already has its row, so the count of rows is its number.
        return QStringLiteral("Programowanie modułu %1...").arg(modules.size());
    case Phase::AwaitingRemoval: {
        // AwaitingRemoval is entered only from endModule, so at least one row exists here.
        const SeriesModule &last = modules.last();
        if (last.state == SeriesModule::State::Succeeded)
            return QStringLiteral("Moduł %1 gotowy – odłącz go i podłącz następny").arg(last.number);
        // Programmed, but something after it failed: the row says what.
        if (last.programmed)
            return QStringLiteral("Moduł %1: %2 – odłącz go i podłącz następny").arg(last.number).arg(last.result);
        return QStringLiteral("Moduł %1 nie został zaprogramowany – odłącz go i podłącz następny").arg(last.number);
    }
    default:
        return {};
    }
}

QString defaultSeriesName(const QString &fileBaseName, const ModuleHistory &history, const QDateTime &now)
{
    // An empty base name falls back to "Seria", followed by the time to the second.
    const QString name = (fileBaseName.isEmpty() ? QStringLiteral("Seria") : fileBaseName) + u' '
                         + now.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    QSet<QString> known;
    for (const HistoryEntry &entry : history.entries())
        known.insert(entry.series);
    QString unique = name;
    // Tries " (2)", " (3)" and so on after the plain name: a history that knows N and "N (2)" gets
    // "N (3)".
    for (int counter = 2; known.contains(unique); ++counter)
        unique = QStringLiteral("%1 (%2)").arg(name).arg(counter);
    return unique;
}

QString seriesSummary(const SeriesRun &run)
{
    QString summary = QStringLiteral("Seria: gotowe %1, nieudane %2").arg(run.succeeded()).arg(run.failed());
    // A series without a count has remaining -1, so the remaining part is left out.
    if (run.remaining() >= 0)
        summary += QStringLiteral(", pozostało %1").arg(run.remaining());
    if (run.wasStopped())
        summary += QStringLiteral(" (zakończona przed czasem)");
    return summary;
}

QByteArray seriesReportCsv(const QList<SeriesModule> &modules, bool withSheets)
{
    // The message, the longest text, stays last.
    QStringList header{"numer", "etykieta", "początek", "czas [s]", "wynik", "sprawdzenie", "komunikat"};
    // The sheet column goes before the message, which stays last; the row fields below do the same
    // so the columns line up.
    if (withSheets)
        header.insert(header.size() - 1, QStringLiteral("karta"));
    // The byte-order mark makes spreadsheets read the file as UTF-8.
    QByteArray csv = "\xEF\xBB\xBF" + header.join(QLatin1Char(CsvSeparator)).toUtf8() + "\r\n";
    for (const SeriesModule &module : modules) {
        QStringList fields{
            QString::number(module.number),
            module.label,
            module.started.toString(Qt::ISODate),
            QString::number(module.durationMs / 1000.0, 'f', 1),
            module.state == SeriesModule::State::Running ? runningResult(module) : module.result,
            module.verification,
            module.message,
        };
        if (withSheets)
            fields.insert(fields.size() - 1, module.sheet);
        QByteArrayList row;
        for (const QString &field : fields)
            row << csvField(field, CsvSeparator);
        csv += row.join(CsvSeparator) + "\r\n";
    }
    return csv;
}

} // namespace velmaro
