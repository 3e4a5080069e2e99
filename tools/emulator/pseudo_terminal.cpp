/*
 * Creates a pseudo-terminal master and opens its slave side itself. It sets that slave line to raw
 * 2400 baud 8N1 and watches the slave path with inotify for opens and closes by other programs.
 * open either sets up all three descriptors or closes them all. takeSessionChange reads the
 * non-blocking watch until it is empty.
 */
#include "pseudo_terminal.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/inotify.h>
#include <termios.h>
#include <unistd.h>

namespace velmaro {

namespace {

// strerror reads errno, so this must be called right after the failing call, before anything else
// can change it.
QString systemError(const char *what)
{
    return QStringLiteral("%1: %2").arg(QLatin1String(what), QString::fromLocal8Bit(std::strerror(errno)));
}

// Resetting the descriptor to -1 makes repeated close calls harmless; both the destructor and a
// failed open call close.
void closeDescriptor(int &fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

} // namespace

PseudoTerminal::~PseudoTerminal()
{
    close();
}

bool PseudoTerminal::open(QString *error)
{
    // A half-finished open, for example with the master created but the slave failing, is undone
    // here.
    if (!openMaster(error) || !openSlave(error)) {
        close();
        return false;
    }
    watchSlave();
    return true;
}

bool PseudoTerminal::openMaster(QString *error)
{
    // O_NONBLOCK keeps reads of the master from blocking. O_NOCTTY keeps the terminal from
    // becoming this process's controlling terminal.
    master = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) {
        *error = systemError("cannot create a pseudo-terminal");
        return false;
    }
    const char *name = ::ptsname(master);
    if (!name) {
        *error = systemError("cannot name the pseudo-terminal");
        return false;
    }
    path = QString::fromLocal8Bit(name);
    return true;
}

bool PseudoTerminal::openSlave(QString *error)
{
    slave = ::open(path.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    termios line {};
    if (slave < 0 || ::tcgetattr(slave, &line) != 0) {
        *error = systemError("cannot open the pseudo-terminal's slave side");
        return false;
    }
    // 2400 baud, 8 data bits, no parity, one stop bit, no processing of any byte.
    ::cfmakeraw(&line);
    // Turning off parity, the second stop bit and hardware flow control gives 8N1 with no
    // handshake. CLOCAL makes the line ignore modem status.
    line.c_cflag &= ~(PARENB | CSTOPB | CRTSCTS);
    line.c_cflag |= CS8 | CLOCAL | CREAD;
    ::cfsetispeed(&line, B2400);
    ::cfsetospeed(&line, B2400);
    if (::tcsetattr(slave, TCSANOW, &line) != 0) {
        *error = systemError("cannot set the line of the pseudo-terminal");
        return false;
    }
    return true;
}

void PseudoTerminal::watchSlave()
{
    // Without the watch the emulator still works; only the password then
    // outlives the tool's port being closed and opened again.
    watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    // The watch is added after the emulator's own slave open, so that open is never reported as a
    // session.
    if (watch >= 0 && ::inotify_add_watch(watch, path.toLocal8Bit().constData(), IN_OPEN | IN_CLOSE) < 0)
        closeDescriptor(watch);
}

PseudoTerminal::SessionChange PseudoTerminal::takeSessionChange()
{
    // Aligned so the buffer can be cast to inotify_event.
    alignas(inotify_event) char events[4096];
    SessionChange change = SessionChange::None;
    ssize_t count = 0;
    // Reads until the non-blocking watch has nothing left, which makes read return -1. With no
    // watch (-1), the read fails at once and None is returned.
    while ((count = ::read(watch, events, sizeof events)) > 0) {
        for (ssize_t at = 0; at + ssize_t(sizeof(inotify_event)) <= count;) {
            const auto *event = reinterpret_cast<const inotify_event *>(events + at);
            // Only the last event counts: an open followed by a close in one drain reports Closed.
            change = (event->mask & IN_CLOSE) ? SessionChange::Closed : SessionChange::Opened;
            // Each event header is followed by len bytes of name, which are skipped to reach the
            // next event.
            at += ssize_t(sizeof(inotify_event)) + event->len;
        }
    }
    return change;
}

void PseudoTerminal::close()
{
    closeDescriptor(watch);
    closeDescriptor(slave);
    closeDescriptor(master);
}

} // namespace velmaro
