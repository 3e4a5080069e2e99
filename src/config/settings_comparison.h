#pragma once

#include <QList>
#include <QString>

#include "module_config.h"
#include "settings_fields.h"

namespace velmaro {

// One side of a comparison: settings from the screen, a file or the history,
// or what a read of the module brought. A read never carries the access
// password, and the PIN only when the module sent its record; settings
// whose PIN is unknown ("????") have none to hold against the module's.
struct ComparedSettings {
    ModuleConfig settings;
    bool fromModule = false;
    bool pinReceived = false;

    static ComparedSettings fromSettings(const ModuleConfig &settings) { return {settings, false, false}; }
    static ComparedSettings fromModuleRead(const ModuleConfig &settings, bool pinReceived)
    {
        return {settings, true, pinReceived};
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
// one side, a reaction row that programming skips counts as free, as the
// module holds nothing for it.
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
