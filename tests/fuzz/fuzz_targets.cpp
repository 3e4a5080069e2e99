#include "fuzz_targets.h"

#include "config/configuration.h"
#include "config/help_texts.h"
#include "config/settings_file.h"
#include "config/setup_file.h"
#include "link/module_session.h"
#include "link/user_interface.h"
#include "support/scripted_line.h"

#include <QCoreApplication>
#include <QList>

namespace velmaro::fuzz {

namespace {

class SilentUi : public UserInterface {
public:
    void showMessage(MessageIcon, const QString &, const QString &) override {}
    void setStatus(const QString &) override {}
    void setPortIndicator(bool) override {}
    void setProgressVisible(bool) override {}
    void setProgressMaximum(int) override {}
    void setProgressValue(int) override {}
    void askAccessPassword(std::function<void(std::optional<QString>)> done) override { done(QStringLiteral("1234")); }
    void showFirstSubscriber() override {}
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

using Operation = void (*)(ModuleSession &);

// The session's operations, in the order the first byte of an input picks them.
const QList<Operation> Operations = {
    [](ModuleSession &session) { session.programModule(); },
    [](ModuleSession &session) { session.setModuleClock(); },
    [](ModuleSession &session) { session.sendPin(QStringLiteral("1234")); },
    [](ModuleSession &session) { session.readSettings(); },
    [](ModuleSession &session) { session.pollSignal(); },
    [](ModuleSession &session) { session.readModuleClock(); },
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
    Configuration configuration;
    const QByteArray before = encodeSettings(configuration.values());
    ModuleSession session(configuration, ui, device, clock);
    std::optional<ModuleSession::Outcome> outcome;
    QObject::connect(&session, &ModuleSession::finished, [&](const OperationReport &ended) { outcome = ended.outcome; });
    Operations.at(static_cast<unsigned char>(bytes.at(0)) % Operations.size())(session);
    clock.runUntil([&] { return outcome.has_value(); });
    // Only a read that ended with an answer changes the settings.
    const bool answered = outcome == ModuleSession::Outcome::Confirmed || outcome == ModuleSession::Outcome::Incomplete;
    return answered || encodeSettings(configuration.values()) == before;
}

} // namespace velmaro::fuzz
