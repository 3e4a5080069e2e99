#pragma once

#include <QDialog>

#include "clock/minimum_timer.h"

class QFrame;
class QLabel;
class QMessageBox;

namespace velmaro {

class ModuleSession;
class ModuleWorkflow;
struct OperationReport;

// pwr_form: the module's GSM signal as a bar in an outline of the full scale,
// polled shortly after opening and then every two seconds.
class SignalWindow : public QDialog {
    Q_OBJECT
public:
    static constexpr int FirstPollMs = 200;
    static constexpr int PollIntervalMs = 2000;

    // Polls through the workflow; closing ends a running poll on the session.
    SignalWindow(ModuleWorkflow &workflow, ModuleSession &session, int signalScale, QWidget *parent = nullptr);

    // Shows a reply of the module ("" when there is none) against the scale.
    void showReading(const QString &reply);

    // Closing ends a running poll and leaves the port closed.
    void done(int result) override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void buildLayout();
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
};

} // namespace velmaro
