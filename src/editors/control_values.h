#pragma once

#include <QString>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QSpinBox;

namespace velmaro {

// Refreshing a control from the configuration: only a differing content is
// written, and with the control's signals blocked, so no edit handler runs again.
void showText(QLineEdit *field, const QString &text);
void showSpinnerValue(QSpinBox *spinner, int value);
void showListIndex(QComboBox *list, int index);
// A check box holds 0, 1 or 2 (greyed).
void showCheckValue(QCheckBox *box, int value);

int checkValueOf(const QCheckBox *box);

} // namespace velmaro
