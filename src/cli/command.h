#pragma once

#include <QString>
#include <QStringList>
#include <functional>

namespace velmaro {

inline constexpr int ExitSuccess = 0;
inline constexpr int ExitUsageOrFileError = 2;

// Ends the command with its exit code; called once, at once or later.
using Finish = std::function<void(int exitCode)>;

// One command of velmaro-cli. It runs inside the event loop, so a command
// that waits for the module simply returns and calls finish when done.
struct Command {
    QString name;
    // Argument names for the help; a name in [brackets] may be left out.
    QStringList arguments;
    QString summary;
    std::function<void(const QStringList &arguments, const Finish &finish)> run;

    bool acceptsArgumentCount(qsizetype count) const;
    QString usage() const;  // "velmaro-cli new PLIK"
};

// Text as a terminal shows it: UTF-8 on Windows, whose console is switched
// to UTF-8 for the run, the locale's encoding elsewhere.
QByteArray terminalText(const QString &text);

// One line on standard output.
void printLine(const QString &text);
// One line on standard error.
void printError(const QString &text);
// The one-line message of a usage or file error, on standard error; returns
// ExitUsageOrFileError.
int failWith(const QString &message);

} // namespace velmaro
