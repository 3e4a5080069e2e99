#pragma once

#include <QObject>
#include <QString>

#include "config/values.h"

class QLineEdit;
class QSpinBox;

namespace velmaro {

// A number field and the spinner beside it. The configuration decides what
// both show (cut above the limit, the spinner following the text); this
// passes the user's typing and stepping on and shows the outcome.
class NumberField : public QObject {
    Q_OBJECT
public:
    NumberField(QLineEdit *field, QSpinBox *spinner, NumberFieldRule rule, QObject *parent = nullptr);

    void show(const LinkedNumber &number);

signals:
    // Text typed into the field; a spinner step arrives as its value typed.
    void typed(const QString &text);

private:
    QLineEdit *m_field;
    QSpinBox *m_spinner;
};

} // namespace velmaro
