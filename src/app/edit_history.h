#pragma once

#include <QObject>
#include <QTimer>
#include <QUndoStack>
#include <functional>

#include "config/configuration.h"

class QLineEdit;
class QWidget;

namespace velmaro {

// Undo and redo of what the user does to the configuration. Every change made
// while one input event is handled (a keystroke, a pick, a click, a file
// loaded, a module's answer) becomes one step holding the whole configuration
// before and after it, so a value the rules rewrite on the way (a number cut to
// 255, column 3 following a phone number) comes back exactly as it was.
// Consecutive keystrokes in one field are one step until the focus moves.
class EditHistory : public QObject {
    Q_OBJECT
public:
    // Watches the configuration and the text fields inside window.
    EditHistory(Configuration &configuration, QWidget *window, QObject *parent = nullptr);
    ~EditHistory() override;

    QUndoStack &stack() { return m_stack; }

    // Ends the step now; undoing it also runs undoAlso, redoing it redoAlso,
    // for what the step changed beside the configuration (the file a load opened).
    void recordStepWith(const std::function<void()> &undoAlso, const std::function<void()> &redoAlso);

    // Forgets every step: what the configuration holds now is where undo stops.
    void startHere();

public slots:
    void undo();
    void redo();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    class Step;

    void changeSeen();
    void typedInto(QLineEdit *field);
    void recordStep();
    void restore(const Configuration::Snapshot &state);

    Configuration &m_configuration;
    QUndoStack m_stack;
    QTimer m_endOfEvent;
    Configuration::Snapshot m_recorded;
    QLineEdit *m_typedInto = nullptr;
    // Counts focus changes; keystrokes of one count merge.
    int m_focusRun = 0;
    int m_changedInFocusRun = 0;
    bool m_restoring = false;
};

} // namespace velmaro
