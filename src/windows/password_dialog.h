#pragma once

#include <QDialog>
#include <functional>
#include <optional>

class QLineEdit;

namespace velmaro {

// Form4 "Hasło dostępu": asks for the module's access password. An empty
// entry is refused with a warning and the dialog stays open.
class PasswordDialog : public QDialog {
    Q_OBJECT
public:
    using Answer = std::function<void(std::optional<QString>)>;

    // Opens the dialog over the parent and returns at once; the answer
    // follows once: the password, or nullopt when the dialog was cancelled.
    static PasswordDialog *ask(QWidget *parent, Answer answer);

private:
    PasswordDialog(QWidget *parent, Answer answer);
    void confirm();

    QLineEdit *m_password = nullptr;
    Answer m_answer;
};

} // namespace velmaro
