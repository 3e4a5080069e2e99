/*
 * Serves the module's end of the pseudo-terminal in one loop: each pass blocks in ppoll until
 * input, a session change or the next character deadline, then writes every due character.
 * Received bytes build a command until CR, and the responder's reply becomes a Transmission in
 * outgoing, started no earlier than the one before it ends.
 */
#include "module_line.h"

#include <cerrno>
#include <cstdio>
#include <poll.h>
#include <unistd.h>

namespace velmaro {

namespace {

constexpr qint64 nsPerSecond = 1'000'000'000;
constexpr qint64 charactersPerSecond = 240;

qint64 toUs(qint64 ns)
{
    return ns / 1000;
}

} // namespace

ModuleLine::ModuleLine(PseudoTerminal &terminal, PortLink &link, Module &module, Responder &responder,
                       EventLog &log, Timing timing)
    : terminal(terminal)
    , link(link)
    , module(module)
    , responder(responder)
    , log(log)
    , timing(std::move(timing))
{
    clock.start();
}

qint64 ModuleLine::characterOffsetNs(qsizetype index)
{
    // Index 1 gives 4,166,666 ns and index 240 exactly one second; computing each offset from the
    // index rather than adding steps keeps rounding from piling up.
    return index * nsPerSecond / charactersPerSecond;
}

qint64 ModuleLine::Transmission::nextArrivalNs() const
{
    // The character at index sent arrives one character time after it starts, so the first is due
    // at startNs plus 4,166,666 ns.
    return startNs + characterOffsetNs(sent + 1);
}

void ModuleLine::run(const StopSignals &stop)
{
    while (!stop.requested()) {
        waitForEvents(stop);
        sendDueCharacters();
    }
}

void ModuleLine::waitForEvents(const StopSignals &stop)
{
    pollfd watched[2];
    nfds_t count = 0;
    if (terminal.sessionWatchFd() >= 0)
        watched[count++] = {terminal.sessionWatchFd(), POLLIN, 0};
    if (terminal.isOpen())
        watched[count++] = {terminal.masterFd(), POLLIN, 0};

    timespec timeout {};
    // With nothing queued the wait has no timeout and lasts until a watched descriptor or a stop
    // signal wakes it.
    const timespec *timeoutOrForever = nullptr;
    if (!outgoing.empty()) {
        const Transmission &next = outgoing.front();
        const qint64 waitNs =
            std::max<qint64>(0, next.nextArrivalNs() - elapsedNs());
        timeout = {static_cast<time_t>(waitNs / nsPerSecond), static_cast<long>(waitNs % nsPerSecond)};
        timeoutOrForever = &timeout;
    }
    if (::ppoll(watched, count, timeoutOrForever, stop.waitMask()) <= 0)
        return;
    // Session changes first: an open or close seen together with data happened before that data.
    for (nfds_t i = 0; i < count; ++i) {
        if (!(watched[i].revents & POLLIN))
            continue;
        if (watched[i].fd == terminal.sessionWatchFd()) {
            const PseudoTerminal::SessionChange change = terminal.takeSessionChange();
            if (change != PseudoTerminal::SessionChange::None)
                module.endSession();
            if (change == PseudoTerminal::SessionChange::Closed)
                keepTalking();
        } else {
            receive();
        }
    }
}

void ModuleLine::receive()
{
    char bytes[512];
    const ssize_t count = ::read(terminal.masterFd(), bytes, sizeof bytes);
    const qint64 now = elapsedNs();
    // Once a command has pulled the cable the terminal is closed, and the rest of the buffer is
    // dropped.
    for (ssize_t i = 0; i < count && terminal.isOpen(); ++i) {
        log.received(toUs(now), bytes[i]);
        // Only CR ends a command and LF is dropped, so GET followed by CR LF hands over just GET.
        if (bytes[i] == '\r')
            takeCommand(now);
        else if (bytes[i] != '\n')
            command += bytes[i];
    }
}

void ModuleLine::takeCommand(qint64 crNs)
{
    const Reply reply = responder.reply(command);
    if (reply.pullCable)
        pullCable();
    else if (!reply.isEmpty())
        queueAnswer(reply, crNs);
    command.clear();
}

void ModuleLine::queueAnswer(const Reply &reply, qint64 crNs)
{
    Transmission transmission;
    transmission.command = command;
    for (const QByteArray &line : reply.lines)
        transmission.bytes += line + timing.lineEnding;
    transmission.bytes += reply.unterminated;
    transmission.commandEndNs = crNs;
    const std::chrono::milliseconds delay =
        reply.delayMs >= 0 ? std::chrono::milliseconds(reply.delayMs) : timing.thinkTime;
    transmission.startNs = crNs + std::chrono::nanoseconds(delay).count();
    if (reply.repeatAfterMs >= 0) {
        Transmission again = transmission;
        // The repeat waits until the first copy has gone out, then repeatAfterMs more: 24 bytes
        // take 100 ms, so with 200 ms it starts 300 ms after the first.
        again.startNs += characterOffsetNs(transmission.bytes.size())
                         + std::chrono::nanoseconds(std::chrono::milliseconds(reply.repeatAfterMs)).count();
        queue(std::move(transmission));
        queue(std::move(again));
        return;
    }
    queue(std::move(transmission));
}

void ModuleLine::keepTalking()
{
    // Milliseconds become whole characters: 500 ms gives 120, and the settings lines are cycled
    // until there are at least that many bytes, then cut to exactly 120.
    const qint64 characters = timing.talkAfterClose.count() * charactersPerSecond / 1000;
    const QList<QByteArray> lines = module.settingsLines();
    if (characters <= 0 || lines.isEmpty())
        return;
    Transmission transmission;
    transmission.command = "(port closed)";
    for (qsizetype n = 0; transmission.bytes.size() < characters; ++n)
        transmission.bytes += lines.at(n % lines.size()) + timing.lineEnding;
    transmission.bytes.truncate(characters);
    transmission.commandEndNs = elapsedNs();
    transmission.startNs = transmission.commandEndNs;
    queue(std::move(transmission));
}

void ModuleLine::queue(Transmission transmission)
{
    // One character on the line at a time: an answer waits for the one before it.
    if (!outgoing.empty()) {
        const Transmission &last = outgoing.back();
        // 240 bytes starting at 0 push the next transmission's start to one second.
        transmission.startNs = std::max(transmission.startNs, last.startNs + characterOffsetNs(last.bytes.size()));
    }
    outgoing.push_back(std::move(transmission));
}

void ModuleLine::sendDueCharacters()
{
    while (!outgoing.empty()) {
        Transmission &current = outgoing.front();
        const qint64 now = elapsedNs();
        if (current.nextArrivalNs() > now)
            return;
        const char byte = current.bytes.at(current.sent++);
        // A character nobody takes off the line is lost, as on a real cable.
        if (::write(terminal.masterFd(), &byte, 1) == 1)
            log.sent(toUs(now), byte);
        // The finished transmission is logged from its command's CR to this last byte, then
        // removed so the next one can fall due.
        if (current.sent == current.bytes.size()) {
            log.answered(toUs(current.commandEndNs), toUs(now), current.command);
            outgoing.pop_front();
        }
    }
}

void ModuleLine::pullCable()
{
    terminal.close();
    link.remove();
    outgoing.clear();
    std::printf("velmaro-emu: cable pulled\n");
    std::fflush(stdout);
}

} // namespace velmaro
