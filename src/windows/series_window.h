#pragma once

#include <QDialog>
#include <memory>

#include "config/configuration.h"
#include "series/series_run.h"
#include "operations/user_interface.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QTableWidget;

namespace velmaro {

class CommunicationLog;
class ModuleHistory;

// "Programowanie seryjne": the settings on screen, as they are when the
// window opens, into module after module on the port of setup.txt. The table
// shows each module's row as it goes, with the counters; nothing is asked
// between modules (the row says how each one ended). With a folder for the
// sheets, each module that succeeded gets its handover sheet there as PDF.
// Window-modal: the main window's own operations wait until the window is
// closed.
class SeriesWindow : public QDialog, private UserInterface {
    Q_OBJECT
public:
    // fileTitle: the settings file's name for the sheets, empty when none;
    // windowLog: where the series' traffic goes too ("Logi").
    SeriesWindow(const Configuration &settings, ModuleHistory &history, CommunicationLog &windowLog, int port,
                 const QString &defaultName, const QString &fileTitle, QWidget *parent);
    ~SeriesWindow() override;

    const SeriesRun *run() const { return m_run.get(); }

protected:
    void reject() override;

private:
    void start();
    void chooseSheetsFolder();
    bool writesSheets() const;
    // What a series takes when it starts and gives back when it ends.
    QList<QWidget *> settingWidgets() const;
    void finish();
    void showPhase(SeriesRun::Phase phase);
    void showModule(int index);
    void showCounters();
    void saveReport();

    // What the operations and the series say goes into this window, without message boxes.
    void showNotice(const QString &text);
    void showReport(const OperationReport &report) override;
    void setStatus(const QString &text) override;
    void setPortIndicator(bool) override {}
    void setBusy(bool busy) override;
    void setProgress(const OperationProgress &progress) override;
    void askAccessPassword(std::function<void(std::optional<QString>)> done) override;

    Configuration m_settings;
    ModuleHistory &m_history;
    CommunicationLog &m_windowLog;
    int m_port;
    QString m_fileTitle;
    std::unique_ptr<SeriesRun> m_run;
    QLineEdit *m_name = nullptr;
    QSpinBox *m_count = nullptr;
    QCheckBox *m_verify = nullptr;
    QCheckBox *m_setClock = nullptr;
    QLineEdit *m_sheets = nullptr;
    QPushButton *m_chooseSheets = nullptr;
    QLineEdit *m_label = nullptr;
    QLabel *m_phase = nullptr;
    QLabel *m_status = nullptr;
    QLabel *m_counters = nullptr;
    QProgressBar *m_progress = nullptr;
    QTableWidget *m_table = nullptr;
    QPushButton *m_start = nullptr;
    QPushButton *m_stop = nullptr;
    QPushButton *m_save = nullptr;
    QPushButton *m_close = nullptr;
};

} // namespace velmaro
