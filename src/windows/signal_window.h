#pragma once

#include <QDialog>

#include "clock/minimum_timer.h"
#include "operations/signal_readings.h"
#include "operations/signal_value.h"

class QFrame;
class QLabel;
class QListWidget;
class QMessageBox;
class QPushButton;

namespace velmaro {

class ModuleSession;
class ModuleWorkflow;
class SignalPlot;
struct OperationReport;

// pwr_form: the module's GSM signal as a bar in an outline of the full scale,
// polled shortly after opening and then every two seconds. Below it the
// readings of the last minutes, with the marks an installer drops at each
// antenna position and the average each mark closes.
class SignalWindow : public QDialog {
    Q_OBJECT
public:
    static constexpr int FirstPollMs = 200;
    static constexpr int PollIntervalMs = SignalPollIntervalMs;

    // Polls through the workflow; closing ends a running poll on the session.
    SignalWindow(ModuleWorkflow &workflow, ModuleSession &session, int signalScale, QWidget *parent = nullptr);

    // Shows a reply of the module ("" when there is none) against the scale.
    void showReading(const QString &reply);
    // A reply the module gave: shown, and added to the readings.
    void addReading(const QString &reply, const QDateTime &time);
    const SignalReadings &readings() const { return m_readings; }

    // Closing ends a running poll and leaves the port closed.
    void done(int result) override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void buildLayout();
    QWidget *buildGauge();
    QWidget *buildHistory();
    void dropMark();
    void showHistory();
    void saveReadings();
    void poll();
    QMessageBox *openMessage() const;
    void pollEnded(const OperationReport &report);

    ModuleWorkflow &m_workflow;
    ModuleSession &m_session;
    int m_signalScale;
    MinimumTimer m_pollTimer;
    QFrame *m_outline = nullptr;
    QFrame *m_bar = nullptr;
    QLabel *m_value = nullptr;
    SignalReadings m_readings;
    SignalPlot *m_plot = nullptr;
    QLabel *m_shownSpan = nullptr;
    QListWidget *m_marks = nullptr;
    QPushButton *m_markButton = nullptr;
    QPushButton *m_saveButton = nullptr;
};

} // namespace velmaro
