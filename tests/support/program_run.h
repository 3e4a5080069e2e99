#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <memory>

namespace velmaro {

// What a program did when run to its end with no input. Should the test
// fail while a copy of it is still held, the run (its command, exit code,
// output and trace) is printed into the test's log.
struct ProgramRun {
    int exitCode = -1;  // -1: it crashed or hung (and was killed)
    QString output;
    QString errors;
    QString trace;  // the file given with --trace, as the run left it
    std::shared_ptr<const void> shownOnFailure;
};

// A program started with the given input (none by default) and left running,
// so that a test can act on it (a signal, as from a shell) before it waits for
// the end.
class StartedProgram {
public:
    StartedProgram(const QString &path, const QStringList &arguments, const QString &workingFolder,
                   const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment(),
                   const QByteArray &input = {});
    void signal(int number);
    // What the program has written to standard error until now.
    QString errorsSoFar();
    // Waits for the end; one that does not come is killed.
    ProgramRun finish(int timeoutMs = 60000);

private:
    QProcess m_process;
    QByteArray m_errors;
};

ProgramRun runProgram(const QString &path, const QStringList &arguments, const QString &workingFolder,
                      const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment(),
                      int timeoutMs = 60000);

// A program of build/bin, as the suite runs it: from a folder of the
// suite's own. Beside build/bin's writable setup.txt a program takes that
// folder for its own and keeps its history there, which is the user's.
QString builtProgram(const QString &name);

// A program of build/bin, run as builtProgram() gives it.
ProgramRun runBuiltProgram(const QString &name, const QStringList &arguments, const QString &workingFolder,
                           const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment(),
                           int timeoutMs = 60000);

} // namespace velmaro
