#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <functional>

namespace velmaro {

class ModuleSession;

// Exit code of a run that SIGINT, SIGTERM or SIGHUP (Ctrl+C, Ctrl+Break or a
// closed console on Windows) cut short.
inline constexpr int ExitInterrupted = 130;

// Turns the signals that would kill velmaro-cli into an orderly end: the
// first interrupts the sessions' running operations (the command going out
// is finished, the port closed, the message says what the module may now
// hold); with none running, or at the second signal, the program ends at
// once, still closing its ports.
class Interruption : public QObject {
    Q_OBJECT
public:
    // Installs the handlers; one instance, living as long as the program.
    explicit Interruption(QObject *parent = nullptr);
    ~Interruption() override;

    static Interruption *instance();
    // Whether a signal came: nothing new may start.
    static bool requested();
    // Operations of this session are interrupted by the signals.
    void watch(ModuleSession &session);
    // The first signal calls end instead, which ends the run in order
    // (a series: the module's operation interrupted, the summary printed);
    // a second signal still ends at once.
    void endInOrderWith(std::function<void()> end) { m_orderlyEnd = std::move(end); }
    // What a signal does, on the event loop.
    void signalArrived();

private:

    QList<QPointer<ModuleSession>> m_sessions;
    std::function<void()> m_orderlyEnd;
    int m_signals = 0;
};

} // namespace velmaro
