#pragma once

#include <QObject>
#include <memory>
#include <optional>

#include "module_session.h"

namespace velmaro {

class Configuration;
class UserInterface;

// Reads the module's settings into a configuration of its own, leaving the
// one on screen alone: for checking what the module holds after programming
// and for comparing it with anything else. What the read shows goes to the
// given interface, except its closing message, which the caller replaces
// with its own result; the access password is the one given, or asked for.
class ModuleSnapshot : public QObject {
    Q_OBJECT
public:
    ModuleSnapshot(UserInterface &ui, int portNumber, std::optional<QString> accessPassword,
                   QObject *parent = nullptr);
    ~ModuleSnapshot() override;

    void start();
    // What the module sent; complete once finished(Confirmed) came.
    const Configuration &settings() const;

signals:
    void finished(velmaro::ModuleSession::Outcome outcome);

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace velmaro
