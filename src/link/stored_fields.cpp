/*
 * Flattens the records a configuration encodes into name/value pairs: test times, two special
 * records, reaction rows, then subscribers. Each record's tab-separated fields after the tag are
 * paired by position with the field names. Also words the result of comparing two such lists.
 */
#include "stored_fields.h"

#include "config/module_config.h"
#include "records.h"

namespace velmaro {

namespace {

// The fields of a record line after its tag.
QStringList recordFields(const QString &record) { return record.split(u'\t').mid(1); }

void addRecord(QList<FieldValue> &fields, const QStringList &names, const QString &record)
{
    // value(k) yields an empty string past the record's end, so an empty record leaves every name
    // empty. Fields beyond the names are ignored.
    const QStringList values = recordFields(record);
    for (qsizetype k = 0; k < names.size(); ++k)
        fields.append({names[k], values.value(k)});
}

} // namespace

QList<FieldValue> storedFields(const ModuleConfig &config)
{
    QList<FieldValue> fields;
    for (int slot = 1; slot <= TestTimeCount; ++slot)
        addRecord(fields, {FieldName::testTime(slot)}, encodeTestTimeRecord(config, slot));
    QStringList special;
    // Pairing is positional, so this caption order must follow the field order
    // encodeSpecialRecord1 writes.
    for (const QString &caption : {FieldName::In8Mode, FieldName::In7Delayed, FieldName::In6AllDay,
                                   FieldName::LoudMode, FieldName::Out3Mode, FieldName::Out2Time,
                                   FieldName::Out3Time, FieldName::MaxEventsPerHour})
        special << FieldName::special(caption);
    addRecord(fields, special, encodeSpecialRecord1(config));
    addRecord(fields, {FieldName::special(FieldName::In5AllDay)}, encodeSpecialRecord2(config));
    for (int row = 1; row <= ReactionRowCount; ++row) {
        const QStringList names{FieldName::reaction(row, FieldName::Event), FieldName::reaction(row, FieldName::Reaction),
                                FieldName::reaction(row, FieldName::Addressee),
                                FieldName::reaction(row, FieldName::SmsText)};
        // A row that is not sent gets an empty record, so all four of its fields are empty
        // whatever the row holds.
        addRecord(fields, names, config.reaction(row).isSent() ? encodeReactionRecord(config, row) : QString());
    }
    for (int n = 1; n <= SubscriberCount; ++n) {
        const QStringList names{FieldName::subscriber(n, FieldName::PhoneNumber),
                                FieldName::subscriber(n, FieldName::Control),
                                FieldName::subscriber(n, FieldName::ClipSeconds),
                                FieldName::subscriber(n, FieldName::PauseSeconds),
                                FieldName::subscriber(n, FieldName::RepeatCount)};
        addRecord(fields, names, encodeSubscriberRecord(config, n));
    }
    return fields;
}

QString verificationSummary(const QList<Difference> &differences)
{
    // An empty list gives the exact-match text; otherwise the message carries the count of
    // differences.
    if (differences.isEmpty())
        return QStringLiteral("Moduł zawiera dokładnie te ustawienia");
    return QStringLiteral("Moduł zawiera inne ustawienia niż wysłane – różnice: %1").arg(differences.size());
}

} // namespace velmaro
