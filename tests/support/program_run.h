#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace velmaro {

// What a program of build/bin did when run to its end with no input.
struct ProgramRun {
    int exitCode = -1;  // -1: it crashed or hung (and was killed)
    QString output;
    QString errors;
};

ProgramRun runBuiltProgram(const QString &name, const QStringList &arguments, const QString &workingFolder,
                           const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment(),
                           int timeoutMs = 60000);

} // namespace velmaro
