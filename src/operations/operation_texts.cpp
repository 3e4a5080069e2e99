/*
 * Turns an OperationReport into the words the front ends show. closingMessage chooses by outcome.
 * Confirmed operations are worded by their kind in confirmedMessage. Failures after the port
 * opened take failureMessage's text, with failureNotice appended about what the module now holds.
 * verifiedProgrammingMessage builds on closingMessage by adding the read-back's result. endStatus
 * and the short status functions give one-line statuses, and the remaining functions word the quit
 * question, the history note and the module's clock.
 */
#include "operation_texts.h"

#include "line/records.h"
#include "line/serial_link.h"

#include "config/settings_comparison.h"

#include <QDir>

namespace velmaro {

namespace {

// Title of most messages; port failures, module errors and the clock display use their own.
const QString Velmaro = QStringLiteral("Velmaro");

// What every failure after the port opened adds about the module's memory.
QString moduleNotice(ModuleChange change)
{
    switch (change) {
    case ModuleChange::Cleared:
        return QStringLiteral("Pamięć modułu została wyczyszczona, a programowanie nie zostało dokończone: moduł nie ma "
                              "teraz swoich ustawień i trzeba go zaprogramować ponownie.");
    case ModuleChange::MaybeCleared:
        return QStringLiteral("Pamięć modułu mogła zostać wyczyszczona: moduł trzeba zaprogramować ponownie.");
    case ModuleChange::None:
    case ModuleChange::Written:
        break;
    }
    return QString();
}

// An empty newPasswordFile means the password came from the window's field.
QString newPasswordOrigin(const OperationReport &report)
{
    return report.newPasswordFile.isEmpty() ? QStringLiteral("z pola „Hasło”")
                                            : QStringLiteral("z pliku „%1”").arg(report.newPasswordFile);
}

// Every setting before the new password was acknowledged: only the password is in doubt.
QString newPasswordNotice(const OperationReport &report)
{
    return QStringLiteral("Moduł przyjął wszystkie ustawienia, ale nie potwierdził nowego hasła %1, więc może już "
                          "je mieć. Przy następnym dostępie do modułu trzeba najpierw spróbować tego nowego hasła, a "
                          "dopiero gdy zostanie odrzucone – dotychczasowego.")
        .arg(newPasswordOrigin(report));
}

// Every setting before the new password was acknowledged, the password refused.
QString newPasswordRefusedNotice(const OperationReport &report)
{
    return QStringLiteral("Moduł przyjął wszystkie ustawienia, ale odrzucił nowe hasło %1: ma teraz wysłane "
                          "ustawienia z dotychczasowym hasłem, które nadal otwiera moduł.")
        .arg(newPasswordOrigin(report));
}

// What the module holds after a failure, as the message adds it.
QString failureNotice(const OperationReport &report)
{
    if (report.newPasswordRefused)
        return newPasswordRefusedNotice(report);
    if (report.newPasswordInDoubt)
        return newPasswordNotice(report);
    return moduleNotice(report.moduleChange);
}

// How an answer the line did not owe came.
QString strayAnswerText(const OperationReport &report)
{
    // EarlyAnswer says the answer came before the command was fully out; any other case,
    // UnowedAnswer in practice, says it came beyond the number of commands sent.
    if (report.mismatch == Mismatch::EarlyAnswer)
        return QStringLiteral("„%1” przyszło, zanim polecenie zostało wysłane w całości").arg(report.detail);
    return QStringLiteral("„%1” przyszło ponad liczbę wysłanych poleceń").arg(report.detail);
}

QString outOfStepText(const OperationReport &report)
{
    // Each mismatch has its own wording. Clock shows the module's text from detail, CopyRefused
    // names the command, and the two stray-answer cases share a text that strayAnswerText
    // completes.
    switch (report.mismatch) {
    case Mismatch::Clock:
        return QStringLiteral("Moduł przysłał niepoprawny czas: ") + report.detail;
    case Mismatch::CopyRefused:
        return QStringLiteral("Moduł przyjął polecenie %1, a potem odrzucił jego powtórzenie. Operację przerwano.")
            .arg(report.command);
    case Mismatch::EarlyAnswer:
    case Mismatch::UnowedAnswer:
        return QStringLiteral("Odpowiedź modułu nie pasuje do polecenia %1: %2. Linia jest rozsynchronizowana, "
                              "więc operację przerwano.")
            .arg(report.command, strayAnswerText(report));
    case Mismatch::RepeatedRecord:
        return QStringLiteral("Odpowiedź modułu jest uszkodzona: rekord %1 przyszedł więcej niż raz. "
                              "Odczyt przerwano, ustawienia nie zostały zmienione.")
            .arg(report.detail);
    case Mismatch::Overflow:
        // The stated limit is one less than AnswerLines::SlotCount; a SlotCount of 10 would read
        // "more than 9".
        return QStringLiteral("Moduł przysłał w jednej odpowiedzi więcej niż %1 wierszy. Operację przerwano.")
            .arg(AnswerLines::SlotCount - 1);
    // Answer falls through to the general mismatch text, which shows the command and the detail.
    case Mismatch::Answer:
        break;
    }
    return QStringLiteral("Odpowiedź modułu nie pasuje do polecenia %1: %2. Linia jest rozsynchronizowana, więc "
                          "operację przerwano.")
        .arg(report.command, report.detail);
}

// A cleared memory is told by the notice every failure adds.
QString interruptedText(ModuleChange change)
{
    // None says the settings are unchanged. Written says the last command may or may not have been
    // taken. Cleared and MaybeCleared get only the base sentence.
    const QString text = QStringLiteral("Operację przerwano.");
    if (change == ModuleChange::None)
        return text + QStringLiteral("\nUstawienia modułu nie zostały zmienione.");
    if (change == ModuleChange::Written)
        return text + QStringLiteral("\nNie wiadomo, czy moduł przyjął ostatnie polecenie - sprawdź jego ustawienia.");
    return text;
}

QString programmedText(const OperationReport &report)
{
    const QString text = QStringLiteral("Moduł potwierdził przyjęcie ustawień");
    // The resend note appears only when a verification exists and was run because of resends, not
    // because the user asked for it.
    if (report.verification && report.verification->afterResend)
        return text + QStringLiteral("\nCzęść poleceń trzeba było wysłać ponownie, więc ustawienia odczytano z "
                                     "modułu i porównano z wysłanymi.");
    return text;
}

ClosingMessage confirmedMessage(const OperationReport &report)
{
    // ReadClock without a clock, and every SignalPoll, fall out of the switch to an empty message.
    switch (report.kind) {
    case OperationKind::SetClock:
    case OperationKind::Pin:
        return {MessageIcon::Information, Velmaro, QStringLiteral("Moduł potwierdził przyjęcie ustawień")};
    case OperationKind::Programming:
        return {MessageIcon::Information, Velmaro, programmedText(report)};
    case OperationKind::Read:
        return {MessageIcon::Information, Velmaro, QStringLiteral("Moduł zakończył przesyłanie ustawień")};
    case OperationKind::ReadClock:
        if (report.clock)
            return {MessageIcon::Information, QStringLiteral("Velmaro-Zegar RTC modułu"), clockText(*report.clock)};
        break;
    case OperationKind::SignalPoll:
        break;
    }
    return {};
}

QString inputRefusedText(const OperationReport &report)
{
    // Secret falls through to detail, which already says which secret was refused and why.
    switch (report.inputProblem) {
    case InputProblem::Secret:
        break;
    case InputProblem::LineEnd:
        return QStringLiteral("Ustawienia wysyłane poleceniem %1 zawierają znak końca wiersza, więc moduł wziąłby "
                              "je za dwa polecenia - nic nie wysłano do modułu.")
            .arg(report.command);
    case InputProblem::LineEndOnTheWay:
        return QStringLiteral("Polecenie %1 zawiera znak końca wiersza, więc moduł wziąłby je za dwa polecenia - "
                              "nie zostało wysłane.")
            .arg(report.command);
    }
    return report.detail;
}

// The failures once the port was open, without what they did to the module.
ClosingMessage failureMessage(const OperationReport &report)
{
    // Only outcomes reached after the port opened have a case here. The default gives an empty
    // message for the rest, which closingMessage handles before calling this.
    switch (report.outcome) {
    case Outcome::InputRefused:
        // Refused on the way it is an error; before anything went out, a warning.
        return {report.inputProblem == InputProblem::LineEndOnTheWay ? MessageIcon::Error : MessageIcon::Warning,
                Velmaro, inputRefusedText(report)};
    case Outcome::Refused:
        return {MessageIcon::Error, Velmaro, QStringLiteral("Moduł odmawia dostępu!")};
    case Outcome::ModuleError:
        return {MessageIcon::Error, QStringLiteral("Velmaro-Error"), QStringLiteral("Moduł zwrócił błąd ") + report.detail};
    case Outcome::NoAnswer:
        return {MessageIcon::Warning, Velmaro, QStringLiteral("Brak odpowiedzi z modułu!")};
    case Outcome::Unplugged:
        return {MessageIcon::Error, Velmaro,
                QStringLiteral("Połączenie z modułem zostało przerwane - port przestał działać!")};
    case Outcome::OutOfStep:
        return {MessageIcon::Error, Velmaro, outOfStepText(report)};
    case Outcome::LineBusy:
        return {MessageIcon::Error, Velmaro,
                QStringLiteral("Moduł nadaje bez przerwy, więc nie można wysłać mu polecenia. Odczekaj chwilę i "
                               "spróbuj ponownie; jeśli to nie pomoże, wyłącz i włącz moduł.")};
    case Outcome::Interrupted:
        return {MessageIcon::Warning, Velmaro, interruptedText(report.moduleChange)};
    default:
        return {};
    }
}

} // namespace

// Cancelled, Busy and Abandoned give an empty message. PortFailure gets its own title and no
// memory notice. Every other failure is failureMessage plus failureNotice: a NoAnswer after a
// confirmed CLEAR reads "no answer", a line break, then the notice that the memory was cleared.
ClosingMessage closingMessage(const OperationReport &report)
{
    switch (report.outcome) {
    case Outcome::Confirmed:
        return confirmedMessage(report);
    case Outcome::Incomplete:
        return {MessageIcon::Warning, Velmaro,
                QStringLiteral("Moduł zakończył przesyłanie ustawień, ale brakuje %1 z %2 rekordów!")
                    .arg(report.recordsMissing)
                    .arg(SettingsRecordCount)};
    case Outcome::Cancelled:
    case Outcome::Busy:
    case Outcome::Abandoned:
        return {};
    case Outcome::PortFailure:
        return {MessageIcon::Error, QStringLiteral("VELMARO"),
                QStringLiteral("Błąd otwarcia portu!") + (report.detail.isEmpty() ? QString() : u'\n' + report.detail)};
    default:
        break;
    }
    ClosingMessage message = failureMessage(report);
    const QString notice = failureNotice(report);
    if (!notice.isEmpty())
        message.text += u'\n' + notice;
    return message;
}

ClosingMessage verifiedProgrammingMessage(const OperationReport &report)
{
    // Without a verification, the programming's closing message is returned unchanged.
    const ClosingMessage programmed = closingMessage(report);
    if (!report.verification)
        return programmed;
    const OperationReport::Verification &verification = *report.verification;
    // The programming's text, a blank line, then either why the module could not be checked, or
    // the summary followed by one line per difference and per item left out.
    QStringList lines{programmed.text, QString()};
    MessageIcon icon = MessageIcon::Information;
    if (verification.outcome != Outcome::Confirmed) {
        lines << QStringLiteral("Nie można sprawdzić modułu: ") + verification.message;
        // An Information icon from a failed read-back is raised to Warning; Warning and Error are
        // kept as they are.
        icon = verification.icon == MessageIcon::Information ? MessageIcon::Warning : verification.icon;
    } else {
        lines << verificationSummary(verification.differences);
        if (!verification.differences.isEmpty())
            icon = MessageIcon::Warning;
        // A blank line comes before the detail lines only when there are any. Items left out alone
        // do not change the icon from Information.
        if (!verification.differences.isEmpty() || !verification.notCompared.isEmpty())
            lines << QString();
        for (const Difference &difference : verification.differences)
            lines << differenceLine(difference, SentName, ModuleHoldsName);
        for (const NotCompared &left : verification.notCompared)
            lines << notComparedLine(left);
    }
    return {icon, programmed.title, lines.join(u'\n')};
}

// Outcomes with no status line of their own give an empty string.
QString endStatus(Outcome outcome)
{
    switch (outcome) {
    case Outcome::Confirmed:
        return QStringLiteral("Zakończono!");
    case Outcome::Incomplete:
        return QStringLiteral("Odczyt niepełny!");
    case Outcome::Refused:
        return QStringLiteral("Odmowa dostępu!");
    case Outcome::ModuleError:
        return QStringLiteral("Błąd!");
    case Outcome::NoAnswer:
        return QStringLiteral("Minął czas odpowiedzi z modułu!");
    case Outcome::Unplugged:
        return QStringLiteral("Port odłączony!");
    case Outcome::OutOfStep:
        return QStringLiteral("Odpowiedź nie pasuje do polecenia!");
    case Outcome::LineBusy:
        return QStringLiteral("Moduł wciąż nadaje!");
    case Outcome::Interrupted:
        return QStringLiteral("Przerwano!");
    case Outcome::Cancelled:
    case Outcome::InputRefused:
    case Outcome::PortFailure:
    case Outcome::Busy:
    case Outcome::Abandoned:
        break;
    }
    return QString();
}

// Refused input and a clock that is no real date and time get their own statuses before the
// per-outcome one is used.
QString endStatus(const OperationReport &report)
{
    if (report.outcome == Outcome::InputRefused)
        return report.inputProblem == InputProblem::LineEndOnTheWay ? QStringLiteral("Nie wysłano polecenia!")
                                                                    : QStringLiteral("Nic nie wysłano!");
    if (report.outcome == Outcome::OutOfStep && report.mismatch == Mismatch::Clock)
        return QStringLiteral("Niepoprawny czas!");
    return endStatus(report.outcome);
}

QString moduleErrorStatus()
{
    return QStringLiteral("Błąd podczas komunikacji!");
}

QString busyStatus()
{
    return QStringLiteral("Trwa inna operacja z modułem - poczekaj na jej zakończenie!");
}

QString waitingOutStatus()
{
    return QStringLiteral("Oczekiwanie na spóźnione odpowiedzi modułu...");
}

QString interruptingStatus()
{
    return QStringLiteral("Przerywanie - oczekiwanie na odpowiedź na ostatnie polecenie...");
}

QString quitQuestion(OperationKind kind)
{
    switch (kind) {
    case OperationKind::Programming:
        return QStringLiteral("Trwa programowanie modułu. Przerwanie zostawi moduł bez części ustawień. Przerwać?");
    case OperationKind::Read:
        return QStringLiteral("Trwa odczyt ustawień z modułu. Przerwanie nie zmieni ustawień modułu, ale "
                              "odczyt trzeba będzie powtórzyć. Przerwać?");
    case OperationKind::SetClock:
        return QStringLiteral("Trwa ustawianie zegara modułu. Po przerwaniu nie będzie wiadomo, czy "
                              "zegar został ustawiony. Przerwać?");
    case OperationKind::ReadClock:
        return QStringLiteral("Trwa odczyt zegara modułu. Przerwać?");
    case OperationKind::Pin:
        return QStringLiteral("Trwa przesyłanie PIN-u do modułu. Po przerwaniu nie będzie wiadomo, czy "
                              "moduł przyjął PIN. Przerwać?");
    case OperationKind::SignalPoll:
        break;
    }
    return QString();
}

// True only for a confirmed operation that the workflow did not keep in the history and for which
// it gave a reason.
bool historyNotKept(const OperationReport &report)
{
    return report.confirmed() && !report.kept && !report.notKept.isEmpty();
}

// An empty folder means no home folder was found, so the message names none.
QString historyNotKeptMessage(const QString &folder)
{
    return folder.isEmpty()
        ? QStringLiteral("Historia nie została zapisana: brak folderu domowego.")
        : QStringLiteral("Historia nie została zapisana w %1.").arg(QDir::toNativeSeparators(folder));
}

// Puts the notKept reason before the folder, shown with the platform's path separators.
QString historyNotKeptStatus(const OperationReport &report, const QString &folder)
{
    return QStringLiteral("Zakończono! %1 w %2.").arg(report.notKept, QDir::toNativeSeparators(folder));
}

// Shows the fields as the module sent them rather than through dateTime(), so the module's own
// separators are kept even when they do not parse.
QString clockText(const ModuleClock &clock)
{
    return QStringLiteral("Data: ") + clock.date + QStringLiteral("   Czas: ") + clock.time;
}

} // namespace velmaro
