#pragma once

#include <QGroupBox>
#include <QList>
#include <utility>

#include "config/configuration.h"

class QCheckBox;
class QComboBox;

namespace velmaro {

class NumberField;

// Frame "Funkcje specjalne": how IN8 arms, the round-the-clock inputs, the
// delay of IN7, the limit of events per hour and the output settings.
class SpecialFunctionsEditor : public QGroupBox {
    Q_OBJECT
public:
    explicit SpecialFunctionsEditor(Configuration &configuration, QWidget *parent = nullptr);

    // The loudness and output controls are not offered; they stay hidden
    // but keep showing their values.
    void hideUnofferedControls();

private:
    void createOfferedControls();
    void createOutputControls();
    QCheckBox *addOption(const char *name, const QString &caption, QPoint topLeft, int SpecialFunctions::*member);
    QComboBox *addModeList(const char *name, const QStringList &items, const QRect &geometry, int SpecialFunctions::*member);
    // The field and its spinner.
    QWidgetList addNumber(const char *fieldName, const char *spinnerName, int left, int top,
                          Configuration::SpecialNumber number);
    void refresh();

    Configuration &m_configuration;
    QList<std::pair<QCheckBox *, int SpecialFunctions::*>> m_options;
    QList<std::pair<QComboBox *, int SpecialFunctions::*>> m_modes;
    QList<std::pair<NumberField *, Configuration::SpecialNumber>> m_numbers;
    QWidgetList m_unoffered;
    QWidgetList m_out3TimeControls;
};

} // namespace velmaro
