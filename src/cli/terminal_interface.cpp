/*
 * Implements the user interface for the command line, writing everything to standard error so
 * standard output keeps the command's result. PasswordPrompt reads one line without blocking on
 * Unix, through a socket notifier with echo hidden. Elsewhere it reads the line at once and
 * delivers it through a queued call; in both cases it deletes itself after answering.
 * TerminalUserInterface prefixes messages with the port and writes a status only when it changes.
 * Progress is redrawn in place on a terminal and written at each new tenth otherwise, and
 * writeLine first ends a progress line left open.
 */
#include "terminal_interface.h"

#include "command.h"
#include "config/secrets.h"
#include "operations/operation_texts.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <algorithm>
#include <cstdio>

#ifdef Q_OS_UNIX
#include <termios.h>
#include <unistd.h>
#else
#include <iostream>
#include <string>
#endif

namespace velmaro {

bool isTerminal(std::FILE *stream)
{
#ifdef Q_OS_UNIX
    return ::isatty(::fileno(stream)) == 1;
#else
    Q_UNUSED(stream);
    // Outside Unix progress is never redrawn in place; it is written as lines.
    return false;
#endif
}

namespace {

// Reads the access password from standard input without blocking the event
// loop; a terminal does not echo it. End of input counts as cancelled.
class PasswordPrompt : public QObject {
public:
    using Answer = std::function<void(std::optional<QString>)>;

    PasswordPrompt(Answer answer, QObject *parent) : QObject(parent), m_answer(std::move(answer))
    {
        std::fputs(terminalText(QStringLiteral("Hasło dostępu: ")).constData(), stderr);
        std::fflush(stderr);
#ifdef Q_OS_UNIX
        // Echo is hidden only when standard input is a terminal whose settings could be saved;
        // m_terminal holds them for restoring.
        m_hidesEcho = ::isatty(STDIN_FILENO) && ::tcgetattr(STDIN_FILENO, &m_terminal) == 0;
        if (m_hidesEcho) {
            termios silent = m_terminal;
            silent.c_lflag &= ~tcflag_t(ECHO);
            ::tcsetattr(STDIN_FILENO, TCSANOW, &silent);
        }
        auto *input = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, this);
        connect(input, &QSocketNotifier::activated, this, &PasswordPrompt::takeInput);
#else
        std::string line;
        // A newline is appended so deliver finds the line's end; end of input leaves the buffer
        // empty, which deliver turns into nullopt.
        m_line = std::getline(std::cin, line) ? QByteArray::fromStdString(line) + '\n' : QByteArray();
        // Queued so the answer comes after the constructor returns, as it does on Unix.
        QMetaObject::invokeMethod(this, &PasswordPrompt::deliver, Qt::QueuedConnection);
#endif
    }
    ~PasswordPrompt() override { restoreEcho(); }

private:
#ifdef Q_OS_UNIX
    void takeInput()
    {
        char bytes[256];
        const ssize_t count = ::read(STDIN_FILENO, bytes, sizeof bytes);
        // Input is gathered across reads until a newline arrives; end of input or a read error
        // delivers what there is, which without a newline means no password.
        if (count > 0)
            m_line.append(bytes, count);
        if (count <= 0 || m_line.contains('\n'))
            deliver();
    }
#endif

    // Also when the program ends while the prompt waits (a signal).
    void restoreEcho()
    {
#ifdef Q_OS_UNIX
        // exchange makes the restore happen once, whether from deliver or from the destructor.
        if (std::exchange(m_hidesEcho, false))
            ::tcsetattr(STDIN_FILENO, TCSANOW, &m_terminal);
#endif
    }

    void deliver()
    {
        restoreEcho();
        std::fputs("\n", stderr);
        // The callback is taken out into a local before deleteLater, so calling it does not depend
        // on the object's members; it may itself start a new prompt.
        const Answer answer = std::move(m_answer);
        const qsizetype end = m_line.indexOf('\n');
        std::optional<QString> password;
        // Only text up to the first newline is used; anything typed after it is dropped.
        if (end >= 0)
            password = withoutPastedLineEnd(QString::fromLocal8Bit(m_line.left(end + 1)));
        deleteLater();
        answer(password);
    }

