#include "configuration.h"

#include "code_tables.h"
#include "values.h"

namespace velmaro {

namespace {

bool isDeleted(const ReactionEntry &entry)
{
    return entry.eventCode.isEmpty() || entry.eventCode == u"X";
}

} // namespace

Configuration::Configuration(QObject *parent) : QObject(parent) {}

void Configuration::edit(const std::function<void(ModuleConfig &)> &change)
{
    change(m_values);
    emit changed();
}

void Configuration::resetToDefaults()
{
    ModuleConfig defaults;
    defaults.modulePassword = m_values.modulePassword;
    defaults.special.in5AllDay = m_values.special.in5AllDay;
    m_values = defaults;
    m_grid.clearAll();
    emit restoredDefaults();
    emit changed();
}

void Configuration::resetReactionTable()
{
    m_grid.clearAll();
    m_values.reactions.fill(ReactionEntry());
    emit changed();
}

void Configuration::resetSubscribers()
{
    m_values.subscribers.fill(Subscriber());
    emit changed();
}

void Configuration::chooseEvent(int row, int eventPosition)
{
    m_grid.setCell(row, ReactionGrid::EventColumn, EventList::captionAt(eventPosition));
    m_values.reaction(row).eventCode = QString::number(EventList::codeAt(eventPosition));
    emit changed();
}

void Configuration::chooseReaction(int row, int reactionPosition)
{
    m_grid.setCell(row, ReactionGrid::ReactionColumn, ReactionList::captions().at(reactionPosition));
    m_values.reaction(row).reactionCode = QString::number(reactionPosition);
    emit changed();
}

void Configuration::chooseAddressee(int row, int listIndex, const QString &itemText)
{
    m_grid.setCell(row, ReactionGrid::AddresseeColumn, itemText);
    m_values.reaction(row).subscriberNo = QString::number(listIndex + 1);
    emit changed();
}

void Configuration::editSmsText(int row, const QString &text)
{
    m_grid.setCell(row, ReactionGrid::SmsColumn, text);
    m_values.reaction(row).smsText = text;
    emit changed();
}

void Configuration::deleteReactionRow(int row)
{
    if (row < 1 || row > ReactionRowCount)
        return;
    m_values.reaction(row) = {QStringLiteral("X"), QString(), QString(), QString()};

    // Free rows keep their place among the survivors but lose what they held.
    QList<ReactionEntry> survivors;
    for (const ReactionEntry &entry : m_values.reactions) {
        if (!isDeleted(entry))
            survivors.append(entry);
    }

    m_grid.beginBulkChange();
    m_grid.clearAll();
    m_values.reactions.fill(ReactionEntry());
    for (int k = 1; k <= survivors.size(); ++k) {
        if (survivors[k - 1].eventCode != u"0") {
            m_values.reaction(k) = survivors[k - 1];
            renderReactionRow(k);
        }
    }
    m_grid.endBulkChange();
    emit changed();
}

void Configuration::renderReactionRow(int row)
{
    const ReactionEntry &entry = m_values.reaction(row);

    const auto position = EventList::positionOfCode(leadingNumber(entry.eventCode));
    m_grid.setCell(row, ReactionGrid::EventColumn, position ? EventList::captionAt(*position) : QString());

    m_grid.setCell(row, ReactionGrid::ReactionColumn,
                   ReactionList::caption(leadingNumber(entry.reactionCode)).value_or(QString()));

    const double subscriber = leadingNumber(entry.subscriberNo);
    const bool addressed = subscriber >= 1 && subscriber <= SubscriberCount && subscriber == int(subscriber);
    m_grid.setCell(row, ReactionGrid::AddresseeColumn,
                   addressed ? subscriberLabel(int(subscriber), m_values.subscriber(int(subscriber)).phoneNumber)
                             : QString());

    m_grid.setCell(row, ReactionGrid::SmsColumn, entry.smsText);
}

void Configuration::refreshAddresseeCells(int subscriber, const QString &phoneNumber)
{
    for (int row = 1; row <= ReactionRowCount; ++row) {
        if (leadingNumber(m_values.reaction(row).subscriberNo) == subscriber)
            m_grid.setCell(row, ReactionGrid::AddresseeColumn, subscriberLabel(subscriber, phoneNumber));
    }
}

QStringList Configuration::addresseeList() const
{
    QStringList items;
    for (int n = 1; n <= SubscriberCount; ++n) {
        const QString &phone = m_values.subscriber(n).phoneNumber;
        items.append(subscriberLabel(n, phone.isEmpty() ? QStringLiteral("+48") : phone));
    }
    return items;
}

void Configuration::editPhoneNumber(int subscriber, const QString &text)
{
    m_values.subscriber(subscriber).phoneNumber = text;
    refreshAddresseeCells(subscriber, text);
    emit changed();
}

void Configuration::showSubscriber(int subscriber)
{
    Subscriber &shown = m_values.subscriber(subscriber);
    const Subscriber defaults;
    if (shown.phoneNumber.isEmpty())
        editPhoneNumber(subscriber, defaults.phoneNumber);
    const auto shownNumber = [](const QString &stored, const QString &fallback, const NumberFieldRule &rule) {
        return rule.cut(stored.isEmpty() ? fallback : stored);
    };
    shown.clipSeconds = shownNumber(shown.clipSeconds, defaults.clipSeconds, ClipSecondsRule);
    shown.pauseSeconds = shownNumber(shown.pauseSeconds, defaults.pauseSeconds, PauseSecondsRule);
    shown.repeatCount = shownNumber(shown.repeatCount, defaults.repeatCount, RepeatCountRule);
    emit changed();
}

} // namespace velmaro
