#pragma once

#include <QDialog>
#include <QList>

#include "config/setup_file.h"

class QComboBox;
class QLabel;
class QPushButton;

namespace velmaro {

// Form2: lists the ports that can be opened, tests the chosen one and keeps
// it in setup.txt. Each showing scans anew, one port per event-loop turn.
class PortSettingsDialog : public QDialog {
    Q_OBJECT
public:
    PortSettingsDialog(const SetupValues &current, const QString &setupPath, QWidget *parent = nullptr);

signals:
    // The port passed the test and is the one in use from now on, even when
    // setup.txt cannot be written afterwards.
    void portChosen(const velmaro::SetupValues &values);
    // The list holds every port that could be opened.
    void scanFinished();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void buildLayout();
    void startScan();
    void scanPort(int number);
    void finishScan();
    void describeChosenPort();
    void applyChosenPort();
    void reportFailure();

    SetupValues m_setup;
    QString m_setupPath;
    QComboBox *m_portList = nullptr;
    QLabel *m_deviceInfo = nullptr;
    QLabel *m_accessNote = nullptr;
    QPushButton *m_okButton = nullptr;
    QList<int> m_deniedPorts;
    QString m_deniedGroup;
};

} // namespace velmaro
