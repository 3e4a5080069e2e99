/*
 * Runs the history command: options are parsed, the team folder is optionally set and waiting
 * entries published, the history index is brought up to date, and the matching entries are printed
 * one per line. The index update and the printing loop both poll Interruption::requested, since
 * neither returns to the event loop. publishToTheTeam sends waiting entries as other commands end,
 * printing only what still waits.
 */
#include "history_commands.h"

#include "interruption.h"

#include "config/file_locations.h"
#include "config/history_index.h"
#include "config/history_search.h"
#include "config/module_history.h"
#include "config/team_folder.h"

#include <QCommandLineParser>

namespace velmaro {

namespace {

const QString Usage = QStringLiteral("velmaro-cli history [--find TEKST] [--series NAZWA] [--since DATA] [--until DATA] "
                                     "[--team-folder FOLDER] [--sync]");

// What the team-folder setting says once.
const QString PasswordsTravel = QStringLiteral(
    "Wpisy historii trafiają do folderu zespołu razem z hasłami i PIN-ami modułów, aby następny instalator mógł "
    "obsłużyć moduł; lokalne pliki historii pozostają tylko dla Ciebie.");

// Nothing is printed when nothing waits. A problem text gets a closing full stop, and trimming
// drops the leading space left when there is no problem.
void sayWhatWaits(const TeamFolder::Published &published)
{
    if (published.waiting == 0)
        return;
    QString problem = published.problem;
    if (!problem.isEmpty() && !problem.endsWith(u'.'))
        problem += u'.';
    printError(QStringLiteral("%1 Czeka na wysłanie: %2.").arg(problem).arg(published.waiting).trimmed());
}

// "2026-05-04"; an empty value is no limit.
std::optional<QDate> dateOption(const QCommandLineParser &parser, const QCommandLineOption &option)
{
    // An empty value gives an invalid QDate, meaning no limit; only a value that is set but not
    // ISO yyyy-MM-dd gives nullopt, which the caller turns into a usage error.
    const QString value = parser.value(option);
    if (value.isEmpty())
        return QDate();
    const QDate date = QDate::fromString(value, Qt::ISODate);
    return date.isValid() ? std::optional(date) : std::nullopt;
}

int interrupted()
{
    printError(QStringLiteral("Przerwano."));
    return ExitInterrupted;
}

} // namespace

void listHistory(const QStringList &arguments, const Finish &finish)
{
    QCommandLineParser parser;
    const QCommandLineOption find(QStringLiteral("find"), QString(), QStringLiteral("TEKST"));
    const QCommandLineOption series(QStringLiteral("series"), QString(), QStringLiteral("NAZWA"));
    const QCommandLineOption since(QStringLiteral("since"), QString(), QStringLiteral("DATA"));
    const QCommandLineOption until(QStringLiteral("until"), QString(), QStringLiteral("DATA"));
    const QCommandLineOption teamFolder(QStringLiteral("team-folder"), QString(), QStringLiteral("FOLDER"));
    const QCommandLineOption sync(QStringLiteral("sync"));
    parser.addOptions({find, series, since, until, teamFolder, sync});
    // QCommandLineParser takes the program name as its first word, so one is put in front; any
    // positional word is an error.
    if (!parser.parse(QStringList{QStringLiteral("velmaro-cli")} + arguments) || !parser.positionalArguments().isEmpty()) {
        finish(failWith(QStringLiteral("Błędne argumenty; użycie: ") + Usage));
        return;
    }
    const auto from = dateOption(parser, since);
    const auto to = dateOption(parser, until);
    if (!from || !to) {
        finish(failWith(QStringLiteral("Data jak 2026-05-04 (rok-miesiąc-dzień); użycie: ") + Usage));
        return;
    }
    const ModuleHistory history;
    // The folder is stored before TeamFolder::configured reads it back, so --team-folder with
    // --sync in one run syncs to the new folder; an empty value is stored too, but the password
    // warning is shown only for a non-empty one.
    if (parser.isSet(teamFolder)) {
        if (!FileLocations::ofThisProgram().setTeamFolder(parser.value(teamFolder))) {
            finish(failWith(QStringLiteral("Nie można zapisać ustawienia historii!")));
            return;
        }
        if (!parser.value(teamFolder).isEmpty())
            printError(PasswordsTravel);
    }
    const QString team = TeamFolder::configured();
    if (parser.isSet(sync) && team.isEmpty()) {
        finish(failWith(QStringLiteral("Nie ustawiono folderu zespołu (velmaro-cli history --team-folder FOLDER).")));
        return;
    }
    std::optional<TeamFolder::Published> published;
    if (parser.isSet(sync) && !team.isEmpty()) {
        published = TeamFolder(team, history.folder()).publish();
        printError(QStringLiteral("Wysłano do folderu zespołu: %1.").arg(published->sent));
        sayWhatWaits(*published);
    }
    HistoryIndex index(history.folder(), team);
    bool announced = false;
    // The progress callback announces a long build once, at 1000 entries or more, and returning
    // false stops the update when a signal came.
    const bool ready = index.update([&announced](int, int total) {
        if (!announced && total >= 1000) {
            printError(QStringLiteral("Budowanie indeksu historii (wpisy: %1)...").arg(total));
            announced = true;
        }
        return !Interruption::requested();
    });
    // This is checked before ready, so an update cut short by a signal exits 130 rather than as a
    // failed search.
    if (Interruption::requested()) {
        finish(interrupted());
        return;
    }
    if (!ready) {
        finish(failWith(QStringLiteral("Nie można przeszukać historii w %1.").arg(history.folder())));
        return;
    }
    // Setting the folder or syncing lists nothing; the exit code is 1 only when a sync left
    // entries waiting.
    if (parser.isSet(sync) || parser.isSet(teamFolder)) {
        finish(published && published->waiting > 0 ? 1 : ExitSuccess);
        return;
    }
    const QList<HistoryEntry> found = index.find({parser.value(find), parser.value(series), *from, *to});
    for (const HistoryEntry &entry : found) {
        // Checked for each line, because this loop does not return to the event loop before it
        // ends.
        if (Interruption::requested()) {
            finish(interrupted());
            return;
        }
        printLine(historyLine(entry));
    }
    finish(found.isEmpty() ? 1 : ExitSuccess);
}

void publishToTheTeam()
{
    // Publishes from the default history folder; nothing is printed when no team folder is set or
    // nothing waits.
    const QString team = TeamFolder::configured();
    if (!team.isEmpty())
        sayWhatWaits(TeamFolder(team, ModuleHistory::defaultFolder()).publish());
}

} // namespace velmaro
