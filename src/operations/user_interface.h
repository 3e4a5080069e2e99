#pragma once

#include <QString>
#include <functional>
#include <optional>

#include "operation_report.h"

namespace velmaro {

// How far a running operation is: records counted of those expected.
struct OperationProgress {
    int current = 0;
    int maximum = 0;
};

// Watches a running module operation for the user: busy, progress, status and
// the port; asked for the access password, handed the report at the end. The
// window shows it with widgets, velmaro-cli prints it, tests record it; how
// each says anything else is its own affair. No call may block or spin an
// event loop: a message box is opened and the call returns at once, the
// password is delivered later through its callback.
class UserInterface {
public:
    virtual ~UserInterface() = default;

    // How an operation ended: its closingMessage(), unless a front end shows more.
    virtual void showReport(const OperationReport &report) = 0;
    virtual void setStatus(const QString &text) = 0;
    // Green indicator when true, red when false.
    virtual void setPortIndicator(bool open) = 0;
    // True once an operation that counts its records has the port open, false
    // when an operation ends; progress comes only between.
    virtual void setBusy(bool busy) = 0;
    virtual void setProgress(const OperationProgress &progress) = 0;
    // The access password; nullopt when the dialog was cancelled.
    virtual void askAccessPassword(std::function<void(std::optional<QString>)> done) = 0;
};

} // namespace velmaro
