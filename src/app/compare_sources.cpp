/*
 * Builds the sources the compare dialog offers, each a title and a loader that hands the dialog
 * one side, or nullopt when it could not be loaded, plus a path. There are three fixed sources,
 * followed by up to twenty of the newest history entries. The fixed loaders keep references to
 * onScreen, files and workflow, so those must outlive the returned list.
 */
#include "compare_sources.h"

#include "config/configuration.h"
#include "config/history_index.h"
#include "config/module_history.h"
#include "config/settings_document.h"
#include "operations/module_workflow.h"
#include "line/records.h"
#include "window_files.h"

namespace velmaro {

QList<CompareDialog::Source> compareSources(const Configuration &onScreen, WindowFiles &files,
                                            ModuleWorkflow &workflow, const ModuleHistory &history)
{
    using Loaded = CompareDialog::Loaded;
    QList<CompareDialog::Source> sources{
        {QStringLiteral("Ustawienia na ekranie"), [&onScreen](const Loaded &loaded) { loaded(settingsSide(onScreen.values()), QString()); }},
        {QStringLiteral("Plik ustawień..."),
         [&files](const Loaded &loaded) {
             // loaded is copied into the callback, so it can still be called after this loader has
             // returned.
             files.chooseOpenPath([loaded](const QString &path) {
                 const std::optional<ModuleConfig> settings = readFreshSettings(path);
                 // A file that cannot be read still reports its path, with nullopt in place of a
                 // side.
                 loaded(settings ? std::optional(settingsSide(*settings)) : std::nullopt, path);
             });
         }},
        {QStringLiteral("Moduł (odczyt)"),
         [&workflow](const Loaded &loaded) {
             workflow.readAside(std::nullopt, [loaded](const OperationReport &report) {
                 // Only a confirmed read gives a side; any other outcome passes nullopt.
                 loaded(report.confirmed() ? std::optional(report.readSide()) : std::nullopt, QString());
             });
         }},
    };
    constexpr int OfferedHistoryEntries = 20;
    HistoryIndex index(history.folder());
    HistoryQuery newest;
    newest.limit = OfferedHistoryEntries;
    // When the index cannot be brought up to the folder, no history entries are offered and only
    // the three fixed sources remain.
    const QList<HistoryEntry> offered = index.update() ? index.find(newest) : QList<HistoryEntry>();
    for (const HistoryEntry &entry : offered) {
        sources.append({QStringLiteral("Historia: ") + historyEntryDescription(entry),
                        [entry](const Loaded &loaded) {
                            // The entry is copied into the loader, so its content is read only
                            // when the entry is chosen; missing content gives nullopt.
                            const auto content = ModuleHistory::content(entry);
                            loaded(content ? std::optional(settingsSide(freshSettings(*content))) : std::nullopt, QString());
                        }});
    }
    return sources;
}

} // namespace velmaro
