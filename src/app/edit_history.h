#pragma once

#include <QObject>
#include <QTimer>
#include <QUndoStack>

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

    QUndoStack &stack() { return m_stack; }

public slots:
    void undo();
    void redo();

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
    int m_focusRun = 0;
    bool m_restoring = false;
};

} // namespace velmaro
