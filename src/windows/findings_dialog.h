#pragma once

#include <QDialog>
#include <functional>

#include "config/config_check.h"

namespace velmaro {

// What the check found before programming, one line each, with their count
// ("Błędy: 2, ostrzeżenia: 5"). With an error the installer chooses "Popraw"
// (the default) or "Programuj mimo to"; with warnings only, "Programuj" (the
// default) or "Popraw".
class FindingsDialog : public QDialog {
    Q_OBJECT
public:
    // Opens over the parent and returns at once; the answer follows once:
    // true when programming goes on.
    static FindingsDialog *ask(QWidget *parent, const QList<Finding> &findings, std::function<void(bool)> answer);

private:
    FindingsDialog(QWidget *parent, const QList<Finding> &findings, std::function<void(bool)> answer);
};

} // namespace velmaro
