#include "edit_history.h"

#include <QApplication>
#include <QEvent>
#include <QLineEdit>
#include <QUndoCommand>

namespace velmaro {

namespace {

constexpr int StepLimit = 1000;
constexpr int TypingStepId = 1;

} // namespace

class EditHistory::Step : public QUndoCommand {
public:
    Step(EditHistory &history, Configuration::Snapshot before, Configuration::Snapshot after, QLineEdit *typedInto,
         int focusRun, std::function<void()> undoAlso, std::function<void()> redoAlso)
        : m_history(history), m_before(std::move(before)), m_after(std::move(after)), m_typedInto(typedInto),
          m_focusRun(focusRun), m_undoAlso(std::move(undoAlso)), m_redoAlso(std::move(redoAlso))
    {
    }

    int id() const override { return m_typedInto ? TypingStepId : -1; }

    bool mergeWith(const QUndoCommand *other) override
    {
        const auto *next = static_cast<const Step *>(other);
        if (next->m_typedInto != m_typedInto || next->m_focusRun != m_focusRun)
            return false;
        m_after = next->m_after;
        return true;
    }

    // The change is already made when the step is recorded.
    void redo() override
    {
        if (m_done) {
            m_history.restore(m_after);
            if (m_redoAlso)
                m_redoAlso();
        }
        m_done = true;
    }

    void undo() override
    {
        m_history.restore(m_before);
        if (m_undoAlso)
            m_undoAlso();
    }

private:
    EditHistory &m_history;
    Configuration::Snapshot m_before;
    Configuration::Snapshot m_after;
    QLineEdit *m_typedInto;
    int m_focusRun;
    std::function<void()> m_undoAlso;
    std::function<void()> m_redoAlso;
    bool m_done = false;
};

EditHistory::EditHistory(Configuration &configuration, QWidget *window, QObject *parent)
    : QObject(parent), m_configuration(configuration), m_recorded(configuration.snapshot())
{
    m_stack.setUndoLimit(StepLimit);
    // Everything one event changes is done by the time the event loop runs again.
    m_endOfEvent.setSingleShot(true);
    m_endOfEvent.setInterval(0);
    connect(&m_endOfEvent, &QTimer::timeout, this, &EditHistory::recordStep);
    connect(&configuration, &Configuration::changed, this, &EditHistory::changeSeen);
    // Only the user's typing emits textEdited; it comes after the change it made.
    for (QLineEdit *field : window->findChildren<QLineEdit *>())
        connect(field, &QLineEdit::textEdited, this, [this, field] { typedInto(field); });
    connect(qApp, &QApplication::focusChanged, this, [this] { ++m_focusRun; });
    qApp->installEventFilter(this);
}

// The application's events must not reach the filter while the members it
// reads are being destroyed.
EditHistory::~EditHistory() { qApp->removeEventFilter(this); }

bool EditHistory::eventFilter(QObject *watched, QEvent *event)
{
    // The next key or click starts the next step, even before the event loop
    // has come round to close the last one.
    if (m_endOfEvent.isActive() && (event->type() == QEvent::KeyPress || event->type() == QEvent::MouseButtonPress))
        recordStep();
    return QObject::eventFilter(watched, event);
}

void EditHistory::undo()
{
    recordStep();
    m_stack.undo();
}

void EditHistory::redo()
{
    recordStep();
    m_stack.redo();
}

void EditHistory::startHere()
{
    m_endOfEvent.stop();
    m_stack.clear();
    m_recorded = m_configuration.snapshot();
}

void EditHistory::changeSeen()
{
    if (m_restoring || m_endOfEvent.isActive())
        return;
    m_typedInto = nullptr;
    m_changedInFocusRun = m_focusRun;
    m_endOfEvent.start();
}

void EditHistory::typedInto(QLineEdit *field)
{
    if (m_endOfEvent.isActive())
        m_typedInto = field;
}

void EditHistory::recordStep() { recordStepWith({}, {}); }

void EditHistory::recordStepWith(const std::function<void()> &undoAlso, const std::function<void()> &redoAlso)
{
    m_endOfEvent.stop();
    Configuration::Snapshot now = m_configuration.snapshot();
    // A tab switch moves only the editors' own state: nothing to undo.
    const bool changed = now.values != m_recorded.values || now.cells != m_recorded.cells;
    if (changed || undoAlso) {
        QLineEdit *typedInto = undoAlso ? nullptr : m_typedInto;
        m_stack.push(new Step(*this, m_recorded, now, typedInto, m_changedInFocusRun, undoAlso, redoAlso));
    }
    m_recorded = std::move(now);
}

void EditHistory::restore(const Configuration::Snapshot &state)
{
    m_restoring = true;
    m_configuration.restore(state);
    m_restoring = false;
    m_recorded = state;
}

} // namespace velmaro
