#include "fuzz_targets.h"

#include "config/configuration.h"
#include "config/help_texts.h"
#include "config/settings_file.h"
#include "config/setup_file.h"
#include "link/communication_log.h"
#include "link/dispatcher.h"
#include "link/serial_link.h"
#include "link/user_interface.h"

#include <QCoreApplication>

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
    void askAccessPassword(std::function<void(std::optional<QString>)> done) override { done(std::nullopt); }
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

} // namespace

void settingsFile(const QByteArray &bytes)
{
    Configuration configuration;
    applySettings(configuration, bytes);
    encodeSettings(configuration.values());
}

void setupFile(const QByteArray &bytes)
{
    encodeSetup(parseSetup(bytes, SetupValues{}));
}

void helpTexts(const QByteArray &bytes)
{
    parseHelpTexts(bytes);
}

void receivedBytes(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return;
    ensureApplication();
    Configuration configuration;
    CommunicationLog log;
    SilentUi ui;
    SerialLink link(log, ui);
    static constexpr OperationKind kinds[] = {OperationKind::Plain, OperationKind::Write, OperationKind::Read,
                                              OperationKind::Signal};
    const OperationKind kind = kinds[static_cast<unsigned char>(bytes.at(0)) % 4];
    link.state().operationKind = kind;
    QObject::connect(&link, &SerialLink::answerComplete, [&] {
        dispatchResponses(link, configuration, ui);
        link.state().operationKind = kind;
    });
    link.receive(bytes.mid(1));
}

} // namespace velmaro::fuzz
