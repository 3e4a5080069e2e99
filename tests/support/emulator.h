#pragma once

#include <QList>
#include <QMap>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

namespace velmaro {

// One line of the emulator's log.
struct EmulatorEvent
{
    enum class Kind { Received, Sent, Answer, ModuleCame, ModuleLeft };

    Kind kind;
    qint64 timeUs;    // Received/Sent: when; Answer: the command's CR
    qint64 endUs = 0; // Answer: the last byte of the answer
    QByteArray data;  // Received/Sent: the byte; Answer: the command; Module*: its number
};

// velmaro-emu from the build, run on a port of the current ports folder
// (see PortsFolder) and always logging into a file of its own. Should the
// test fail, its transcript goes into the test's log when it goes.
class Emulator
{
public:
    explicit Emulator(int port, QStringList extraArguments = {});
    ~Emulator();
    Emulator(const Emulator &) = delete;
    Emulator &operator=(const Emulator &) = delete;

    // Starts the program and waits for its ready line; false (with a warning
    // naming the reason) when it does not come.
    bool start();
    // SIGTERM, then waits for the end; the log is complete afterwards.
    void stop();

    QString ptyPath() const { return pty; }
    QString logPath() const;
    QProcess &process() { return program; }

    QList<EmulatorEvent> events() const;
    // The bytes received, split at CR (LF dropped, as the module does); an
    // unfinished last command is left out.
    QList<QByteArray> receivedCommands() const;
    QList<EmulatorEvent> answers() const;
    // A series' modules (numbered from 1) with the commands each received
    // while on the line; what came while the line was empty is under 0.
    QMap<int, QList<QByteArray>> commandsByModule() const;
    // What crossed the line, a line of text each way at a time, with the
    // emulator's own messages: for a failing test's log.
    QString transcript();

private:
    void keepLog();

    int port;
    QStringList arguments;
    QTemporaryDir logFolder;
    QProcess program;
    QString pty;
    bool logKept = false;
};

} // namespace velmaro
