#pragma once

#include <QObject>
#include <QStringList>
#include <array>
#include <functional>

#include "module_config.h"
#include "reaction_grid.h"
#include "values.h"

namespace velmaro {

// The one configuration a window or a command works on: the values and the
// reaction grid that mirrors them. Editors, the settings-file loader and the
// record decoders all write through here; views refresh on changed().
//
// It also keeps the few pieces of editor state that decide what a value
// becomes when it is shown or typed: the positions of the six spinners and
// the state of the "Sterowanie" box. The loader and the decoders set values
// through the same rules as the editors, so they need that state too.
class Configuration : public QObject {
    Q_OBJECT
public:
    enum class SubscriberNumber { ClipSeconds, PauseSeconds, RepeatCount };
    enum class SpecialNumber { Out2Time, Out3Time, MaxEventsPerHour };

    // Everything a step back has to bring back: the values, the grid's cells
    // and the editor state that decides what the next typed value becomes.
    struct Snapshot {
        ModuleConfig values;
        ReactionGrid::Cells cells;
        std::array<int, 3> subscriberSpinners{};
        std::array<int, 3> specialSpinners{};
        bool controlTicked = false;

        bool operator==(const Snapshot &) const = default;
    };

    explicit Configuration(QObject *parent = nullptr);

    const ModuleConfig &values() const { return m_values; }
    ReactionGrid &grid() { return m_grid; }
    const ReactionGrid &grid() const { return m_grid; }

    // Any change of values; emits changed() once afterwards.
    void edit(const std::function<void(ModuleConfig &)> &change);

    Snapshot snapshot() const;
    // Puts everything back as the snapshot holds it; emits changed() and restored().
    void restore(const Snapshot &snapshot);

    // Whether the values differ from those last loaded, saved, read or
    // programmed (at first: the defaults). Compared, not flagged, so an edit
    // typed back to what it was counts as no change.
    bool isModified() const { return m_modified; }
    // The values as they stand are now those of a file or of the module.
    void markUnmodified();
    // What the values are compared with; set back when a load is undone.
    const ModuleConfig &unmodifiedValues() const { return m_unmodifiedValues; }
    void setUnmodifiedValues(const ModuleConfig &values);

    // Everything but modulePassword and in5AllDay to defaults, grid rebuilt,
    // spinners back to 30/30/3 and 20/30/30.
    void resetToDefaults();
    // All 64 entries free, grid cleared with only row numbers.
    void resetReactionTable();
    // All 8 subscribers to defaults.
    void resetSubscribers();

    // Reaction table editor: each writes the grid cell and the entry of row.
    // A row outside 1..64 or a position outside its list changes nothing.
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
    // A text typed into (or set on) "CLIP przez", "Przerwa" or "Ilość razy"
    // while the subscriber is shown: cut to 60, the spinner follows, stored.
    // A spinner step is typing its value.
    void typeSubscriberNumber(int subscriber, SubscriberNumber field, const QString &text);
    // The field as shown for the subscriber, with its spinner's position.
    LinkedNumber subscriberNumber(int subscriber, SubscriberNumber field) const;
    // "Sterowanie" ticked or cleared: options "00000001" or "00000000".
    void toggleControl(int subscriber, bool ticked);
    // What showing a subscriber on its tab stores: defaults for empty fields
    // ("+48", "30", "30", "3") go through the editor's rules (cut to 60,
    // spinner follows), and "Sterowanie" rewrites options when its box
    // changes state.
    void showSubscriber(int subscriber);

    // Special functions editor: a text typed into (or set on) the OUT2, OUT 3
    // or events-per-hour field: cut to 255, the spinner follows, stored.
    void typeSpecialNumber(SpecialNumber field, const QString &text);
    LinkedNumber specialNumber(SpecialNumber field) const;
    // Stores a field's text and spinner worked out elsewhere (a decoder that
    // types character by character).
    void setSpecialNumber(SpecialNumber field, const LinkedNumber &number);

signals:
    void changed();
    // resetToDefaults ran: the editors drop their choices and the SMS text.
    void restoredDefaults();
    // restore() brought back an earlier state: editors reload what they show.
    void restored();
    void modifiedChanged(bool modified);

private:
    static constexpr std::array<int, 3> DefaultSubscriberSpinners{30, 30, 3};
    static constexpr std::array<int, 3> DefaultSpecialSpinners{20, 30, 30};

    void updateModified();

    ModuleConfig m_values;
    ReactionGrid m_grid;
    std::array<int, 3> m_subscriberSpinners = DefaultSubscriberSpinners;
    std::array<int, 3> m_specialSpinners = DefaultSpecialSpinners;
    bool m_controlTicked = false;
    ModuleConfig m_unmodifiedValues;
    bool m_modified = false;
};

} // namespace velmaro
