/*
 * Builds the subscribers frame: a tab strip with one tab per subscriber above a single panel of
 * fields. The current tab index + 1 is the subscriber that every edit goes to. Changing the tab
 * calls Configuration::showSubscriber. Each Configuration::changed runs refresh, which fills the
 * panel for the current tab. The three number fields are NumberField pairs held in m_numbers, and
 * their typed text goes to typeSubscriberNumber.
 */
#include "subscriber_editor.h"

#include <QCheckBox>
#include <QFrame>
#include <QLineEdit>
#include <QSpinBox>
#include <QTabBar>

#include "control_factory.h"
#include "control_values.h"
#include "layout_units.h"
#include "number_field.h"

namespace velmaro {

namespace {

constexpr int FieldTop = 240;
constexpr int FieldHeight = 315;
constexpr int FieldWidth = 375;
constexpr int UpDownWidth = 255;

// Positions in the field area under the tab strip, which starts 4 pixels
// into the panel.
constexpr QPoint fieldAreaPoint(int left, int top) { return {pixels(left), pixels(top) + 4}; }

constexpr QRect fieldAreaRect(int left, int top, int width, int height)
{
    return {fieldAreaPoint(left, top), QSize(pixels(width), pixels(height))};
}

// The enum's value is used directly as the m_numbers index.
std::size_t indexOf(Configuration::SubscriberNumber number) { return static_cast<std::size_t>(number); }

// All eight tabs share the strip's width in one row.
class EvenTabBar : public QTabBar {
public:
    using QTabBar::QTabBar;

protected:
    QSize tabSizeHint(int index) const override
    {
        // The strip's width is divided evenly, and the remainder is dropped. With a 593 px strip
        // and eight tabs, each tab gets 74 px and 1 px is left over.
        return {width() / count(), QTabBar::tabSizeHint(index).height()};
    }
};

} // namespace

SubscriberEditor::SubscriberEditor(Configuration &configuration, QWidget *parent)
    : QGroupBox(QStringLiteral("Abonenci"), parent), m_configuration(configuration)
{
    createControls();
    connectControls();
    refresh();
}

int SubscriberEditor::currentSubscriber() const { return m_tabs->currentIndex() + 1; }

void SubscriberEditor::showFirstSubscriber()
{
    // QTabBar sends currentChanged only when the index actually changes. Passing through index 1
    // therefore makes index 0 send it even when it was already current.
    m_tabs->setCurrentIndex(1);
    m_tabs->setCurrentIndex(0);
}

void SubscriberEditor::createControls()
{
    m_tabs = new EvenTabBar(this);
    m_tabs->setObjectName(QStringLiteral("Tab1"));
    m_tabs->setGeometry(twipRect(120, 240, 8895, 405));
    m_tabs->setUsesScrollButtons(false);
    m_tabs->setDrawBase(false);
    for (int n = 1; n <= SubscriberCount; ++n)
        m_tabs->addTab(QStringLiteral("Abonent %1").arg(n));
    // The strip starts on its last tab.
    m_tabs->setCurrentIndex(SubscriberCount - 1);

    auto *panel = new QFrame(this);
    panel->setFrameShape(QFrame::StyledPanel);
    // The tab strip spans 16 to 42 px, so the panel starts at 43 px. Its height is 1575 / 15 =
    // 105, minus 43, minus 6, which gives 56 px.
    const int panelTop = m_tabs->geometry().bottom() + 1;
    panel->setGeometry(pixels(120), panelTop, pixels(8895), pixels(1575) - panelTop - 6);

    addLabel(panel, QStringLiteral("Numer telefonu"), fieldAreaPoint(240, 0));
    m_phoneNumber = addFreeTextField(panel, "Text1", fieldAreaRect(240, FieldTop, 1575, FieldHeight));
    addLabel(panel, QStringLiteral("CLIP przez"), fieldAreaPoint(2160, 0));
    // Each number gets its own rule, which sets the range of its spinner.
    addNumber(panel, Number::ClipSeconds, "Text2", "UpDown1", 2160, ClipSecondsRule);
    addLabel(panel, QStringLiteral("[s]"), fieldAreaPoint(2880, FieldTop + 45));
    addLabel(panel, QStringLiteral("Przerwa"), fieldAreaPoint(3600, 0));
    addNumber(panel, Number::PauseSeconds, "Text3", "UpDown2", 3600, PauseSecondsRule);
    addLabel(panel, QStringLiteral("[s]"), fieldAreaPoint(4320, FieldTop + 45));
    addLabel(panel, QStringLiteral("Ilość razy"), fieldAreaPoint(4920, 0));
    addNumber(panel, Number::RepeatCount, "Text4", "UpDown3", 4920, RepeatCountRule);
    m_mayControl = addCheckBox(panel, "Check5", QStringLiteral("Sterowanie"), fieldAreaPoint(6000, FieldTop + 30));
}

void SubscriberEditor::addNumber(QWidget *panel, Number number, const char *fieldName, const char *spinnerName,
                                 int left, const NumberFieldRule &rule)
{
    // As in the special functions frame, the spinner starts 1 px inside the field's right edge.
    auto *field = new NumberField(addField(panel, fieldName, fieldAreaRect(left, FieldTop, FieldWidth, FieldHeight)),
                                  addUpDown(panel, spinnerName, fieldAreaRect(left + 360, FieldTop, UpDownWidth, FieldHeight)),
                                  rule, this);
    connect(field, &NumberField::typed, this,
            [this, number](const QString &text) { m_configuration.typeSubscriberNumber(currentSubscriber(), number, text); });
    m_numbers[indexOf(number)] = field;
}

void SubscriberEditor::showSubscriber(int subscriber)
{
    m_tabs->setCurrentIndex(subscriber - 1);
}

void SubscriberEditor::connectControls()
{
    // Showing a subscriber stores the defaults its empty fields show.
    connect(m_tabs, &QTabBar::currentChanged, this,
            [this] { m_configuration.showSubscriber(currentSubscriber()); });
    connect(m_phoneNumber, &QLineEdit::textEdited, this,
            [this](const QString &text) { m_configuration.editPhoneNumber(currentSubscriber(), text); });
    // clicked comes only from the user, so ticking the box in refresh stores nothing.
    connect(m_mayControl, &QCheckBox::clicked, this,
            [this](bool ticked) { m_configuration.toggleControl(currentSubscriber(), ticked); });
    connect(&m_configuration, &Configuration::changed, this, &SubscriberEditor::refresh);
}

void SubscriberEditor::refresh()
{
    // Every control shows this one subscriber; the other subscribers' values stay only in the
    // configuration.
    const int shown = currentSubscriber();
    showText(m_phoneNumber, m_configuration.values().subscriber(shown).phoneNumber);
    for (const Number number : {Number::ClipSeconds, Number::PauseSeconds, Number::RepeatCount})
        m_numbers[indexOf(number)]->show(m_configuration.subscriberNumber(shown, number));
    // Setting the state by program sends no clicked(), so nothing is stored.
    m_mayControl->setChecked(m_configuration.values().subscriber(shown).mayControl());
}

} // namespace velmaro
