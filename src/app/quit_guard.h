#pragma once

#include <QObject>
#include <QPointer>
#include <functional>

class QMessageBox;
class QWidget;

namespace velmaro {

class ModuleSession;

// Keeps the window from closing in the middle of a module operation without
// a word: it asks first ("Nie" the default), and "Tak" interrupts the
// operation as the command line does on Ctrl+C; the window closes once the
// user has read how it ended. A signal poll is simply ended with the window.
class QuitGuard : public QObject {
    Q_OBJECT
public:
    // lastMessage: the message box the window opened last, if still open.
    QuitGuard(QWidget &window, ModuleSession &session, std::function<QMessageBox *()> lastMessage);

    // Whether the window may close now; when not, the question is open or
    // the operation is being interrupted.
    bool allowsClosing();

private:
    void interruptAndClose();
    void closeWhenRead();

    QWidget &m_window;
    ModuleSession &m_session;
    std::function<QMessageBox *()> m_lastMessage;
    QPointer<QMessageBox> m_question;
    bool m_closeWhenEnded = false;
};

} // namespace velmaro
