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
constexpr int RowPadding = 6;

// One line a finding, so that many fit at once; the whole text is its tip.
QTableWidget *findingsTable(QWidget *parent, const QList<Finding> &findings)
{
    auto *table = new QTableWidget(int(findings.size()), 3, parent);
    table->setObjectName(QStringLiteral("findings"));
    table->setHorizontalHeaderLabels({QStringLiteral("Waga"), QStringLiteral("Pole"), QStringLiteral("Opis")});
    table->verticalHeader()->hide();
    table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table->verticalHeader()->setDefaultSectionSize(table->fontMetrics().height() + RowPadding);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setWordWrap(false);
    table->setTextElideMode(Qt::ElideRight);
    for (int row = 0; row < findings.size(); ++row) {
        const Finding &finding = findings[row];
        const QStringList cells{severityText(finding.severity), finding.field, finding.explanation};
        for (int column = 0; column < cells.size(); ++column) {
            auto *item = new QTableWidgetItem(cells[column]);
            item->setToolTip(cells[column]);
            table->setItem(row, column, item);
        }
        if (finding.severity == Finding::Severity::Error)
            table->item(row, 0)->setForeground(Qt::red);
    }
    table->resizeColumnToContents(0);
    table->resizeColumnToContents(1);
    table->horizontalHeader()->setStretchLastSection(true);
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
    auto *count = new QLabel(findingsCount(findings), this);
    count->setObjectName(QStringLiteral("count"));

    auto *fix = new QPushButton(QStringLiteral("Popraw"), this);
    fix->setObjectName(QStringLiteral("fix"));
    auto *program = new QPushButton(blocked ? QStringLiteral("Programuj mimo to") : QStringLiteral("Programuj"), this);
    program->setObjectName(QStringLiteral("program"));
    (blocked ? fix : program)->setDefault(true);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(count);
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
