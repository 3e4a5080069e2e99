#include "setup_file.h"

#include "text_files.h"
#include "values.h"

#include <optional>

namespace velmaro {

namespace {

constexpr int FieldCount = 3;

bool isBlank(QChar c) { return c == u' ' || c == u'\t'; }

// The fields of one line: a comma ends an unquoted field, which loses the
// blanks around it; a quoted field ends at its closing quote, and what
// follows up to the next comma is dropped.
QStringList lineFields(QStringView line)
{
    QStringList fields;
    qsizetype position = 0;
    while (true) {
        while (position < line.size() && isBlank(line[position]))
            ++position;
        qsizetype comma;
        if (position < line.size() && line[position] == u'"') {
            const qsizetype closing = line.indexOf(u'"', position + 1);
            const qsizetype end = closing < 0 ? line.size() : closing;
            fields.append(line.mid(position + 1, end - position - 1).toString());
            comma = closing < 0 ? -1 : line.indexOf(u',', closing);
        } else {
            comma = line.indexOf(u',', position);
            const qsizetype end = comma < 0 ? line.size() : comma;
            fields.append(line.mid(position, end - position).trimmed().toString());
        }
        if (comma < 0)
            return fields;
        position = comma + 1;
    }
}

QStringList setupFields(const QByteArray &content)
{
    QStringList fields;
    for (const QString &line : splitLines(fromWindows1250(content))) {
        fields += lineFields(line);
        if (fields.size() >= FieldCount)
            break;
    }
    return fields.mid(0, FieldCount);
}

// A byte's value, or nothing for a number outside 0..255.
std::optional<quint8> byteValue(const QString &field)
{
    const auto value = wholeNumberWithin(leadingNumber(field), 0, 255);
    return value ? std::optional<quint8>(quint8(*value)) : std::nullopt;
}

} // namespace

SetupValues parseSetup(const QByteArray &content, SetupValues current)
{
    const QStringList fields = setupFields(content);
    if (fields.size() > 0 && !fields[0].isEmpty())
        current.portNumber = byteValue(fields[0]).value_or(current.portNumber);
    if (fields.size() > 1)
        current.signalScale = byteValue(fields[1]).value_or(current.signalScale);
    if (fields.size() > 2)
        current.manualBaseAddress = fields[2];
    return current;
}

SetupValues readSetupFile(const QString &path, SetupValues current)
{
    // Every line holds at least one field.
    const auto content = readLeadingLines(path, FieldCount);
    return content ? parseSetup(*content, current) : current;
}

QByteArray encodeSetup(const SetupValues &values)
{
    return encodeLines({QString::number(values.portNumber), QString::number(values.signalScale),
                        u'"' + values.manualBaseAddress + u'"'});
}

FileWrite writeSetupFile(const QString &path, const SetupValues &values)
{
    return writeFileAtomically(path, encodeSetup(values));
}

} // namespace velmaro