    Answer m_answer;
    QByteArray m_line;
#ifdef Q_OS_UNIX
    termios m_terminal{};
    bool m_hidesEcho = false;
#endif
};

} // namespace

TerminalUserInterface::TerminalUserInterface(std::optional<QString> password)
    : m_password(std::move(password)), m_onTerminal(isTerminal(stderr))
{
}

void TerminalUserInterface::showMessage(MessageIcon, const QString &title, const QString &text)
{
    // Port 0, meaning not yet set, gives no prefix; port 3 gives "[COM3] ".
    const QString port = m_portNumber > 0 ? QStringLiteral("[COM%1] ").arg(m_portNumber) : QString();
    writeLine(port + title + QStringLiteral(": ") + text);
}

void TerminalUserInterface::showReport(const OperationReport &report)
{
    m_lastReport = report;
    // The report is stored even when its message is suppressed, so lastReport stays current.
    if (m_confirmationIsResult && report.confirmed())
        return;
    if (const ClosingMessage message = closingMessage(report); !message.text.isEmpty())
        showMessage(message.icon, message.title, message.text);
}

void TerminalUserInterface::setStatus(const QString &text)
{
    // An empty status is not written but is still stored, so the same text after an empty one is
    // written again.
    if (text != m_status && !text.isEmpty())
        writeLine(text);
    m_status = text;
}

void TerminalUserInterface::setBusy(bool busy)
{
    m_progressVisible = busy;
    // A new busy phase starts counting tenths from zero.
    m_progressTenth = 0;
}

void TerminalUserInterface::setProgress(const OperationProgress &counted)
{
    // At least 1, so the division below never divides by zero.
    m_progressMaximum = std::max(counted.maximum, 1);
    const int value = counted.current;
    const QString progress = QStringLiteral("Postęp: %1/%2").arg(value).arg(m_progressMaximum);
    // Example: 37 of 200 gives 370 / 200 = 1; redirected output gets a line only when the tenth
    // grows, so about ten lines per operation.
    const int tenth = value * 10 / m_progressMaximum;
    if (!m_progressVisible || value <= 0) {
        m_progressTenth = 0;
    } else if (m_onTerminal) {
        // The carriage return redraws the same line; m_progressInPlace tells writeLine to end that
        // line before its own text.
        std::fputs(terminalText(u'\r' + progress).constData(), stderr);
        std::fflush(stderr);
        m_progressInPlace = true;
    } else if (tenth > m_progressTenth) {
        writeLine(progress);
        m_progressTenth = tenth;
    }
}

void TerminalUserInterface::askAccessPassword(std::function<void(std::optional<QString>)> done)
{
    // A given but empty password is refused before anything is sent to the module.
    if (m_password && m_password->isEmpty()) {
        // Refused as the password dialog refuses it, before anything is sent.
        showMessage(MessageIcon::Warning, QStringLiteral("Velmaro"), QStringLiteral("Należy podać hasło!"));
        writeLine(QStringLiteral("Hasło z --password albo VELMARO_PASSWORD jest puste."));
        done(std::nullopt);
        return;
    }
    if (m_password) {
        done(*m_password);
        return;
    }
    promptForPassword(std::move(done));
}

// An empty entry is refused as the password dialog refuses it.
void TerminalUserInterface::promptForPassword(std::function<void(std::optional<QString>)> done)
{
    // The prompt deletes itself once it has answered; the callback captures this, so the interface
    // must outlive the prompt.
    new PasswordPrompt(
        [this, done](std::optional<QString> password) {
            if (password && password->isEmpty()) {
                showMessage(MessageIcon::Warning, QStringLiteral("Velmaro"), QStringLiteral("Należy podać hasło!"));
                // An empty entry asks again; only end of input ends with nullopt and a message.
                promptForPassword(done);
                return;
            }
            if (!password)
                writeLine(QStringLiteral("Nie podano hasła dostępu."));
            done(password);
        },
        QCoreApplication::instance());
}

void TerminalUserInterface::writeLine(const QString &text)
{
    if (m_progressInPlace)
        std::fputs("\n", stderr);
    m_progressInPlace = false;
    std::fputs(terminalText(text + u'\n').constData(), stderr);
    std::fflush(stderr);
}

} // namespace velmaro
