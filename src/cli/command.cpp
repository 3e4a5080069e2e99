/*
 * Derives the word count a command accepts and its usage line from its argument names, and writes
 * lines to standard output or error in the terminal's encoding; failWith pairs an error line with
 * the usage-or-file exit code.
 */
#include "command.h"

#include <algorithm>
#include <cstdio>

namespace velmaro {

namespace {

bool isOptional(const QString &argument) { return argument.startsWith(u'['); }

void writeLine(std::FILE *stream, const QString &text)
{
    // Each line is flushed at once, so it shows even when the stream goes to a pipe or file.
    std::fputs(terminalText(text + u'\n').constData(), stream);
    std::fflush(stream);
}

} // namespace

QByteArray terminalText(const QString &text)
{
#ifdef Q_OS_WIN
    return text.toUtf8();
#else
    return text.toLocal8Bit();
#endif
}

bool Command::acceptsArgumentCount(qsizetype count) const
{
    const qsizetype required = std::count_if(arguments.begin(), arguments.end(),
                                             [](const QString &argument) { return !isOptional(argument); });
    // An option with its value, "[--port N]", takes two words.
    qsizetype most = 0;
    // Example: {"PLIK", "[--port N|auto]"} requires 1 word and allows at most 1 + 2 = 3.
    for (const QString &argument : arguments)
        most += argument.count(u' ') + 1;
    return count >= required && count <= most;
}

QString Command::usage() const
{
    // trimmed drops the trailing space left by a command with no arguments, so "ports" gives
    // "velmaro-cli ports".
    return QStringList{QStringLiteral("velmaro-cli"), name, arguments.join(u' ')}.join(u' ').trimmed();
}

void printLine(const QString &text) { writeLine(stdout, text); }

void printError(const QString &text) { writeLine(stderr, text); }

int failWith(const QString &message)
{
    writeLine(stderr, message);
    return ExitUsageOrFileError;
}

} // namespace velmaro
