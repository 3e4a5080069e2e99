#pragma once

#include <QGroupBox>
#include <array>

#include "config/configuration.h"

class QCheckBox;
class QLineEdit;
class QTabBar;

namespace velmaro {

class NumberField;

// Frame "Abonenci": a strip of eight tabs chooses the subscriber, one set of
// fields below shows and edits it. Every change is stored at once.
class SubscriberEditor : public QGroupBox {
    Q_OBJECT
public:
    explicit SubscriberEditor(Configuration &configuration, QWidget *parent = nullptr);

    // The subscriber the fields edit, 1..8.
    int currentSubscriber() const;
    // After a read or a load: tab 2, then tab 1, so subscriber 1 is shown
    // afresh even when its tab was already chosen.
    void showFirstSubscriber();
    // The tab of subscriber 1..8, as a click on it.
    void showSubscriber(int subscriber);

private:
    using Number = Configuration::SubscriberNumber;

    void createControls();
    void addNumber(QWidget *panel, Number number, const char *fieldName, const char *spinnerName, int left,
                   const NumberFieldRule &rule);
    void connectControls();
    void refresh();

    Configuration &m_configuration;
    QTabBar *m_tabs = nullptr;
    QLineEdit *m_phoneNumber = nullptr;
    std::array<NumberField *, 3> m_numbers{};  // indexed by Number
    QCheckBox *m_mayControl = nullptr;
};

} // namespace velmaro
