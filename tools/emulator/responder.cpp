/*
 * Counts non-empty commands and applies faults in a fixed order: unplug first, then silence or
 * loss, then the long line, then the module's answer. Refusal, error, flood and junk shape that
 * answer, and lost words and timing are applied last. Refused, errored and lost commands never
 * reach the Module, so they are not carried out.
 */
#include "responder.h"

namespace velmaro {

Responder::Responder(Module &module, Faults faults)
    : module(module)
    , faults(std::move(faults))
{
}

Reply Responder::reply(const QByteArray &command)
{
    Reply reply;
    if (command.isEmpty())
        return reply;
    ++received;
    // Checked before silence and loss, so the cable is pulled even with --silent. That command is
    // not carried out either.
    if (received == faults.unplugAfter) {
        reply.pullCable = true;
        return reply;
    }
    if (faults.silent || faults.lost.contains(received))
        return reply;
    if (received == 1 && faults.longLine > 0)
        reply.unterminated = QByteArray(faults.longLine, 'x');
    else
        reply.lines = answer(command);
    // The module has already carried out the command; only its lines are dropped. The first
    // space-separated word is compared, for example "Spass".
    if (faults.unansweredWords.contains(command.split(' ').constFirst()))
        reply.lines.clear();
    // The slow delay is set first, and --late for the same command then overrides it.
    if (received <= faults.slowCommands)
        reply.delayMs = faults.slowMs;
    reply.delayMs = faults.lateAt.value(received, reply.delayMs);
    reply.repeatAfterMs = faults.twiceAt.value(received, -1);
    return reply;
}

QList<QByteArray> Responder::answer(const QByteArray &command)
{
    QList<QByteArray> lines;
    if (faults.refusedAt.contains(received)) {
        lines = {"NOK"};
    } else if (faults.errorAt.contains(received)) {
        lines = {Module::errorLine(faults.errorAt.value(received)), "OK"};
    } else {
        lines = module.answer(command);
        // Flooding only applies to a GET answer with records, not to a single-line answer such as
        // NOK.
        if (command == "GET" && lines.size() > 1)
            lines = junk("flood", faults.floodLines) + lines;
    }
    insertJunk(lines);
    return lines;
}

// Lines that are no part of the answer: numbered "xx" lines, or a chosen text
// that looks like one ("20,00", "OKAY").
QList<QByteArray> Responder::junk(const QByteArray &kind, int count) const
{
    QList<QByteArray> lines;
    for (int n = 1; n <= count; ++n)
        lines << (faults.junkText.isEmpty() ? "xx " + kind + ' ' + QByteArray::number(n) : faults.junkText);
    return lines;
}

void Responder::insertJunk(QList<QByteArray> &lines) const
{
    // Only an answer closed by OK gets junk lines, so an answer ending in NOK is left as it is.
    if (lines.last() != "OK")
        return;
    const QByteArray closing = lines.takeLast();
    lines << junk("junk", faults.junkLines) << closing;
}

} // namespace velmaro
