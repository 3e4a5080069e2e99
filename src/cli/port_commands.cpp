#include "port_commands.h"

#include "module_commands.h"

#include "link/module_finder.h"
#include "link/port_catalog.h"
#include "link/port_names.h"

#include <QCoreApplication>

namespace velmaro {

namespace {

// Runs a search that lives until the program ends, telling each result on
// standard error as it comes.
void runSearch(const std::function<void(const ModuleFinder &)> &done)
{
    auto *finder = new ModuleFinder(QCoreApplication::instance());
    QObject::connect(finder, &ModuleFinder::portDone, finder,
                     [](const PortSearchResult &result) { printError(describeSearchResult(result)); });
    QObject::connect(finder, &ModuleFinder::finished, finder, [finder, done] {
        printError(searchSummary(finder->results()));
        done(*finder);
    });
    printError(QStringLiteral("Szukanie modułu na portach szeregowych..."));
    finder->start(listSerialPorts());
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
        finish(finder.modulePorts().isEmpty() ? ExitModuleFailure : ExitSuccess);
    });
}

void searchModulePort(const std::function<void(std::optional<int> port)> &done)
{
    runSearch([done](const ModuleFinder &finder) { done(finder.onlyModulePort()); });
}

} // namespace velmaro
