/*
 * Asks whether the handover sheet shows the access password and PIN in clear, and passes the
 * choice to the Answer callback when the dialog closes.
 */
#include "sheet_options_dialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace velmaro {

SheetOptionsDialog *SheetOptionsDialog::ask(QWidget *parent, Answer answer)
{
    // open() shows the dialog window-modally and returns at once; the dialog deletes itself on
    // close.
    auto *dialog = new SheetOptionsDialog(parent, std::move(answer));
    dialog->open();
    return dialog;
}

SheetOptionsDialog::SheetOptionsDialog(QWidget *parent, Answer answer) : QDialog(parent), m_answer(std::move(answer))
{
    setObjectName(QStringLiteral("sheetOptionsDialog"));
    setWindowTitle(QStringLiteral("Karta przekazania"));
    setAttribute(Qt::WA_DeleteOnClose);

    auto *explanation = new QLabel(QStringLiteral("Karta zawiera ustawienia modułu, datę, port i stan sprawdzenia.\n"
                                                  "Hasło dostępu i PIN są na niej ukryte."),
                                   this);
    m_showSecrets = new QCheckBox(QStringLiteral("Pokaż hasło i PIN jawnym tekstem"), this);
    m_showSecrets->setObjectName(QStringLiteral("showSecrets"));

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // Only Cancel gets a Polish text; OK keeps its own.
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Anuluj"));

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(explanation);
    layout->addWidget(m_showSecrets);
    layout->addWidget(buttons);

    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // finished covers OK, Cancel, Escape and the title bar alike: only acceptance gives the box's
    // state, every other close gives nullopt.
    connect(this, &QDialog::finished, this, [this](int result) {
        m_answer(result == Accepted ? std::optional<bool>(m_showSecrets->isChecked()) : std::nullopt);
    });
}

} // namespace velmaro
