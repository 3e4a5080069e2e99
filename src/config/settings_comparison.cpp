/*
 * Builds the one comparison of two settings sides in three steps. fieldsLeftOut decides which
 * fields cannot be compared and why: the password always, the PIN in several cases. comparedFields
 * turns each side into readable fields without those. differences pairs the two lists. When either
 * side is a module read, both sides are taken as the module would hold them, with the rows it is
 * not sent emptied. The remaining functions only format the result as lines and summaries.
 */
#include "settings_comparison.h"

#include "text_files.h"

#include <algorithm>

namespace velmaro {

namespace {

const QString PasswordReason = QStringLiteral("hasła nie porównuje się ani nie pokazuje");
const QString ModulePasswordReason = QStringLiteral("moduł go nie odsyła");
const QString PinReason = QStringLiteral("moduł nie przysłał PIN-u");
const QString UnknownPinReason = QStringLiteral("w ustawieniach PIN nieznany („????”)");
const QString UnsentPinReason = QStringLiteral("programowanie nie wysyła PIN-u");
const QString OtherPinNote = QStringLiteral("; moduł ma inny PIN – ustawia go „Prześlij PIN”");

bool involvesModule(const ComparedSettings &before, const ComparedSettings &after)
{
    return before.fromModule() || after.fromModule();
}

// Rows the module is not sent become default entries, so leftover text in an unsent row cannot
// show up as a difference against a module that holds nothing there.
ModuleConfig withFreeRowsEmpty(ModuleConfig settings)
{
    for (ReactionEntry &entry : settings.reactions) {
        if (!entry.isSent())
            entry = ReactionEntry();
    }
    return settings;
}

// A side as the comparison holds it: against the module, what the module holds.
ModuleConfig comparedSettings(const ComparedSettings &side, bool withModule)
{
    // For a module read heldByModule equals settings, so only the settings and programming sides
    // change here.
    return withModule ? withFreeRowsEmpty(side.heldByModule) : side.settings;
}

bool pinKnown(const ComparedSettings &side)
{
    // Known means anything other than a default ModuleConfig's PIN, which is what settings hold
    // when their PIN is unknown.
    return side.settings.simPin != ModuleConfig().simPin;
}

// Why a programming's check leaves the PIN out, and whether the module's differs.
QString unsentPinReason(const ComparedSettings &sent, const ComparedSettings &module)
{
    // The note is added only when all three hold: the module sent its PIN, the sent side's PIN is
    // known, and what the module would hold from it differs from the module's own.
    const bool differs = module.pinReceived && pinKnown(sent) && sent.heldByModule.simPin != module.settings.simPin;
    return UnsentPinReason + (differs ? OtherPinNote : QString());
}

QList<NotCompared> fieldsLeftOut(const ComparedSettings &before, const ComparedSettings &after)
{
    // The password is always left out; only its reason changes with whether the module is one of
    // the sides.
    QList<NotCompared> left{
        {FieldName::modulePassword(), involvesModule(before, after) ? ModulePasswordReason : PasswordReason}};
    const auto sent = [](const ComparedSettings &side) { return side.origin == ComparedSettings::Origin::Programming; };
    const auto withoutPin = [](const ComparedSettings &side) { return side.fromModule() && !side.pinReceived; };
    // Against the module, settings that know no PIN say nothing about the SIM's.
    const auto unknownPin = [](const ComparedSettings &side, const ComparedSettings &other) {
        return other.fromModule() && !side.fromModule() && !pinKnown(side);
    };
    // At most one PIN entry is added, checked in order: a programming on either side wins over a
    // read without PIN, which wins over an unknown PIN held against the module.
    if (sent(before) || sent(after))
        left.append({FieldName::simPin(), sent(before) ? unsentPinReason(before, after) : unsentPinReason(after, before)});
    else if (withoutPin(before) || withoutPin(after))
        left.append({FieldName::simPin(), PinReason});
    else if (unknownPin(before, after) || unknownPin(after, before))
        left.append({FieldName::simPin(), UnknownPinReason});
    return left;
}

QList<FieldValue> comparedFields(const ComparedSettings &side, bool withModule, const QList<NotCompared> &leftOut)
{
    QList<FieldValue> fields = readableFields(comparedSettings(side, withModule));
    // The same names are removed from both sides and both lists come from readableFields, so they
    // keep the same length and order for the position-by-position pairing in differences.
    fields.removeIf([&leftOut](const FieldValue &field) {
        return std::any_of(leftOut.begin(), leftOut.end(),
                           [&field](const NotCompared &left) { return left.field == field.field; });
    });
    return fields;
}

} // namespace

Comparison compareSettings(const ComparedSettings &before, const ComparedSettings &after)
{
    const bool withModule = involvesModule(before, after);
    Comparison comparison;
    comparison.notCompared = fieldsLeftOut(before, after);
    comparison.differences = differences(comparedFields(before, withModule, comparison.notCompared),
                                         comparedFields(after, withModule, comparison.notCompared));
    return comparison;
}

QString differenceLine(const Difference &difference, const QString &beforeName, const QString &afterName)
{
    return QStringLiteral("%1: %2 %3, %4 %5")
        .arg(difference.field, beforeName, quoted(difference.before), afterName, quoted(difference.after));
}

QString notComparedLine(const NotCompared &field)
{
    return QStringLiteral("Nie porównano: %1 – %2").arg(field.field, field.reason);
}

QString comparisonSummary(const Comparison &comparison)
{
    return comparison.differences.isEmpty() ? QStringLiteral("Ustawienia są takie same")
                                            : QStringLiteral("Różnice: %1").arg(comparison.differences.size());
}

QString verificationSummary(const QList<Difference> &differences)
{
    if (differences.isEmpty())
        return QStringLiteral("Moduł zawiera dokładnie te ustawienia");
    return QStringLiteral("Moduł zawiera inne ustawienia niż wysłane – różnice: %1").arg(differences.size());
}

} // namespace velmaro
