/*
 * Builds the special functions frame from three kinds of bound controls. Check boxes and lists are
 * each tied to an int member of SpecialFunctions through a member pointer. Number field pairs are
 * each tied to a SpecialNumber key. All of them are recorded in m_options, m_modes and m_numbers.
 * User input is written through Configuration::edit or typeSpecialNumber. Every
 * Configuration::changed runs refresh, which writes each recorded control back from the stored
 * values. Output and loudness controls are also collected in m_unoffered, so they can be hidden
 * while they stay bound.
 */
#include "special_functions_editor.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>

#include "config/code_tables.h"
#include "config/configuration.h"
#include "control_factory.h"
#include "control_values.h"
#include "layout_units.h"
#include "number_field.h"

namespace velmaro {

namespace {

// Converts a twip position to pixels: (360, 960) becomes (24, 64).
constexpr QPoint twipPoint(int left, int top) { return {pixels(left), pixels(top)}; }

constexpr int ListHeight = 315;

} // namespace

SpecialFunctionsEditor::SpecialFunctionsEditor(Configuration &configuration, QWidget *parent)
    : QGroupBox(QStringLiteral("Funkcje specjalne"), parent), m_configuration(configuration)
{
    createOfferedControls();
    createOutputControls();
    // Connected before the first refresh, so that later changes to the configuration also reach
    // the controls.
    connect(&m_configuration, &Configuration::changed, this, &SpecialFunctionsEditor::refresh);
    refresh();
}

void SpecialFunctionsEditor::hideUnofferedControls()
{
    for (QWidget *control : std::as_const(m_unoffered))
        control->hide();
}

void SpecialFunctionsEditor::createOfferedControls()
{
    // The caption wraps so the list beside it can show "Impulsem masy" whole.
    QLabel *arming = addLabel(this, QStringLiteral("Uzbrojenie/rozbrojenie IN8"), twipPoint(120, 300));
    arming->setWordWrap(true);
    // A fixed width of 1740 twips (116 px) forces the wrap; adjustSize then gives the label the
    // height of the wrapped lines.
    arming->setFixedWidth(pixels(1740));
    arming->adjustSize();
    addModeList("Combo4", In8ModeList::captions(), twipRect(1920, 300, 1620, ListHeight), &SpecialFunctions::in8Mode);
    addOption("Check4", QStringLiteral("IN 5 (24 godziny)"), twipPoint(360, 960), &SpecialFunctions::in5AllDay);
    addOption("Check2", QStringLiteral("IN 6 (24 godziny)"), twipPoint(2010, 960), &SpecialFunctions::in6AllDay);
    addOption("Check1", QStringLiteral("IN 7 - zwłoczna 20s"), twipPoint(360, 1200), &SpecialFunctions::in7Delayed);
    addLabel(this, QStringLiteral("Max. ilość zdarzeń na godz."), twipPoint(450, 3195));
    addNumber("Text10", "UpDown6", 2640, 3120, Configuration::SpecialNumber::MaxEventsPerHour);
}

void SpecialFunctionsEditor::createOutputControls()
{
    const QString bistable = QStringLiteral("bistabilny");
    const QString monostable = QStringLiteral("monostabilny");
    const auto addFixedList = [this](const char *name, const QString &text, int top) {
        // Creates a disabled list with a single fixed caption. It is tied to no value, unlike the
        // lists from addModeList.
        QComboBox *list = addList(this, name, {text}, twipRect(1080, top, 1335, ListHeight));
        list->setEnabled(false);
        return list;
    };

    m_unoffered << addOption("Check3", QStringLiteral("Głośne"), twipPoint(1920, 1200), &SpecialFunctions::loudMode);
    m_unoffered << addLabel(this, QStringLiteral("OUT1"), twipPoint(120, 1740)) << addFixedList("Combo5", bistable, 1680);
    m_unoffered << addLabel(this, QStringLiteral("OUT2 (SYRENA)"), twipPoint(120, 2100))
                << addFixedList("Combo6", monostable, 2040);
    m_unoffered << addNumber("Text8", "UpDown4", 2520, 2040, Configuration::SpecialNumber::Out2Time);
    m_unoffered << addLabel(this, QStringLiteral("OUT 3"), twipPoint(120, 2460))
                << addModeList("Combo7", {bistable, monostable}, twipRect(1080, 2400, 1335, ListHeight),
                               &SpecialFunctions::out3Mode);
    // Kept apart from the rest so that refresh can enable these two only while OUT 3 is
    // monostable, which is item 1 of its list.
    m_out3TimeControls = addNumber("Text9", "UpDown5", 2520, 2400, Configuration::SpecialNumber::Out3Time);
    m_unoffered << m_out3TimeControls;
    m_unoffered << addLabel(this, QStringLiteral("OUT 4"), twipPoint(120, 2820)) << addFixedList("Combo8", bistable, 2760);
}

QCheckBox *SpecialFunctionsEditor::addOption(const char *name, const QString &caption, QPoint topLeft,
                                             int SpecialFunctions::*member)
{
    QCheckBox *box = addCheckBox(this, name, caption, topLeft);
    // clicked comes only from the user, so the quiet writes in refresh never trigger a store here.
    connect(box, &QCheckBox::clicked, this, [this, box, member] {
        m_configuration.edit([&](ModuleConfig &values) { values.special.*member = checkValueOf(box); });
    });
    // Recorded so that refresh can show this member's value in the box.
    m_options.append({box, member});
    return box;
}

QComboBox *SpecialFunctionsEditor::addModeList(const char *name, const QStringList &items, const QRect &geometry,
                                               int SpecialFunctions::*member)
{
    QComboBox *list = addList(this, name, items, geometry);
    // currentIndexChanged also fires for changes made by the program. refresh writes through
    // showListIndex with signals blocked, so only user picks reach edit.
    connect(list, &QComboBox::currentIndexChanged, this, [this, member](int index) {
        m_configuration.edit([&](ModuleConfig &values) { values.special.*member = index; });
    });
    m_modes.append({list, member});
    return list;
}

QWidgetList SpecialFunctionsEditor::addNumber(const char *fieldName, const char *spinnerName, int left, int top,
                                              Configuration::SpecialNumber number)
{
    // The field is 375 twips (25 px) wide, and the spinner starts 360 twips (24 px) from the
    // field's left edge. The two overlap by 1 px.
    QLineEdit *field = addField(this, fieldName, twipRect(left, top, 375, ListHeight));
    QSpinBox *spinner = addUpDown(this, spinnerName, twipRect(left + 360, top, 255, ListHeight));
    // SpecialNumberRule sets the spinner's range; the editor owns the NumberField as its Qt
    // parent.
    auto *view = new NumberField(field, spinner, SpecialNumberRule, this);
    connect(view, &NumberField::typed, this,
            [this, number](const QString &text) { m_configuration.typeSpecialNumber(number, text); });
    m_numbers.append({view, number});
    // Both widgets are returned so that the caller can add them to m_unoffered or
    // m_out3TimeControls.
    return {field, spinner};
}

void SpecialFunctionsEditor::refresh()
{
    // Every control is written quietly, so refresh never triggers another edit, even though it
    // runs on each change.
    const SpecialFunctions &special = m_configuration.values().special;
    for (const auto &[box, member] : std::as_const(m_options))
        showCheckValue(box, special.*member);
    for (const auto &[list, member] : std::as_const(m_modes))
        showListIndex(list, special.*member);
    for (const auto &[view, number] : std::as_const(m_numbers))
        view->show(m_configuration.specialNumber(number));
    // A bistable output 3 has no time.
    for (QWidget *control : std::as_const(m_out3TimeControls))
        control->setEnabled(special.out3Mode != 0);
}

} // namespace velmaro
