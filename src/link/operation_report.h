#pragma once

#include <QList>
#include <QString>
#include <optional>

#include "config/module_config.h"
#include "config/module_history.h"
#include "config/settings_comparison.h"
#include "config/settings_fields.h"
#include "module_session.h"

namespace velmaro {

enum class MessageIcon { Error, Warning, Information };

// How a module operation ended, as data: the front ends show it, the
// workflow keeps it in the history; nobody has to read it back from texts.
struct OperationReport {
    ModuleSession::Outcome outcome = ModuleSession::Outcome::Confirmed;
    QString operation;  // as the trace names it
    // The closing message; empty when the operation ends without one
    // (cancelled, refused as busy, abandoned, a signal poll).
    MessageIcon icon = MessageIcon::Information;
    QString title;
    QString message;
    int receivedLines = 0;
    // Some command went out more than once: an answer was late or lost, so a
    // programming is read back before it counts as done.
    bool resent = false;
    // A programming ended after its new password went out unacknowledged: the
    // module may hold it. Settings then holds what was sent.
    bool newPasswordInDoubt = false;
    // A programming: the settings sent. A read: the settings received, also
    // when records were missing.
    std::optional<ModuleConfig> settings;
    bool pinReceived = false;  // a read: the module sent its "PIN" record

    // What a read brought, as one side of a comparison.
    ComparedSettings readSide() const { return ComparedSettings::fromModuleRead(settings.value_or(ModuleConfig()), pinReceived); }

    // Filled by the workflow.
    std::optional<HistoryEntry> kept;
    QString notKept;  // why a read or programming is not in the history

    // The read-back that followed a programming.
    struct Verification {
        ModuleSession::Outcome outcome = ModuleSession::Outcome::Confirmed;
        MessageIcon icon = MessageIcon::Information;
        QString message;                // the read-back's closing message
        QList<Difference> differences;  // complete only when the read-back was confirmed
        bool passed() const { return outcome == ModuleSession::Outcome::Confirmed && differences.isEmpty(); }
    };
    std::optional<Verification> verification;

    bool confirmed() const { return outcome == ModuleSession::Outcome::Confirmed; }
    bool hasMessage() const { return !message.isEmpty(); }
};

} // namespace velmaro
