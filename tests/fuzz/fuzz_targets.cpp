#include "fuzz_targets.h"

#include "config/configuration.h"
#include "config/help_texts.h"
#include "config/settings_file.h"
#include "config/setup_file.h"
#include "operations/module_session.h"
#include "operations/operation_scripts.h"
#include "operations/user_interface.h"
#include "support/scripted_line.h"

#include <QCoreApplication>
#include <QList>

namespace velmaro::fuzz {

namespace {

class SilentUi : public UserInterface {
public:
    void showReport(const OperationReport &) override {}
    void setStatus(const QString &) override {}
    void setPortIndicator(bool) override {}
    void setBusy(bool) override {}
    void setProgress(const OperationProgress &) override {}
    void askAccessPassword(std::function<void(std::optional<QString>)> done) override { done(QStringLiteral("1234")); }
};

// Timers and the serial port want an application object.
void ensureApplication()
{
    static int argc = 1;
    static char name[] = "fuzz";
    static char *argv[] = {name, nullptr};
    if (!QCoreApplication::instance())
        new QCoreApplication(argc, argv);
}

using Operation = OperationScript (*)();

// The session's operations, in the order the first byte of an input picks them.
const QList<Operation> Operations = {
    [] { return programmingScript(Configuration().values()); },
    [] { return clockSettingScript(QDateTime::currentDateTime()); },
    [] { return pinScript(QStringLiteral("1234")); },
    settingsReadScript,
    signalPollScript,
    clockReadScript,
};

} // namespace

bool settingsFile(const QByteArray &bytes)
{
    Configuration loaded;
    applySettings(loaded, bytes);
    const QByteArray saved = encodeSettings(loaded.values());
    Configuration reloaded;
    applySettings(reloaded, saved);
    return encodeSettings(reloaded.values()) == saved;
}

bool setupFile(const QByteArray &bytes)
{
    const SetupValues read = parseSetup(bytes, SetupValues{});
    const SetupValues again = parseSetup(encodeSetup(read), SetupValues{});
    // The file cannot quote a double quote inside the quoted address.
    const bool addressKept =
        again.manualBaseAddress == read.manualBaseAddress || read.manualBaseAddress.contains(u'"');
    return again.portNumber == read.portNumber && again.signalScale == read.signalScale && addressKept;
}

bool helpTexts(const QByteArray &bytes)
{
    parseHelpTexts(bytes);
    return true;
}

bool receivedBytes(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return true;
    ensureApplication();
    // The module answers every command with the rest of the input; the
    // operation runs to its end on a clock that needs no waiting.
    ManualClock clock;
    ScriptedDevice device(clock, [answer = bytes.mid(1)](const QByteArray &, int) {
        return std::optional(ScriptedDevice::Answer{answer});
    });
    SilentUi ui;
    ModuleSession session(ui, device, clock);
    std::optional<OperationReport> report;
    QObject::connect(&session, &ModuleSession::finished, [&](const OperationReport &ended) { report = ended; });
    session.run(Operations.at(static_cast<unsigned char>(bytes.at(0)) % Operations.size())());
    clock.runUntil([&] { return report.has_value(); });
    // Only a read that ended with an answer brings settings.
    const bool answered = report && (report->outcome == Outcome::Confirmed || report->outcome == Outcome::Incomplete);
    return answered || !report || !report->settingsRecords;
}

} // namespace velmaro::fuzz
