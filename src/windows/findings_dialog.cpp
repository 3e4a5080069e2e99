#include "findings_dialog.h"

#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace velmaro {

namespace {

constexpr int WidthPixels = 760;
constexpr int HeightPixels = 360;

QTableWidget *findingsTable(QWidget *parent, const QList<Finding> &findings)
{
    auto *table = new QTableWidget(int(findings.size()), 3, parent);
    table->setObjectName(QStringLiteral("findings"));
    table->setHorizontalHeaderLabels({QStringLiteral("Waga"), QStringLiteral("Pole"), QStringLiteral("Opis")});
    table->verticalHeader()->hide();
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setWordWrap(true);
    for (int row = 0; row < findings.size(); ++row) {
        const Finding &finding = findings[row];
        table->setItem(row, 0, new QTableWidgetItem(severityText(finding.severity)));
        table->setItem(row, 1, new QTableWidgetItem(finding.field));
        table->setItem(row, 2, new QTableWidgetItem(finding.explanation));
        if (finding.severity == Finding::Severity::Error)
            table->item(row, 0)->setForeground(Qt::red);
    }
    table->resizeColumnToContents(0);
    table->resizeColumnToContents(1);
    table->horizontalHeader()->setStretchLastSection(true);
    table->resizeRowsToContents();
    return table;
}

} // namespace

FindingsDialog *FindingsDialog::ask(QWidget *parent, const QList<Finding> &findings, std::function<void(bool)> answer)
{
    auto *dialog = new FindingsDialog(parent, findings, std::move(answer));
    dialog->open();
    return dialog;
}

FindingsDialog::FindingsDialog(QWidget *parent, const QList<Finding> &findings, std::function<void(bool)> answer)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("findingsDialog"));
    setWindowTitle(QStringLiteral("Sprawdzenie ustawień"));
    setAttribute(Qt::WA_DeleteOnClose);
    resize(WidthPixels, HeightPixels);

    const bool blocked = hasErrors(findings);
    auto *summary = new QLabel(blocked ? QStringLiteral("Moduł nie dostanie tych ustawień tak, jak je widać. "
                                                        "Popraw błędy przed programowaniem.")
                                       : QStringLiteral("Ustawienia można programować; sprawdź ostrzeżenia."),
                               this);
    summary->setWordWrap(true);

    auto *fix = new QPushButton(QStringLiteral("Popraw"), this);
    fix->setObjectName(QStringLiteral("fix"));
    auto *program = new QPushButton(blocked ? QStringLiteral("Programuj mimo to") : QStringLiteral("Programuj"), this);
    program->setObjectName(QStringLiteral("program"));
    (blocked ? fix : program)->setDefault(true);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(program);
    buttons->addWidget(fix);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(summary);
    layout->addWidget(findingsTable(this, findings));
    layout->addLayout(buttons);

    connect(program, &QPushButton::clicked, this, &QDialog::accept);
    connect(fix, &QPushButton::clicked, this, &QDialog::reject);
    connect(this, &QDialog::finished, this, [answer = std::move(answer)](int result) { answer(result == Accepted); });
}

} // namespace velmaro
