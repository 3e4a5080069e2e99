/*
 * Scans the arguments left to right and answers the first information option found, so with "-h
 * -v" only the help is printed.
 */
#include "information_options.h"

#include "version.h"

#include <QByteArray>

#include <cstdio>

namespace velmaro {

std::optional<int> answerInformationOption(int argc, char *argv[], const char *program, const QString &help)
{
    for (int index = 1; index < argc; ++index) {
        const QByteArray argument(argv[index]);
        if (argument == "--version" || argument == "-v") {
            std::printf("%s %s\n", program, ProgramVersion);
            return 0;
        }
        if (argument == "--help" || argument == "-h") {
            std::fputs(help.toLocal8Bit().constData(), stdout);
            return 0;
        }
    }
    // No information option among the arguments: nothing was printed.
    return std::nullopt;
}

} // namespace velmaro
