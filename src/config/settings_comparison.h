#pragma once

#include <QList>
#include <QString>

#include "module_config.h"
#include "settings_fields.h"

namespace velmaro {

// One side of a comparison: settings from the screen, a file or the history,
// what a programming sent, or what a read of the module brought. Settings
// and what was sent carry the same as a module holds them once programmed
// (made by the records' rules, link/records.h), which is what a module's
// side is held against. A read never carries the access password, and the
// PIN only when the module sent its record; settings whose PIN is unknown
// ("????") have none to hold against the module's, and a programming sends
// no PIN at all.
struct ComparedSettings {
    enum class Origin { Settings, Programming, ModuleRead };
    ModuleConfig settings;
    ModuleConfig heldByModule;
    Origin origin = Origin::Settings;
    bool pinReceived = false;

    bool fromModule() const { return origin == Origin::ModuleRead; }

    static ComparedSettings fromSettings(const ModuleConfig &settings, const ModuleConfig &heldByModule)
    {
        return {settings, heldByModule, Origin::Settings, false};
    }
    static ComparedSettings sentByProgramming(const ModuleConfig &sent, const ModuleConfig &heldByModule)
    {
        return {sent, heldByModule, Origin::Programming, false};
    }
    static ComparedSettings fromModuleRead(const ModuleConfig &settings, bool pinReceived)
    {
        return {settings, settings, Origin::ModuleRead, pinReceived};
    }
};

// A field left out of a comparison, and why.
struct NotCompared {
    QString field;
    QString reason;
};

struct Comparison {
    QList<Difference> differences;
    QList<NotCompared> notCompared;
};

// The one comparison of settings, for every front end and the check after
// programming: the fields as the window names and shows them, numbers by
// value, texts exactly. The password is never compared. With the module on
// one side, the other side counts as the module holds it, and a reaction row
// the module holds no reaction for counts as free.
Comparison compareSettings(const ComparedSettings &before, const ComparedSettings &after);

// The sides of the check after programming, as its differences name them.
inline const QString SentName = QStringLiteral("wysłano");
inline const QString ModuleHoldsName = QStringLiteral("moduł zawiera");

// "Abonent 1 – Numer telefonu: A „+481”, B „+482”", with the names of the two sides.
QString differenceLine(const Difference &difference, const QString &beforeName, const QString &afterName);
// "Nie porównano: Hasło – nie jest porównywane ani pokazywane"
QString notComparedLine(const NotCompared &field);
// "Ustawienia są takie same" or "Różnice: 3".
QString comparisonSummary(const Comparison &comparison);
// After programming: "Moduł zawiera dokładnie te ustawienia", or the count of differences.
QString verificationSummary(const QList<Difference> &differences);

} // namespace velmaro
