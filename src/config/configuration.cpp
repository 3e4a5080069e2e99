/*
 * Holds one module configuration: its values, a reaction grid mirroring them, and editor state
 * made of six spinner positions and the "Sterowanie" box. Each editing method first checks that
 * its row or subscriber is in range. It then writes the grid cell and the value, and emits
 * changed(). updateModified, connected first in the constructor, compares the values with a
 * baseline and emits modifiedChanged only when the answer flips. Numeric fields pass through
 * LinkedNumber, which carries the text with its spinner position in both directions. Snapshots
 * capture values, cells and editor state for a step back.
 */
#include "configuration.h"

#include "code_tables.h"

namespace velmaro {

namespace {

// deleteReactionRow writes "X" into the deleted row, so this predicate drops it along with any row
// whose event code is empty.
bool isDeleted(const ReactionEntry &entry)
{
    return entry.eventCode.isEmpty() || entry.eventCode == u"X";
}

bool isReactionRow(int row) { return row >= 1 && row <= ReactionRowCount; }

bool isSubscriber(int number) { return number >= 1 && number <= SubscriberCount; }

// The editors' number fields in the order of their enums.
constexpr std::array<QString Subscriber::*, 3> SubscriberNumberTexts{
    &Subscriber::clipSeconds, &Subscriber::pauseSeconds, &Subscriber::repeatCount};
// Index-aligned with SubscriberNumberTexts and with the SubscriberNumber enum. Index 0 is
// ClipSeconds, 1 is PauseSeconds and 2 is RepeatCount.
constexpr std::array<NumberFieldRule, 3> SubscriberNumberRules{ClipSecondsRule, PauseSecondsRule, RepeatCountRule};
constexpr std::array<QString SpecialFunctions::*, 3> SpecialNumberTexts{
    &SpecialFunctions::out2Time, &SpecialFunctions::out3Time, &SpecialFunctions::maxEventsPerHour};

// The enum value is used directly as the index into the three-element arrays. Reordering an enum
// without reordering its arrays would pair the wrong field and spinner.
int indexOf(Configuration::SubscriberNumber field) { return static_cast<int>(field); }
int indexOf(Configuration::SpecialNumber field) { return static_cast<int>(field); }

} // namespace

Configuration::Configuration(QObject *parent) : QObject(parent)
{
    // Connected first, so every view sees the new state of isModified().
    connect(this, &Configuration::changed, this, &Configuration::updateModified);
}

// Emits changed() even when the callback alters nothing. updateModified then compares, so the
// modified flag stays right.
void Configuration::edit(const std::function<void(ModuleConfig &)> &change)
{
    change(m_values);
    emit changed();
}

Configuration::Snapshot Configuration::snapshot() const
{
    return {m_values, m_grid.cells(), m_subscriberSpinners, m_specialSpinners, m_controlTicked};
}

// The baseline in m_unmodifiedValues is left alone. changed() comes first, so isModified() is
// current when restored() handlers reload.
void Configuration::restore(const Snapshot &snapshot)
{
    m_values = snapshot.values;
    m_grid.setCells(snapshot.cells);
    m_subscriberSpinners = snapshot.subscriberSpinners;
    m_specialSpinners = snapshot.specialSpinners;
    m_controlTicked = snapshot.controlTicked;
    emit changed();
    emit restored();
}

void Configuration::markUnmodified() { setUnmodifiedValues(m_values); }

void Configuration::setUnmodifiedValues(const ModuleConfig &values)
{
    m_unmodifiedValues = values;
    updateModified();
}

// Compares whole ModuleConfig values. An edit typed back to the baseline clears the flag, and a
// repeated state emits nothing.
void Configuration::updateModified()
{
    const bool modified = m_values != m_unmodifiedValues;
    if (modified == m_modified)
        return;
    m_modified = modified;
    emit modifiedChanged(modified);
}

// Only the password and in5AllDay carry over. restoredDefaults() is emitted before changed(), so
// editors drop their choices before views refresh.
void Configuration::resetToDefaults()
{
    ModuleConfig defaults;
    defaults.modulePassword = m_values.modulePassword;
    defaults.special.in5AllDay = m_values.special.in5AllDay;
    m_values = defaults;
    m_subscriberSpinners = DefaultSubscriberSpinners;
    m_specialSpinners = DefaultSpecialSpinners;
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

// For example, position 16 writes "Test o godz. A" into the cell and "41" as the code.
void Configuration::chooseEvent(int row, int eventPosition)
{
    if (!isReactionRow(row) || eventPosition < 0 || eventPosition >= EventList::Count)
        return;
    m_grid.setCell(row, ReactionGrid::EventColumn, EventList::captionAt(eventPosition));
    m_values.reaction(row).eventCode = QString::number(EventList::codeAt(eventPosition));
    emit changed();
}

void Configuration::chooseReaction(int row, int reactionPosition)
{
    if (!isReactionRow(row) || reactionPosition < 0 || reactionPosition >= ReactionList::Count)
        return;
    // The stored reaction code is the list position itself. Position 3 stores "3" and shows
    // "SMS+CLIP".
    m_grid.setCell(row, ReactionGrid::ReactionColumn, ReactionList::captions().at(reactionPosition));
    m_values.reaction(row).reactionCode = QString::number(reactionPosition);
    emit changed();
}

// listIndex is 0-based, so index 2 stores subscriber "3". The cell shows itemText as given and is
// not rebuilt by subscriberLabel.
void Configuration::chooseAddressee(int row, int listIndex, const QString &itemText)
{
    if (!isReactionRow(row) || !isSubscriber(listIndex + 1))
        return;
    m_grid.setCell(row, ReactionGrid::AddresseeColumn, itemText);
    m_values.reaction(row).subscriberNo = QString::number(listIndex + 1);
    emit changed();
}

void Configuration::editSmsText(int row, const QString &text)
{
    if (!isReactionRow(row))
        return;
    m_grid.setCell(row, ReactionGrid::SmsColumn, text);
    m_values.reaction(row).smsText = text;
    emit changed();
}

// Survivors keep their order and are renumbered from row 1. A survivor whose event code is "0"
// takes its slot but stays free. For example, if row 1 is "21", row 2 is "0" and row 3 is "41",
// deleting row 1 leaves row 1 free and puts "41" in row 2.
void Configuration::deleteReactionRow(int row)
{
    if (!isReactionRow(row))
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
    if (!isReactionRow(row))
        return;
    const ReactionEntry &entry = m_values.reaction(row);

    // A code outside the 24 events, including 0, leaves the event cell empty.
    const auto position = EventList::positionOfCode(leadingNumber(entry.eventCode));
    m_grid.setCell(row, ReactionGrid::EventColumn, position ? EventList::captionAt(*position) : QString());

    // Codes 5..7 give "" and anything else gives nullopt. Both end as an empty cell.
    m_grid.setCell(row, ReactionGrid::ReactionColumn,
                   ReactionList::caption(leadingNumber(entry.reactionCode)).value_or(QString()));

    const double number = leadingNumber(entry.subscriberNo);
    const auto subscriber = wholeNumberWithin(number, 1, SubscriberCount);
    // The returned whole number must equal the read number itself, so a value like 2.5 labels no
    // subscriber.
    const bool addressed = subscriber && *subscriber == number;
    m_grid.setCell(row, ReactionGrid::AddresseeColumn,
                   addressed ? subscriberLabel(*subscriber, m_values.subscriber(*subscriber).phoneNumber) : QString());

    m_grid.setCell(row, ReactionGrid::SmsColumn, entry.smsText);
}

// Compares the row's leading number with the subscriber, so "3" and "3 " both match subscriber 3.
void Configuration::refreshAddresseeCells(int subscriber, const QString &phoneNumber)
{
    for (int row = 1; row <= ReactionRowCount; ++row) {
        if (leadingNumber(m_values.reaction(row).subscriberNo) == subscriber)
            m_grid.setCell(row, ReactionGrid::AddresseeColumn, subscriberLabel(subscriber, phoneNumber));
    }
}

// An empty number is listed as "+48", the same as what showSubscriber stores for an empty field.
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
    if (!isSubscriber(subscriber))
        return;
    m_values.subscriber(subscriber).phoneNumber = text;
    refreshAddresseeCells(subscriber, text);
    emit changed();
}

// For a subscriber out of range, the text is empty but the spinner position is still returned.
LinkedNumber Configuration::subscriberNumber(int subscriber, SubscriberNumber field) const
{
    const int index = indexOf(field);
    const QString text = isSubscriber(subscriber) ? m_values.subscriber(subscriber).*SubscriberNumberTexts[index] : QString();
    return {SubscriberNumberRules[index], text, m_subscriberSpinners[index]};
}

// Starts from the current text and spinner so type() works from the shown state. It then stores
// both results back.
void Configuration::typeSubscriberNumber(int subscriber, SubscriberNumber field, const QString &text)
{
    if (!isSubscriber(subscriber))
        return;
    LinkedNumber number = subscriberNumber(subscriber, field);
    number.type(text);
    m_values.subscriber(subscriber).*SubscriberNumberTexts[indexOf(field)] = number.text;
    m_subscriberSpinners[indexOf(field)] = number.spinner;
    emit changed();
}

// One flag is shared by all subscribers. It tracks the box on the tab as last set, not any one
// subscriber's options.
void Configuration::toggleControl(int subscriber, bool ticked)
{
    if (!isSubscriber(subscriber))
        return;
    m_controlTicked = ticked;
    m_values.subscriber(subscriber).options = ticked ? QStringLiteral("00000001") : QStringLiteral("00000000");
    emit changed();
}

void Configuration::showSubscriber(int subscriber)
{
    if (!isSubscriber(subscriber))
        return;
    const Subscriber defaults;
    // Copied, not referenced, because the calls below write into this same subscriber and would
    // change what is read. Each call also emits changed().
    const Subscriber shown = m_values.subscriber(subscriber);
    const auto shownText = [](const QString &stored, const QString &fallback) {
        return stored.isEmpty() ? fallback : stored;
    };
    editPhoneNumber(subscriber, shownText(shown.phoneNumber, defaults.phoneNumber));
    for (const auto field : {SubscriberNumber::ClipSeconds, SubscriberNumber::PauseSeconds, SubscriberNumber::RepeatCount})
        typeSubscriberNumber(subscriber, field,
                             shownText(shown.*SubscriberNumberTexts[indexOf(field)],
                                       defaults.*SubscriberNumberTexts[indexOf(field)]));
    // The box's own handler runs only when its state changes.
    if (shown.mayControl() != m_controlTicked)
        toggleControl(subscriber, shown.mayControl());
}

LinkedNumber Configuration::specialNumber(SpecialNumber field) const
{
    return {SpecialNumberRule, m_values.special.*SpecialNumberTexts[indexOf(field)], m_specialSpinners[indexOf(field)]};
}

// Stores the text and spinner as given, with no range check of its own.
void Configuration::setSpecialNumber(SpecialNumber field, const LinkedNumber &number)
{
    m_values.special.*SpecialNumberTexts[indexOf(field)] = number.text;
    m_specialSpinners[indexOf(field)] = number.spinner;
    emit changed();
}

// Goes through setSpecialNumber, so typed and decoded values are stored the same way.
void Configuration::typeSpecialNumber(SpecialNumber field, const QString &text)
{
    LinkedNumber number = specialNumber(field);
    number.type(text);
    setSpecialNumber(field, number);
}

} // namespace velmaro
