#pragma once

#include <QGroupBox>

class QLineEdit;

namespace velmaro {

class Configuration;

// Frame "Ustawienia podstawowe": the module password that programming sets,
// the SIM PIN, and the buttons that send the PIN and read the module clock.
class BasicSettingsEditor : public QGroupBox {
    Q_OBJECT
public:
    explicit BasicSettingsEditor(Configuration &configuration, QWidget *parent = nullptr);

signals:
    void sendPinRequested();
    void readClockRequested();

private:
    void refresh();

    Configuration &m_configuration;
    QLineEdit *m_modulePassword = nullptr;
    QLineEdit *m_simPin = nullptr;
};

} // namespace velmaro
