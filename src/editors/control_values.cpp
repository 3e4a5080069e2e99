/*
 * Writes configuration values into controls so that the write is never taken for a user edit. Each
 * helper returns early when the control already shows the value, and otherwise blocks signals only
 * around the write. The check box pair maps 0, 1 and 2 to unchecked, checked and greyed, and back
 * again.
 */
#include "control_values.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QSpinBox>

namespace velmaro {

void showText(QLineEdit *field, const QString &text)
{
    if (field->text() == text)
        return;
    const QSignalBlocker quiet(field);
    field->setText(text);
}

void showSpinnerValue(QSpinBox *spinner, int value)
{
    if (spinner->value() == value)
        return;
    const QSignalBlocker quiet(spinner);
    spinner->setValue(value);
}

void showListIndex(QComboBox *list, int index)
{
    if (list->currentIndex() == index)
        return;
    const QSignalBlocker quiet(list);
    list->setCurrentIndex(index);
}

void showCheckValue(QCheckBox *box, int value)
{
    // Any other stored value, for example 5 or -1, shows as unchecked.
    const Qt::CheckState state = value == 1 ? Qt::Checked : value == 2 ? Qt::PartiallyChecked : Qt::Unchecked;
    if (box->checkState() != state) {
        const QSignalBlocker quiet(box);
        box->setCheckState(state);
    }
    // Only a loaded value shows greyed; clicks never lead back to it.
    box->setTristate(state == Qt::PartiallyChecked);
}

int checkValueOf(const QCheckBox *box)
{
    switch (box->checkState()) {
    case Qt::Checked:
        return 1;
    case Qt::PartiallyChecked:
        return 2;
    case Qt::Unchecked:
        break;
    }
    // An unchecked box, the only state left after the switch, reads as 0.
    return 0;
}

} // namespace velmaro
