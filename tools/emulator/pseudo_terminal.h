#pragma once

#include <QString>

namespace velmaro {

// The far end of the cable: a pseudo-terminal whose slave side the tool opens
// as a serial port. The emulator keeps a slave descriptor of its own, so the
// master never sees a hangup when the tool closes its port between operations.
class PseudoTerminal
{
public:
    PseudoTerminal() = default;
    PseudoTerminal(const PseudoTerminal &) = delete;
    PseudoTerminal &operator=(const PseudoTerminal &) = delete;
    ~PseudoTerminal();

    bool open(QString *error);
    // Pulls the cable: the tool's open port hangs up and the device disappears.
    void close();

    bool isOpen() const { return master >= 0; }
    int masterFd() const { return master; }
    // Readable when the tool has opened or closed the slave side; -1 when not watched.
    int sessionWatchFd() const { return watch; }
    QString slavePath() const { return path; }

    enum class SessionChange { None, Opened, Closed };
    // Drains the watch: what the tool last did with its port meanwhile.
    SessionChange takeSessionChange();

private:
    bool openMaster(QString *error);
    bool openSlave(QString *error);
    void watchSlave();

    int master = -1;
    int slave = -1;
    int watch = -1;
    QString path;
};

} // namespace velmaro
