/*
 * Joins a line edit and a spin box. Typing in the field and stepping the spinner both leave as
 * text through typed(), and show() writes both controls back quietly through the control_values
 * helpers.
 */
#include "number_field.h"

#include <QLineEdit>
#include <QSpinBox>

#include "control_values.h"

namespace velmaro {

NumberField::NumberField(QLineEdit *field, QSpinBox *spinner, NumberFieldRule rule, QObject *parent)
    : QObject(parent), m_field(field), m_spinner(spinner)
{
    m_spinner->setRange(rule.spinMin, rule.spinMax);
    connect(m_field, &QLineEdit::textEdited, this, &NumberField::typed);
    connect(m_spinner, &QSpinBox::valueChanged, this, [this](int value) { emit typed(QString::number(value)); });
}

void NumberField::show(const LinkedNumber &number)
{
    showText(m_field, number.text);
    showSpinnerValue(m_spinner, number.spinner);
}

} // namespace velmaro
