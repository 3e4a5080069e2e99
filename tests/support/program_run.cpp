#include "support/program_run.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTest>
#include <QtDebug>

#include <csignal>
#include <unistd.h>

namespace velmaro {

namespace {

// The file a run was told to write its trace into; empty when none.
QString tracePath(const QStringList &arguments)
{
    const qsizetype option = arguments.indexOf(QStringLiteral("--trace"));
    return option >= 0 && option + 1 < arguments.size() ? arguments.at(option + 1) : QString();
}

QString textOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

QString described(const QProcess &process, const ProgramRun &run)
{
    QString text = QStringLiteral("%1 %2\nexit code %3\n")
                       .arg(process.program(), process.arguments().join(u' '))
                       .arg(run.exitCode);
    text += QStringLiteral("--- output:\n") + run.output + QStringLiteral("--- errors:\n") + run.errors;
    if (!tracePath(process.arguments()).isEmpty())
        text += QStringLiteral("--- trace:\n") + run.trace;
    return text;
}

// Prints the text into the test's log if the test has failed by the time
// the last holder lets go.
std::shared_ptr<const void> printedOnFailure(QString text)
{
    return std::shared_ptr<const void>(nullptr, [text = std::move(text)](const void *) {
        if (QTest::currentTestFailed())
            qInfo().noquote() << text;
    });
}

} // namespace

StartedProgram::StartedProgram(const QString &path, const QStringList &arguments, const QString &workingFolder,
                               const QProcessEnvironment &environment, const QByteArray &input)
{
    m_process.setWorkingDirectory(workingFolder);
    m_process.setProcessEnvironment(environment);
    m_process.start(path, arguments);
    m_process.write(input);
    m_process.closeWriteChannel();
    m_process.waitForStarted();
}

void StartedProgram::signal(int number)
{
    ::kill(pid_t(m_process.processId()), number);
}

QString StartedProgram::errorsSoFar()
{
    m_errors += m_process.readAllStandardError();
    return QString::fromLocal8Bit(m_errors);
}

ProgramRun StartedProgram::finish(int timeoutMs)
{
    ProgramRun run;
    // One that ended while the caller's events ran is finished already: waitForFinished() would say it was not.
    if (m_process.state() != QProcess::NotRunning && !m_process.waitForFinished(timeoutMs)) {
        m_process.kill();
        m_process.waitForFinished();
    } else if (m_process.exitStatus() == QProcess::NormalExit) {
        run.exitCode = m_process.exitCode();
    }
    run.output = QString::fromLocal8Bit(m_process.readAllStandardOutput());
    run.errors = QString::fromLocal8Bit(m_errors + m_process.readAllStandardError());
    if (const QString path = tracePath(m_process.arguments()); !path.isEmpty())
        run.trace = textOf(path);
    run.shownOnFailure = printedOnFailure(described(m_process, run));
    return run;
}

ProgramRun runProgram(const QString &path, const QStringList &arguments, const QString &workingFolder,
                      const QProcessEnvironment &environment, int timeoutMs)
{
    return StartedProgram(path, arguments, workingFolder, environment).finish(timeoutMs);
}

// A hard link: the program as built, at no cost, yet in a folder of its own.
QString builtProgram(const QString &name)
{
    const QString folder = QStringLiteral(VELMARO_SUITE_HOMES "/%1/bin").arg(QCoreApplication::applicationName());
    const QString program = folder + u'/' + name;
    const QString built = QStringLiteral(VELMARO_BIN_DIR "/") + name;
    QDir().mkpath(folder);
    QFile::remove(program);  // an earlier build's
    if (::link(QFile::encodeName(built).constData(), QFile::encodeName(program).constData()) != 0)
        QFile::copy(built, program);
    return program;
}

ProgramRun runBuiltProgram(const QString &name, const QStringList &arguments, const QString &workingFolder,
                           const QProcessEnvironment &environment, int timeoutMs)
{
    return runProgram(builtProgram(name), arguments, workingFolder, environment, timeoutMs);
}

} // namespace velmaro
