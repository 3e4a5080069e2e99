#include "support/program_run.h"

#include <QProcess>

namespace velmaro {

ProgramRun runBuiltProgram(const QString &name, const QStringList &arguments, const QString &workingFolder,
                           const QProcessEnvironment &environment, int timeoutMs)
{
    QProcess program;
    program.setWorkingDirectory(workingFolder);
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(VELMARO_BIN_DIR "/") + name, arguments);
    program.closeWriteChannel();
    ProgramRun run;
    if (!program.waitForFinished(timeoutMs)) {
        program.kill();
        program.waitForFinished();
    } else if (program.exitStatus() == QProcess::NormalExit) {
        run.exitCode = program.exitCode();
    }
    run.output = QString::fromLocal8Bit(program.readAllStandardOutput());
    run.errors = QString::fromLocal8Bit(program.readAllStandardError());
    return run;
}

} // namespace velmaro
