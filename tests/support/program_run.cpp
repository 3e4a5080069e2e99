#include "support/program_run.h"

#include <csignal>

namespace velmaro {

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
    if (!m_process.waitForFinished(timeoutMs)) {
        m_process.kill();
        m_process.waitForFinished();
    } else if (m_process.exitStatus() == QProcess::NormalExit) {
        run.exitCode = m_process.exitCode();
    }
    run.output = QString::fromLocal8Bit(m_process.readAllStandardOutput());
    run.errors = QString::fromLocal8Bit(m_errors + m_process.readAllStandardError());
    return run;
}

ProgramRun runProgram(const QString &path, const QStringList &arguments, const QString &workingFolder,
                      const QProcessEnvironment &environment, int timeoutMs)
{
    return StartedProgram(path, arguments, workingFolder, environment).finish(timeoutMs);
}

ProgramRun runBuiltProgram(const QString &name, const QStringList &arguments, const QString &workingFolder,
                           const QProcessEnvironment &environment, int timeoutMs)
{
    return runProgram(QStringLiteral(VELMARO_BIN_DIR "/") + name, arguments, workingFolder, environment, timeoutMs);
}

} // namespace velmaro
