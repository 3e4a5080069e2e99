/*
 * Runs the built velmaro-emu as a child process and reads its behaviour back from the log file it
 * writes. start launches it with the port and log path, then waits for the ready line that names
 * the pty. stop terminates it, kills it if needed, and hands the log to keepLog. events parses
 * every log line into an EmulatorEvent. receivedCommands, commandsByModule, transcript and answers
 * are views that rebuild lines from the single-byte RX/TX events, split at each CR. The destructor
 * stops the process and prints the transcript when the current test has failed.
 */
#include "support/emulator.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QRegularExpression>
#include <QFile>
#include <QTest>
#include <QtDebug>

#include <sched.h>
#include <utility>

namespace velmaro {

namespace {

// start waits up to 10 s for the ready line; stop gives SIGTERM 5 s, then another 5 s after a
// kill.
constexpr int startTimeoutMs = 10000;
constexpr int stopTimeoutMs = 5000;

// A line with fewer than three blank-separated fields, or of an unknown kind, yields nullopt, and
// events() skips it.
std::optional<EmulatorEvent> parseEvent(const QByteArray &line)
{
    const QList<QByteArray> parts = line.split(' ');
    if (parts.size() < 3)
        return std::nullopt;
    if (parts[0] == "ANSWER") {
        // The command may hold blanks: it is everything after the third blank.
        const qsizetype commandStart = parts[0].size() + parts[1].size() + parts[2].size() + 3;
        return EmulatorEvent {EmulatorEvent::Kind::Answer, parts[1].toLongLong(), parts[2].toLongLong(),
                              line.mid(commandStart)};
    }
    // MODULE lines need exactly four fields; the third decides came or left, and the module number
    // stays as text in data.
    if (parts[0] == "MODULE" && parts.size() == 4)
        return EmulatorEvent {parts[2] == "came" ? EmulatorEvent::Kind::ModuleCame : EmulatorEvent::Kind::ModuleLeft,
                              parts[1].toLongLong(), 0, parts[3]};
    // RX and TX lines carry one byte as hex in the third field.
    const QByteArray byte = QByteArray::fromHex(parts[2]);
    if (parts[0] == "RX")
        return EmulatorEvent {EmulatorEvent::Kind::Received, parts[1].toLongLong(), 0, byte};
    if (parts[0] == "TX")
        return EmulatorEvent {EmulatorEvent::Kind::Sent, parts[1].toLongLong(), 0, byte};
    return std::nullopt;
}

// The emulator stands for hardware, which never stands still: a pause in
// its talk of a loaded machine's making would be a quiet line to the tool.
// Real-time scheduling where the machine allows it; elsewhere it runs as it is.
void scheduleAsHardware(qint64 processId)
{
    // Priority 50 under SCHED_FIFO; the call's result is ignored, so a refusal leaves the default
    // policy.
    sched_param priority{};
    priority.sched_priority = 50;
    ::sched_setscheduler(pid_t(processId), SCHED_FIFO, &priority);
}

} // namespace

Emulator::Emulator(int port, QStringList extraArguments)
    : port(port)
    , arguments(std::move(extraArguments))
{
}

Emulator::~Emulator()
{
    // Stopping first completes and keeps the log before the transcript reads it.
    stop();
    if (QTest::currentTestFailed())
        qInfo().noquote() << transcript();
}

QString Emulator::logPath() const
{
    return logFolder.filePath(QStringLiteral("velmaro-emu.log"));
}

bool Emulator::start()
{
    program.setProcessChannelMode(QProcess::SeparateChannels);
    program.start(QStringLiteral(VELMARO_BIN_DIR "/velmaro-emu"),
                  QStringList {QStringLiteral("--port"), QString::number(port), QStringLiteral("--log"), logPath()}
                      + arguments);
    scheduleAsHardware(program.processId());
    // For port 3 the ready line reads "velmaro-emu: port 3 ready at <path>", and what follows the
    // prefix becomes ptyPath().
    const QByteArray readyPrefix = "velmaro-emu: port " + QByteArray::number(port) + " ready at ";
    const QDeadlineTimer deadline(startTimeoutMs);
    // Lines other than the ready line are read and discarded. With no full line buffered, it
    // blocks for the remaining time, and a timeout or the process's end breaks out to the warning.
    while (!deadline.hasExpired()) {
        if (program.canReadLine()) {
            const QByteArray line = program.readLine().trimmed();
            if (line.startsWith(readyPrefix)) {
                pty = QString::fromLocal8Bit(line.mid(readyPrefix.size()));
                return true;
            }
        } else if (!program.waitForReadyRead(int(deadline.remainingTime()))) {
            break;
        }
    }
    qWarning() << "velmaro-emu did not get ready:" << program.errorString() << program.readAllStandardError();
    return false;
}

void Emulator::stop()
{
    // A process that has already ended still has its log kept.
    if (program.state() == QProcess::NotRunning) {
        keepLog();
        return;
    }
    program.terminate();
    if (!program.waitForFinished(stopTimeoutMs)) {
        program.kill();
        program.waitForFinished(stopTimeoutMs);
    }
    keepLog();
}

// With VELMARO_WIRE_LOG_DIR set, every run's log is kept there under the
// suite's and the test's name, so two builds' traffic can be compared.
void Emulator::keepLog()
{
    const QString folder = qEnvironmentVariable("VELMARO_WIRE_LOG_DIR");
    // logKept limits this to once per Emulator, since stop runs both when called and from the
    // destructor.
    if (logKept || folder.isEmpty() || !QFile::exists(logPath()))
        return;
    logKept = true;
    // Name is suite.function.tag, with each run of non-word characters in the tag turned into "_":
    // tag "two modules" gives "two_modules".
    const QString test = QCoreApplication::applicationName() + u'.' + QLatin1String(QTest::currentTestFunction())
        + u'.' + QString::fromLatin1(QTest::currentDataTag()).replace(QRegularExpression(QStringLiteral("\\W+")), QStringLiteral("_"));
    QDir().mkpath(folder);
    // The first unused run number is taken: with ".1.log" present, the copy goes to ".2.log".
    for (int run = 1;; ++run) {
        const QString kept = QStringLiteral("%1/%2.%3.log").arg(folder, test).arg(run);
        if (!QFile::exists(kept)) {
            QFile::copy(logPath(), kept);
            return;
        }
    }
}

QList<EmulatorEvent> Emulator::events() const
{
    QFile log(logPath());
    QList<EmulatorEvent> events;
    if (!log.open(QIODevice::ReadOnly))
        return events;
    // The whole log is read again on each call; the empty piece after the final newline fails to
    // parse and is dropped.
    for (const QByteArray &line : log.readAll().split('\n')) {
        if (const std::optional<EmulatorEvent> event = parseEvent(line))
            events << *event;
    }
    return events;
}

QList<QByteArray> Emulator::receivedCommands() const
{
    QList<QByteArray> commands;
    QByteArray command;
    for (const EmulatorEvent &event : events()) {
        if (event.kind != EmulatorEvent::Kind::Received || event.data == "\n")
            continue;
        // A CR ends a command and is not part of it; bytes after the last CR stay in command and
        // are left out.
        if (event.data == "\r") {
            commands << command;
            command.clear();
        } else {
            command += event.data;
        }
    }
    return commands;
}

QMap<int, QList<QByteArray>> Emulator::commandsByModule() const
{
    QMap<int, QList<QByteArray>> commands;
    // Starts at 1, so commands before any MODULE event belong to the first module; ModuleLeft
    // switches to 0 until the next ModuleCame.
    int onLine = 1;
    QByteArray command;
    for (const EmulatorEvent &event : events()) {
        if (event.kind == EmulatorEvent::Kind::ModuleCame || event.kind == EmulatorEvent::Kind::ModuleLeft) {
            onLine = event.kind == EmulatorEvent::Kind::ModuleCame ? event.data.toInt() : 0;
            continue;
        }
        if (event.kind != EmulatorEvent::Kind::Received || event.data == "\n")
            continue;
        if (event.data == "\r")
            commands[onLine] << std::exchange(command, QByteArray());
        else
            command += event.data;
    }
    return commands;
}

QString Emulator::transcript()
{
    QString text = QStringLiteral("velmaro-emu %1:\n").arg(program.arguments().join(u' '));
    // A line each way as soon as its CR has crossed, stamped in milliseconds.
    const auto addLine = [&text](QByteArray &line, QChar arrow, qint64 timeUs) {
        // Bytes other than alphanumerics and the listed punctuation show as %XX, so control bytes
        // stay visible on one line.
        const QByteArray shown = line.toPercentEncoding(" ,:;/.=*+-_()[]");
        // Microseconds become milliseconds right-aligned in 7 columns: 1234567 shows as "   1234".
        text += QStringLiteral("%1 %2 %3\n").arg(timeUs / 1000, 7).arg(arrow).arg(QString::fromLatin1(shown));
        line.clear();
    };
    QByteArray received;
    QByteArray sent;
    qint64 lastUs = 0;
    for (const EmulatorEvent &event : events()) {
        if (event.kind != EmulatorEvent::Kind::Received && event.kind != EmulatorEvent::Kind::Sent)
            continue;
        const bool in = event.kind == EmulatorEvent::Kind::Received;
        QByteArray &line = in ? received : sent;
        lastUs = event.timeUs;
        if (event.data == "\r")
            addLine(line, in ? u'>' : u'<', event.timeUs);
        else if (event.data != "\n")
            line += event.data;
    }
    // Unfinished lines are flushed at the last event's time, so the tail of a cut-off exchange
    // still shows.
    if (!received.isEmpty())
        addLine(received, u'>', lastUs);
    if (!sent.isEmpty())
        addLine(sent, u'<', lastUs);
    // This drains the process's pending stdout and stderr, so a second call would not show that
    // output again.
    return text + QString::fromLocal8Bit(program.readAllStandardOutput() + program.readAllStandardError());
}

QList<EmulatorEvent> Emulator::answers() const
{
    QList<EmulatorEvent> answers;
    for (const EmulatorEvent &event : events()) {
        if (event.kind == EmulatorEvent::Kind::Answer)
            answers << event;
    }
    return answers;
}

} // namespace velmaro
