#include "interruption.h"

#include "command.h"
#include "operations/module_session.h"

#include <QCoreApplication>
#include <algorithm>
#include <atomic>

#ifdef Q_OS_UNIX
#include <QSocketNotifier>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>
#elif defined(Q_OS_WIN)
#include <windows.h>
#endif

namespace velmaro {

namespace {

Interruption *current = nullptr;
// Set by the handler itself, for work that does not come back to the event
// loop before it ends (a search through the history).
std::atomic<bool> signalled{false};

#ifdef Q_OS_UNIX
// The handler only writes a byte: everything else happens on the event loop.
int signalPipe[2] = {-1, -1};

void onStopSignal(int)
{
    signalled = true;
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(signalPipe[1], &byte, 1);
}
#elif defined(Q_OS_WIN)
BOOL WINAPI onConsoleEvent(DWORD)
{
    if (!current)
        return FALSE;
    signalled = true;
    // Runs on a thread of its own: the event loop takes it from there.
    QMetaObject::invokeMethod(current, [] { current->signalArrived(); }, Qt::QueuedConnection);
    return TRUE;
}
#endif

} // namespace

Interruption::Interruption(QObject *parent) : QObject(parent)
{
    current = this;
#ifdef Q_OS_UNIX
    if (::pipe(signalPipe) != 0)
        return;
    for (int end : signalPipe)
        ::fcntl(end, F_SETFD, FD_CLOEXEC);
    ::fcntl(signalPipe[1], F_SETFL, O_NONBLOCK);
    auto *notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, [this] {
        char byte = 0;
        if (::read(signalPipe[0], &byte, 1) == 1)
            signalArrived();
    });
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : {SIGINT, SIGTERM, SIGHUP})
        ::sigaction(signal, &action, nullptr);
#elif defined(Q_OS_WIN)
    SetConsoleCtrlHandler(onConsoleEvent, TRUE);
#endif
}

Interruption::~Interruption()
{
    current = nullptr;
}

Interruption *Interruption::instance()
{
    return current;
}

bool Interruption::requested()
{
    return signalled || (current && current->m_signals > 0);
}

void Interruption::watch(ModuleSession &session)
{
    m_sessions.append(&session);
    // What the end of an interrupted operation starts (a read-back) is ended
    // before it sends anything.
    connect(&session, &ModuleSession::finished, this, [this, watched = QPointer(&session)] {
        if (m_signals > 0 && watched && watched->isBusy())
            watched->interrupt();
    });
}

void Interruption::signalArrived()
{
    ++m_signals;
    if (m_orderlyEnd && m_signals == 1) {
        m_orderlyEnd();
        return;
    }
    m_sessions.removeAll(nullptr);
    const bool running = std::any_of(m_sessions.begin(), m_sessions.end(),
                                     [](const QPointer<ModuleSession> &session) { return session->isBusy(); });
    if (running && m_signals == 1) {
        for (const QPointer<ModuleSession> &session : m_sessions)
            session->interrupt();
        return;
    }
    // A second signal, or nothing on the line: end now; the sessions, ended
    // at once, close their ports as the program ends.
    for (const QPointer<ModuleSession> &session : m_sessions)
        session->interrupt();
    if (!running)
        failWith(QStringLiteral("Przerwano."));
    QCoreApplication::exit(ExitInterrupted);
}

} // namespace velmaro
