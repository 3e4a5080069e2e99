/*
 * Runs the command-line port searches with ModuleFinder: listing ports, finding modules, and
 * picking the one module port for "--port auto" or for a series. Each search owns a finder
 * parented to the application. Unless quiet, the finder reports each port's result as it comes.
 * When it finishes it prints the summary, schedules its own deletion and hands itself to a
 * callback. Waiting for a series repeats the search every second, quietly, until some module
 * answers.
 */
#include "port_commands.h"

#include "module_commands.h"

#include "ports/module_finder.h"
#include "ports/port_catalog.h"
#include "line/port_names.h"

#include <QCoreApplication>
#include <QTimer>

namespace velmaro {

namespace {

// Between two searches of a series waiting for its first module.
constexpr int SearchAgainMs = 1000;

// Runs a search that lives until the program ends, telling (unless quiet)
// each result on standard error as it comes.
void runSearch(const std::function<void(const ModuleFinder &)> &done, bool quiet = false)
{
    // Parented to the application so the finder outlives this function's stack; only the
    // deleteLater in the finished handler releases it.
    auto *finder = new ModuleFinder(QCoreApplication::instance());
    if (!quiet)
        QObject::connect(finder, &ModuleFinder::portDone, finder,
                         [](const PortSearchResult &result) { printError(describeSearchResult(result)); });
    QObject::connect(finder, &ModuleFinder::finished, finder, [finder, done, quiet] {
        if (!quiet)
            printError(searchSummary(finder->results()));
        // deleteLater only deletes once control is back in the event loop, so the finder stays
        // valid for done, which takes it by reference.
        finder->deleteLater();
        done(*finder);
    });
    if (!quiet)
        printError(QStringLiteral("Szukanie modułu na portach szeregowych..."));
    finder->start(listSerialPorts());
}

void searchUntilModuleAnswers(const std::function<void(std::optional<int> port)> &done, bool quiet)
{
    runSearch([done](const ModuleFinder &finder) {
        // Only an empty result repeats the search; several answering modules end the wait too,
        // with whatever onlyModulePort gives.
        if (!finder.modulePorts().isEmpty()) {
            done(finder.onlyModulePort());
            return;
        }
        // The retry goes through the event loop rather than direct recursion, so the stack does
        // not grow, and it passes quiet as true so later rounds print nothing.
        QTimer::singleShot(SearchAgainMs, QCoreApplication::instance(),
                           [done] { searchUntilModuleAnswers(done, true); });
    }, quiet);
}

} // namespace

void listPorts(const QStringList &, const Finish &finish)
{
    for (const SerialPortEntry &port : listSerialPorts()) {
        printLine(QStringList{QString::number(port.number), port.device, port.description, portStateWord(port.state)}
                      .join(u'\t'));
    }
    finish(ExitSuccess);
}

void findModule(const QStringList &, const Finish &finish)
{
    runSearch([finish](const ModuleFinder &finder) {
        for (const PortSearchResult &result : finder.results()) {
            if (result.verdict == PortSearchResult::Verdict::Module)
                printLine(QStringList{QString::number(result.number), portDevicePath(result.number), result.detail}
                              .join(u'\t'));
        }
        // Exit 1 only when no port answered as a module.
        finish(finder.modulePorts().isEmpty() ? ExitModuleFailure : ExitSuccess);
    });
}

void searchModulePort(const std::function<void(std::optional<int> port)> &done)
{
    runSearch([done](const ModuleFinder &finder) { done(finder.onlyModulePort()); });
}

void awaitModulePort(const std::function<void(std::optional<int> port)> &done)
{
    searchUntilModuleAnswers(done, false);
}

} // namespace velmaro
