#pragma once

#include "event_log.h"
#include "played_series.h"
#include "port_link.h"
#include "pseudo_terminal.h"
#include "responder.h"
#include "stop_signals.h"

#include <QElapsedTimer>

#include <chrono>
#include <deque>

namespace velmaro {

// The module's side of the line: reads characters as they come, hands each
// CR-ended command to the responder and sends the answer one character per
// 1/240 s (2400 baud, 10 bits a character) on absolute deadlines, so the
// pace does not drift. Idle between events: it waits in ppoll().
class ModuleLine
{
public:
    struct Timing
    {
        std::chrono::milliseconds thinkTime {0}; // from a command's CR to its answer
        QByteArray lineEnding = "\r";
        // Once the tool closes its port, the module goes on sending its
        // settings' records for this long, as a module does that was still
        // answering "GET".
        std::chrono::milliseconds talkAfterClose {0};
    };

    ModuleLine(PseudoTerminal &terminal, PortLink &link, Module &module, Responder &responder, EventLog &log,
               Timing timing, PlayedSeries &series);

    // Serves the line until a stop signal arrives.
    void run(const StopSignals &stop);

    qint64 elapsedNs() const { return clock.nsecsElapsed(); }

private:
    struct Transmission
    {
        QByteArray command;
        QByteArray bytes;
        qint64 commandEndNs = 0;
        qint64 startNs = 0;
        int sent = 0;

        // A character reaches the far end once its last bit is on the line,
        // one character time after it started.
        qint64 nextArrivalNs() const;
    };

    void waitForEvents(const StopSignals &stop);
    void receive();
    void takeCommand(qint64 crNs);
    void queueAnswer(const Reply &reply, qint64 crNs);
    void queue(Transmission transmission);
    void keepTalking();
    void sendDueCharacters();
    void pullCable();
    void playSeries();
    qint64 nextDeadlineNs() const;

    static qint64 characterOffsetNs(qsizetype index);

    PseudoTerminal &terminal;
    PortLink &link;
    Module &module;
    Responder &responder;
    EventLog &log;
    Timing timing;
    PlayedSeries &series;
    QElapsedTimer clock;
    QByteArray command;
    std::deque<Transmission> outgoing;
};

} // namespace velmaro
