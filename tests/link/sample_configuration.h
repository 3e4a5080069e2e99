#pragma once

#include "config/configuration.h"
#include "line/records.h"

#include <QList>

namespace velmaro {

// Settings away from the defaults in every part; reaction rows 3 and 10 are
// filled, the SMS text of row 3 needs Windows-1250.
inline void fillSample(Configuration &configuration)
{
    configuration.edit([](ModuleConfig &values) {
        values.testTimes[0] = {1, QStringLiteral("07:30:00")};
        values.testTimes[4] = {1, QStringLiteral("23:05:00")};
        values.special.out2Time = QStringLiteral("120");
        values.special.in8Mode = 2;
        values.subscriber(1).phoneNumber = QStringLiteral("+48601234567");
        values.subscriber(1).options = QStringLiteral("00000001");
        values.subscriber(8).clipSeconds = QStringLiteral("45");
        values.simPin = QStringLiteral("4321");
    });
    configuration.chooseEvent(3, 2);
    configuration.chooseReaction(3, 3);
    configuration.chooseAddressee(3, 0, subscriberLabel(1, QStringLiteral("+48601234567")));
    configuration.editSmsText(3, QStringLiteral("Alarm wejście źródło"));
    configuration.chooseEvent(10, 5);
    configuration.chooseReaction(10, 1);
}

// The commands programming puts on the line for these values, without their
// CR, when the module accepts everything and the given reaction rows are sent.
inline QList<QByteArray> programmingSequence(const ModuleConfig &values, const QList<int> &rows,
                                             const QString &accessPassword = QStringLiteral("1234"))
{
    QList<QByteArray> commands{encodeWireText(passwordCommand(accessPassword)), "CLEAR"};
    for (int slot = 1; slot <= TestTimeCount; ++slot)
        commands << encodeWireText(encodeTestTimeRecord(values, slot));
    commands << encodeWireText(encodeSpecialRecord1(values)) << encodeWireText(encodeSpecialRecord2(values));
    for (int row : rows)
        commands << encodeWireText(encodeReactionRecord(values, row));
    for (int number = 1; number <= SubscriberCount; ++number)
        commands << encodeWireText(encodeSubscriberRecord(values, number));
    if (!values.modulePassword.isEmpty())
        commands << encodeWireText(newPasswordCommand(values.modulePassword));
    return commands;
}

// The module's answer to "GET" for these values: every record of a whole
// read, the PIN it holds, then "OK".
inline QByteArray settingsAnswer(const ModuleConfig &values)
{
    QStringList lines;
    for (int number = 1; number <= SubscriberCount; ++number)
        lines << encodeSubscriberRecord(values, number);
    for (int row = 1; row <= ReactionRowCount; ++row)
        lines << encodeReactionRecord(values, row);
    for (int slot = 1; slot <= TestTimeCount; ++slot)
        lines << encodeTestTimeRecord(values, slot);
    lines << encodeSpecialRecord1(values) << QStringLiteral("PIN\t") + values.simPin << QStringLiteral("OK");
    return encodeWireText(lines.join(u'\r') + u'\r');
}

} // namespace velmaro
