/*
 * Moves keyboard focus to the main-window control that holds a named setting. placeOfField turns
 * the name into an area, a number and a caption. goToField maps these to a control's object name.
 * For subscriber and reaction fields it first asks the matching editor to show the numbered
 * subscriber or row, so the control then holds that one's values. Focus moves only when the found
 * control is visible within its window and enabled, and the None area returns before any lookup.
 */
#include "field_focus.h"

#include <QHash>
#include <QWidget>

#include "config/settings_fields.h"
#include "editors/reaction_editor.h"
#include "editors/subscriber_editor.h"

namespace velmaro {

namespace {

using Area = FieldPlace::Area;

// The controls by the names the window design gives them.
QString specialControl(const QString &caption)
{
    // Built once, on the first call; value() gives an empty QString for a caption not in the
    // table.
    static const QHash<QString, QString> controls{
        {FieldName::In8Mode, QStringLiteral("Combo4")},  {FieldName::In5AllDay, QStringLiteral("Check4")},
        {FieldName::In6AllDay, QStringLiteral("Check2")}, {FieldName::In7Delayed, QStringLiteral("Check1")},
        {FieldName::LoudMode, QStringLiteral("Check3")},  {FieldName::Out3Mode, QStringLiteral("Combo7")},
        {FieldName::Out2Time, QStringLiteral("Text8")},   {FieldName::Out3Time, QStringLiteral("Text9")},
        {FieldName::MaxEventsPerHour, QStringLiteral("Text10")},
    };
    return controls.value(caption);
}

// Subscriber controls are shared by all subscribers: the number picks which one the editor shows,
// and the caption picks the control.
QString subscriberControl(const QString &caption)
{
    static const QHash<QString, QString> controls{
        {FieldName::PhoneNumber, QStringLiteral("Text1")}, {FieldName::ClipSeconds, QStringLiteral("Text2")},
        {FieldName::PauseSeconds, QStringLiteral("Text3")}, {FieldName::RepeatCount, QStringLiteral("Text4")},
        {FieldName::Control, QStringLiteral("Check5")},
    };
    return controls.value(caption);
}

// Reaction controls work the same way, with the number choosing the row the editor shows.
QString reactionControl(const QString &caption)
{
    static const QHash<QString, QString> controls{
        {FieldName::Event, QStringLiteral("Combo1")}, {FieldName::Reaction, QStringLiteral("Combo2")},
        {FieldName::Addressee, QStringLiteral("Combo3")}, {FieldName::SmsText, QStringLiteral("Text7")},
    };
    return controls.value(caption);
}

// isVisibleTo measures against the top-level window, so a control on a hidden tab page or a hidden
// frame counts as unable, even before the window is shown; a null pointer is refused first.
bool canTakeFocus(const QWidget *control) { return control && control->isVisibleTo(control->window()) && control->isEnabled(); }

// The time picker of a test (numbered from 0), or its box while the picker is off.
QString testTimeControl(const QWidget &window, int slot)
{
    // The suffix is the place number minus one: number 3 gives "DTPicker1_2" or, when that picker
    // cannot take focus, "Check6_2".
    const QString index = QString::number(slot - 1);
    const auto *picker = window.findChild<QWidget *>(QStringLiteral("DTPicker1_") + index);
    // The fallback check box is not tested here; goToField tests whichever name comes back before
    // focusing it.
    return canTakeFocus(picker) ? picker->objectName() : QStringLiteral("Check6_") + index;
}

} // namespace

// The editor is switched before the control is looked up, so the focused field already shows the
// numbered subscriber or row.
void goToField(QWidget &window, const QString &fieldName)
{
    const FieldPlace place = placeOfField(fieldName);
    QString control;
    switch (place.area) {
    case Area::ModulePassword:
        control = QStringLiteral("Text5");
        break;
    case Area::SimPin:
        control = QStringLiteral("Text6");
        break;
    case Area::TestTime:
        control = testTimeControl(window, place.number);
        break;
    case Area::Special:
        control = specialControl(place.caption);
        break;
    case Area::Subscriber:
        // When no SubscriberEditor is found, the tab stays as it is, but the control is still
        // looked up and focused.
        if (auto *editor = window.findChild<SubscriberEditor *>())
            editor->showSubscriber(place.number);
        control = subscriberControl(place.caption);
        break;
    case Area::Reaction:
        if (auto *editor = window.findChild<ReactionEditor *>())
            editor->showRow(place.number);
        control = reactionControl(place.caption);
        break;
    // A name with no place leaves both focus and the editors untouched.
    case Area::None:
        return;
    }
    auto *widget = window.findChild<QWidget *>(control);
    // Focus is set only on a control that is visible to its window and enabled, which covers the
    // test time picker that is turned off.
    if (canTakeFocus(widget))
        widget->setFocus(Qt::OtherFocusReason);
}

} // namespace velmaro
