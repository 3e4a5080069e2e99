#include "history_commands.h"

#include "config/history_search.h"
#include "config/module_history.h"

#include <QCommandLineParser>

namespace velmaro {

void listHistory(const QStringList &arguments, const Finish &finish)
{
    QCommandLineParser parser;
    const QCommandLineOption find(QStringLiteral("find"), QString(), QStringLiteral("TEKST"));
    const QCommandLineOption series(QStringLiteral("series"), QString(), QStringLiteral("NAZWA"));
    parser.addOption(find);
    parser.addOption(series);
    if (!parser.parse(QStringList{QStringLiteral("velmaro-cli")} + arguments) || !parser.positionalArguments().isEmpty()) {
        finish(failWith(QStringLiteral("Błędne argumenty; użycie: velmaro-cli history [--find TEKST] [--series NAZWA]")));
        return;
    }
    const ModuleHistory history;
    const QList<HistoryEntry> found = HistorySearch(history).find(parser.value(find), parser.value(series));
    for (const HistoryEntry &entry : found)
        printLine(historyLine(entry));
    finish(found.isEmpty() ? 1 : ExitSuccess);
}

} // namespace velmaro
