#pragma once

#include <QDialog>
#include <functional>
#include <optional>

class QCheckBox;

namespace velmaro {

// Asked before the handover sheet is printed or exported: the access
// password and the PIN stay masked unless the box is ticked.
class SheetOptionsDialog : public QDialog {
    Q_OBJECT
public:
    // True when the secrets go on the sheet in clear; nullopt when cancelled.
    using Answer = std::function<void(std::optional<bool> showSecrets)>;

    // Opens the dialog over the parent and returns at once; the answer follows once.
    static SheetOptionsDialog *ask(QWidget *parent, Answer answer);

private:
    SheetOptionsDialog(QWidget *parent, Answer answer);

    QCheckBox *m_showSecrets = nullptr;
    Answer m_answer;
};

} // namespace velmaro
