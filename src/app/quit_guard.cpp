#include "quit_guard.h"

#include "operations/module_session.h"
#include "operations/operation_texts.h"
#include "windows/message_box.h"

#include <QMessageBox>
#include <QWidget>

namespace velmaro {

QuitGuard::QuitGuard(QWidget &window, ModuleSession &session, std::function<QMessageBox *()> lastMessage)
    : QObject(&window), m_window(window), m_session(session), m_lastMessage(std::move(lastMessage))
{
    // A command refused as busy never started, so it does not end the one running.
    connect(&m_session, &ModuleSession::finished, this, [this] {
        // The question is about an operation that is over.
        if (m_question)
            m_question->close();
        if (std::exchange(m_closeWhenEnded, false))
            closeWhenRead();
    });
}

bool QuitGuard::allowsClosing()
{
    if (!m_session.isBusy())
        return true;
    if (m_session.isInterrupting() || m_closeWhenEnded) {
        // Asked again while the command going out is finished: end at once.
        m_closeWhenEnded = true;
        m_session.interrupt();
        return false;
    }
    const QString question = quitQuestion(*m_session.runningOperation());
    if (question.isEmpty())
        return true;
    if (m_question) {
        m_question->raise();
        return false;
    }
    m_question = openYesNoQuestion(&m_window, QStringLiteral("Velmaro"), question, [this] { interruptAndClose(); });
    return false;
}

void QuitGuard::interruptAndClose()
{
    if (!m_session.isBusy()) {
        m_window.close();
        return;
    }
    m_closeWhenEnded = true;
    m_session.interrupt();
}

// The message that says how the operation ended stays until it is closed.
void QuitGuard::closeWhenRead()
{
    QMessageBox *message = m_lastMessage();
    if (!message) {
        QMetaObject::invokeMethod(&m_window, &QWidget::close, Qt::QueuedConnection);
        return;
    }
    connect(message, &QMessageBox::finished, &m_window, [this] { m_window.close(); }, Qt::QueuedConnection);
}

} // namespace velmaro
