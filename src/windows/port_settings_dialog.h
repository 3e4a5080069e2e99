#pragma once

#include <QDialog>
#include <QList>
#include <QStringList>
#include <memory>

#include "config/setup_file.h"
#include "ports/port_catalog.h"

class QComboBox;
class QLabel;
class QPushButton;
class QTimer;

namespace velmaro {

class LinkClock;
class ModuleFinder;
class SerialLink;
class SerialPortDevice;
struct PortSearchResult;

// Form2: lists the serial ports with their devices and adapters, finds the
// port a module answers on, tests the chosen one and keeps it in setup.txt.
// Each showing scans anew; while open, the list follows adapters being
// plugged in and out.
class PortSettingsDialog : public QDialog {
    Q_OBJECT
public:
    PortSettingsDialog(const SetupValues &current, const QString &setupPath, QWidget *parent = nullptr);
    ~PortSettingsDialog() override;

    // How often the list looks for adapters plugged in or out.
    static constexpr int PlugCheckMs = 1000;

signals:
    // The port passed the test and is the one in use from now on, even when
    // setup.txt cannot be written afterwards.
    void portChosen(const velmaro::SetupValues &values);
    // The list holds every port found.
    void scanFinished();
    // The search for a module has ended (or was stopped).
    void searchFinished();
    // "OK" has tested the chosen port: the dialog has closed, or tells why not.
    void testFinished();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void buildLayout();
    void startScan();
    void finishScan();
    void fillList(const QList<SerialPortEntry> &ports);
    void checkPlugged();
    void describeChosenPort();
    void choosePort(int number);
    void startOrStopSearch();
    void showSearchProgress(int number);
    void showSearchResult(const PortSearchResult &result);
    void showSearchReport();
    void finishSearch();
    void testChosenPort();
    void applyTestedPort(bool opened);
    void setControlsEnabled(bool enabled);
    void reportFailure(const QString &why);

    SetupValues m_setup;
    QString m_setupPath;
    QComboBox *m_portList = nullptr;
    QLabel *m_deviceInfo = nullptr;
    QLabel *m_accessNote = nullptr;
    QLabel *m_searchReport = nullptr;
    QPushButton *m_findButton = nullptr;
    QPushButton *m_okButton = nullptr;
    QTimer *m_plugTimer = nullptr;
    ModuleFinder *m_finder = nullptr;
    std::unique_ptr<SerialPortDevice> m_testedPort;
    std::unique_ptr<LinkClock> m_clock;
    std::unique_ptr<SerialLink> m_test;
    int m_testedNumber = 0;
    QList<SerialPortEntry> m_ports;
    QStringList m_plugged;
    QStringList m_searchLines;
    QList<int> m_probing;  // ports the search is still trying
};

} // namespace velmaro
