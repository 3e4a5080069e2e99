#pragma once

#include <QString>

#include "operation_report.h"

namespace velmaro {

// The words of the module operations, made from what they are and how
// they ended; the window and velmaro-cli say the same.

// A message box's worth: nothing to show when the text is empty.
struct ClosingMessage {
    MessageIcon icon = MessageIcon::Information;
    QString title;
    QString text;
};

// How the operation ended, as its closing message says it; none for an
// operation cancelled, refused as busy or abandoned, nor for a signal poll
// that got its reading.
ClosingMessage closingMessage(const OperationReport &report);
// A programming followed by its read-back: the programming's message, then
// what the read-back found.
ClosingMessage verifiedProgrammingMessage(const OperationReport &report);

// The status line as an operation ends so; empty leaves it as it is.
QString endStatus(Outcome outcome);
// The same, where the report tells more than the outcome (what was refused
// before it went out, a clock that is no real time).
QString endStatus(const OperationReport &report);
// Said before the message of a module's error code.
QString moduleErrorStatus();
QString busyStatus();
// While the answers to other copies of a resent command are waited out.
QString waitingOutStatus();
QString interruptingStatus();

// What to ask before the program ends during the operation; empty when
// ending it loses nothing (a signal poll).
QString quitQuestion(OperationKind kind);

// A result that stands but is not in the history; folder is the history's,
// empty without a home folder. Whether a run's report says so:
bool historyNotKept(const OperationReport &report);
// velmaro-cli's line, also for a read saved beside a file the history could not keep:
// "Historia nie została zapisana w …".
QString historyNotKeptMessage(const QString &folder);
// The window's status line once such a run ends: "Zakończono! … w …".
QString historyNotKeptStatus(const OperationReport &report, const QString &folder);

// The module's clock as its message shows it: "Data: 2009/03/05   Czas: 08:04:09".
QString clockText(const ModuleClock &clock);

} // namespace velmaro
