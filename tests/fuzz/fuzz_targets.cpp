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

// One exchange of a module operation, as the session runs it.
struct Step {
    OperationKind kind;
    bool readsSettings = false;
};

// The operations of the session by their exchanges, in the order the
// first byte of an input picks them.
const QList<QList<Step>> Operations = {
    {{OperationKind::Plain}, {OperationKind::Plain}, {OperationKind::Plain}, {OperationKind::Write}},  // programming
    {{OperationKind::Plain}, {OperationKind::Write}},  // setting the clock, sending the PIN
    {{OperationKind::Plain}, {OperationKind::Read, true}},  // settings read
    {{OperationKind::Signal}},  // signal poll
    {{OperationKind::Read}},  // clock read
};

// The session's side of the received bytes: each complete answer is
// dispatched as the session dispatches it, then the operation moves on to
// its next exchange, or starts again once it has ended.
class SessionDriver {
public:
    explicit SessionDriver(const QList<Step> &steps) : m_steps(steps), m_link(m_log, m_ui)
    {
        QObject::connect(&m_link, &SerialLink::answerComplete, [this] { onAnswer(); });
        startOperation();
    }

    void receive(const QByteArray &bytes) { m_link.receive(bytes); }
    bool failedReadKeptSettings() const { return m_failedReadKeptSettings; }

private:
    void startOperation()
    {
        m_link.clearReceiveBuffer();
        startExchange(0);
    }

    void startExchange(int step)
    {
        m_step = step;
        CommunicationState &state = m_link.state();
        state.timeoutCount = 0;
        state.operationKind = m_steps.at(step).kind;
        m_link.receiveBuffer().startAnswer(false);
        state.exchangeState = ExchangeState::Awaiting;
    }

    void onAnswer()
    {
        if (m_steps.at(m_step).readsSettings)
            dispatchRead();
        else
            dispatchResponses(m_link, m_configuration, m_ui);

        const CommunicationState &state = m_link.state();
        if (state.timeoutCount >= SerialLink::TimeoutLimit)
            startOperation();
        else if (state.exchangeState == ExchangeState::Done)
            nextExchange();
    }

    void dispatchRead()
    {
        const QByteArray before = encodeSettings(m_configuration.values());
        if (dispatchReadAnswer(m_link, m_configuration, m_ui) != AnswerVerdict::Completed
            && encodeSettings(m_configuration.values()) != before)
            m_failedReadKeptSettings = false;
    }

    void nextExchange()
    {
        const bool last = m_step + 1 == m_steps.size() || m_steps.at(m_step).kind != OperationKind::Plain;
        if (last)
            startOperation();
        else
            startExchange(m_step + 1);
    }

    QList<Step> m_steps;
    Configuration m_configuration;
    CommunicationLog m_log;
    SilentUi m_ui;
    SerialLink m_link;
    int m_step = 0;
    bool m_failedReadKeptSettings = true;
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
    SessionDriver driver(Operations.at(static_cast<unsigned char>(bytes.at(0)) % Operations.size()));
    driver.receive(bytes.mid(1));
    return driver.failedReadKeptSettings();
}

} // namespace velmaro::fuzz
