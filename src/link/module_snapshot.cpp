/*
 * Reads the module's settings into a Configuration owned here by running a ModuleSession over it,
 * with a SnapshotInterface standing between that session and the caller's interface. The relay
 * passes status, port indicator and progress on, drops Information messages and the subscriber
 * tab, and answers the password request itself when a password was given. The session's finished
 * is re-emitted as the snapshot's own, after which settings() holds what the read brought.
 */
#include "module_snapshot.h"

#include "config/configuration.h"
#include "user_interface.h"

namespace velmaro {

namespace {

// Passes everything on but the read's closing information and the
// subscriber tab; answers the password itself when it knows it.
class SnapshotInterface : public UserInterface {
public:
    SnapshotInterface(UserInterface &ui, std::optional<QString> password) : m_ui(ui), m_password(std::move(password)) {}

    void showMessage(MessageIcon icon, const QString &title, const QString &text) override
    {
        // Every Information message is dropped, which includes a confirmed read's closing message;
        // warnings and errors still reach the caller's interface.
        if (icon != MessageIcon::Information)
            m_ui.showMessage(icon, title, text);
    }
    void setStatus(const QString &text) override { m_ui.setStatus(text); }
    void setPortIndicator(bool open) override { m_ui.setPortIndicator(open); }
    void setProgressVisible(bool visible) override { m_ui.setProgressVisible(visible); }
    void setProgressMaximum(int maximum) override { m_ui.setProgressMaximum(maximum); }
    void setProgressValue(int value) override { m_ui.setProgressValue(value); }
    void askAccessPassword(std::function<void(std::optional<QString>)> done) override
    {
        // A given password, even an empty one, is handed back at once, before this call returns;
        // only with no password is the user asked.
        if (m_password)
            done(*m_password);
        else
            m_ui.askAccessPassword(std::move(done));
    }
    void showFirstSubscriber() override {}

private:
    UserInterface &m_ui;
    std::optional<QString> m_password;
};

} // namespace

struct ModuleSnapshot::Private {
    // The session is built with references to settings and relay, so both must be declared above
    // it; it is also destroyed first.
    Private(UserInterface &ui, std::optional<QString> password) : relay(ui, std::move(password)), session(settings, relay) {}

    Configuration settings;
    SnapshotInterface relay;
    ModuleSession session;
};

ModuleSnapshot::ModuleSnapshot(UserInterface &ui, int portNumber, std::optional<QString> accessPassword, QObject *parent)
    : QObject(parent), d(std::make_unique<Private>(ui, std::move(accessPassword)))
{
    d->session.setPortNumber(portNumber);
    connect(&d->session, &ModuleSession::finished, this, &ModuleSnapshot::finished);
}

ModuleSnapshot::~ModuleSnapshot() = default;

// The session's interface is the relay, so whatever this read shows passes through its filtering.
void ModuleSnapshot::start() { d->session.readSettings(); }

const Configuration &ModuleSnapshot::settings() const { return d->settings; }

} // namespace velmaro
