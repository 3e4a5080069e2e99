#pragma once

#include "operations/user_interface.h"

#include <cstdio>
#include <optional>

namespace velmaro {

// Whether stream is a terminal (never on Windows' console: it is not redrawn in place there).
bool isTerminal(std::FILE *stream);

// What the window would show, written to standard error. The progress is
// redrawn in place on a terminal and written at every tenth otherwise. The
// access password is the one given, or read from standard input.
class TerminalUserInterface : public UserInterface {
public:
    explicit TerminalUserInterface(std::optional<QString> password);

    // "[COM3] " in front of the message once the port is known, so that a
    // message among several runs says which module it is about.
    void showMessage(MessageIcon icon, const QString &title, const QString &text);
    void setPortNumber(int number) { m_portNumber = number; }
    void showReport(const OperationReport &report) override;
    // The report of the operation that ended last.
    const OperationReport &lastReport() const { return m_lastReport; }
    // A confirmed report's message is the command's result, which the command
    // prints on standard output: it is not said again here.
    void setConfirmationIsResult(bool isResult) { m_confirmationIsResult = isResult; }
    // Every record of a step repeats the step's status; it is written once.
    void setStatus(const QString &text) override;
    void setPortIndicator(bool) override {}
    void setBusy(bool busy) override;
    void setProgress(const OperationProgress &progress) override;
    void askAccessPassword(std::function<void(std::optional<QString>)> done) override;

private:
    void promptForPassword(std::function<void(std::optional<QString>)> done);
    void writeLine(const QString &text);

    std::optional<QString> m_password;
    int m_portNumber = 0;
    OperationReport m_lastReport;
    QString m_status;
    const bool m_onTerminal;
    bool m_confirmationIsResult = false;
    bool m_progressVisible = false;
    bool m_progressInPlace = false;
    int m_progressMaximum = 100;
    int m_progressTenth = 0;
};

} // namespace velmaro
