#pragma once

#include <QDialog>
#include <functional>

#include "config/programming_policy.h"

namespace velmaro {

// What the check found before programming, one line each, with their count
// ("Błędy: 2, ostrzeżenia: 5"). With an error the installer chooses "Popraw"
// (the default) or "Programuj mimo to"; with warnings only, "Programuj" (the
// default) or "Popraw". What may never be programmed offers "Popraw" and
// "Anuluj" only.
class FindingsDialog : public QDialog {
    Q_OBJECT
public:
    enum class Choice { Program, Fix, Cancel };

    // Opens over the parent and returns at once; the choice follows once.
    static FindingsDialog *ask(QWidget *parent, const QList<Finding> &findings, ProgrammingVerdict::Permission permission,
                               std::function<void(Choice)> answer);

private:
    FindingsDialog(QWidget *parent, const QList<Finding> &findings, ProgrammingVerdict::Permission permission,
                   std::function<void(Choice)> answer);
};

} // namespace velmaro
