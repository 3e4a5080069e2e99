#pragma once

#include <QObject>
#include <QStringList>
#include <functional>

#include "module_config.h"
#include "reaction_grid.h"

namespace velmaro {

// The one configuration a window or a command works on: the values and the
// reaction grid that mirrors them. Editors, the settings-file loader and the
// record decoders all write through here; views refresh on changed().
class Configuration : public QObject {
    Q_OBJECT
public:
    explicit Configuration(QObject *parent = nullptr);

    const ModuleConfig &values() const { return m_values; }
    ReactionGrid &grid() { return m_grid; }
    const ReactionGrid &grid() const { return m_grid; }

    // Any change of values; emits changed() once afterwards.
    void edit(const std::function<void(ModuleConfig &)> &change);

    // Everything but modulePassword and in5AllDay to defaults, grid rebuilt.
    void resetToDefaults();
    // All 64 entries free, grid cleared with only row numbers.
    void resetReactionTable();
    // All 8 subscribers to defaults.
    void resetSubscribers();

    // Reaction table editor: each writes the grid cell and the entry of row.
    void chooseEvent(int row, int eventPosition);
    void chooseReaction(int row, int reactionPosition);
    void chooseAddressee(int row, int listIndex, const QString &itemText);
    void editSmsText(int row, const QString &text);
    // Deletes the row; the rows below move up, row 64 becomes free.
    void deleteReactionRow(int row);
    // Writes grid cells 1..4 of the row from its entry.
    void renderReactionRow(int row);
    // Column 3 of every row addressed to the subscriber := "Ab" + n + ":" + text.
    void refreshAddresseeCells(int subscriber, const QString &phoneNumber);
    // Items of the addressee list: subscriberLabel with "+48" for an empty number.
    QStringList addresseeList() const;

    // Subscriber editor: stores the number as typed and refreshes column 3.
    void editPhoneNumber(int subscriber, const QString &text);
    // What showing a subscriber on its tab stores: defaults for empty fields
    // ("+48", "30", "30", "3") and typed numbers above 60 cut to "60".
    void showSubscriber(int subscriber);

signals:
    void changed();
    // resetToDefaults ran: the editors drop their choices and the SMS text.
    void restoredDefaults();

private:
    ModuleConfig m_values;
    ReactionGrid m_grid;
};

} // namespace velmaro
