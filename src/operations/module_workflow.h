#pragma once

#include <QDateTime>
#include <QObject>
#include <functional>
#include <memory>
#include <optional>

#include "operation_report.h"

namespace velmaro {

class Configuration;
class ModuleHistory;
class ModuleSession;
class UserInterface;

// The module operations whose result is kept, over one session: every one
// ends in one report, shown through the interface and handed to the caller.
// The history keeps what a read brought and what a programming sent; a
// programming's check reads the module back through the same session, so
// it shares the port, the trace and the busy state, and is kept as a read.
class ModuleWorkflow : public QObject {
    Q_OBJECT
public:
    using Done = std::function<void(const OperationReport &)>;

    // configuration: what a read fills and a programming sends.
    ModuleWorkflow(ModuleSession &session, Configuration &configuration, ModuleHistory &history, UserInterface &ui,
                   QObject *parent = nullptr);
    ~ModuleWorkflow() override;

    bool isBusy() const;
    // The module's settings into the configuration, which then counts as unmodified.
    void read(Done done = {});
    // The configuration, as it is now, into the module.
    void program(Done done = {});
    // Programmings from a file: its name, which the messages give as where
    // a new module password comes from; by default the window's field.
    void setNewPasswordFile(const QString &fileName);
    // Programs, then reads the module back and compares what it holds with
    // what was sent: one report, its verification attached.
    void programAndVerify(Done done = {});
    // The module's settings read into the report only, the configuration
    // untouched (comparisons). Only a failure is shown.
    void readAside(std::optional<QString> password, Done done = {});
    // Operations the history does not keep, shown and handed on the same way.
    void setClock(const QDateTime &pcTime, Done done = {});
    void readClock(Done done = {});
    void sendPin(const QString &pin, Done done = {});
    void pollSignal(Done done = {});

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace velmaro
