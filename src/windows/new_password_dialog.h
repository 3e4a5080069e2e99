#pragma once

#include <QDialog>
#include <functional>

namespace velmaro {

// Before programming gives the module a new access password, the installer
// types it once more: a mistyped password would lock everyone out of the
// module. "Programuj" is enabled only while both agree.
class NewPasswordDialog : public QDialog {
    Q_OBJECT
public:
    // Opens over the parent and returns at once; the answer follows once:
    // true when the password was confirmed.
    static NewPasswordDialog *ask(QWidget *parent, const QString &newPassword, std::function<void(bool)> answer);

private:
    NewPasswordDialog(QWidget *parent, const QString &newPassword, std::function<void(bool)> answer);
};

} // namespace velmaro
